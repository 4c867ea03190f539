// BuiltInTypes.cpp - registration of the built-in types at load time.

#include "kad/types/FunctionTypes.hpp"
#include "kad/types/GeometryTypes.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/ListTypes.hpp"
#include "kad/types/NumberTypes.hpp"
#include "kad/types/StringTypes.hpp"
#include "types/TypeSupport.hpp"

namespace kad::types_detail {

// Hands the built-in data types to KaTypeRepository, one addType call for each, in a fixed order.
// Each type comes from its class's static getType(), so the repository is given the same object
// that the class hands out. A new type belongs at its alphabetical place, with its alias on the
// following line.
void registerBuiltInTypes() {
    // Alphabetical by class, each alias right after its class. The handle
    // types (KaInterfaceArrayType ... KaInterfaceVectorType, whose place is
    // between StringVectorType and UStringType) hold instances and are
    // registered with them.
    KaTypeRepository::addType(BooleanDataType::getType());
    KaTypeRepository::addType(ByteDataType::getType());
    KaTypeRepository::addType(OldByteType::getType());
    KaTypeRepository::addType(CharDataType::getType());
    KaTypeRepository::addType(ColorDataType::getType());
    KaTypeRepository::addType(OldColorType::getType());
    KaTypeRepository::addType(DoubleDataType::getType());
    KaTypeRepository::addType(FloatDataType::getType());
    KaTypeRepository::addType(OldFloatType::getType());
    // This first getType() call may be the one that creates the object; later calls return the
    // same pointer, so the registered type and the one used in code are identical.
    KaTypeRepository::addType(GetFunctionType::getType());
    KaTypeRepository::addType(IntDataType::getType());
    KaTypeRepository::addType(OldIntType::getType());
    KaTypeRepository::addType(LongDataType::getType());
    KaTypeRepository::addType(NRealsDataType::getType());
    KaTypeRepository::addType(NStringsDataType::getType());
    // The order is by character code, where capitals precede small letters: "NR" and "NS"
    // therefore come before "Ni".
    KaTypeRepository::addType(NintsDataType::getType());
    KaTypeRepository::addType(OnOffBooleanType::getType());
    KaTypeRepository::addType(OldOnOffBooleanType::getType());
    KaTypeRepository::addType(PointDataType::getType());
    KaTypeRepository::addType(OldPointType::getType());
    // The digit 3 sorts before the letter D, which puts Real_point3DataType ahead of
    // Real_pointDataType.
    KaTypeRepository::addType(Real_point3DataType::getType());
    KaTypeRepository::addType(OldRealPoint3Type::getType());
    KaTypeRepository::addType(Real_pointDataType::getType());
    KaTypeRepository::addType(OldRealPointType::getType());
    KaTypeRepository::addType(Real_rectDataType::getType());
    KaTypeRepository::addType(OldRealRectType::getType());
    KaTypeRepository::addType(RectDataType::getType());
    KaTypeRepository::addType(OldRectType::getType());
    KaTypeRepository::addType(SetFunctionType::getType());
    KaTypeRepository::addType(ShortDataType::getType());
    KaTypeRepository::addType(OldShortType::getType());
    KaTypeRepository::addType(StringType::getType());
    KaTypeRepository::addType(OldStringType::getType());
    // Follows StringType because T sorts before V.
    KaTypeRepository::addType(StringVectorType::getType());
    KaTypeRepository::addType(OldStringVectorType::getType());
    KaTypeRepository::addType(UStringType::getType());
}

}  // namespace kad::types_detail
