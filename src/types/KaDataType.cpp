// KaDataType.cpp - base behaviour of data types and of the capability interfaces.

#include "kad/types/KaDataType.hpp"

#include <cstdint>

#include "kad/types/FundamentalDataType.hpp"
#include "kad/types/TypeCapabilities.hpp"
#include "types/TypeSupport.hpp"

namespace kad {

using types_detail::load;

// Supplies the answers a data type gives when its subclass has nothing special to say, mostly
// null, false or 0. Zero values and hashes are worked out from getStorageCategory, which the
// concrete type provides, so number types get both without code of their own. The capability
// getters return null to say that a conversion or comparison is not supported, and callers must
// test for that.
KaDataType::~KaDataType() = default;

const char* KaDataType::getName() { return getDeclarationName(); }
const char* KaDataType::getPossibleValuesDescription() { return nullptr; }
bool KaDataType::isEnumeration() { return false; }
Enumeration* KaDataType::getPossibleValues() { return nullptr; }

void* KaDataType::getZeroValue() {
    // Large enough for the widest number cell; copy() makes the value, so a
    // type's own cell handling applies.
    std::uint64_t zero = 0;
    // Narrower numbers read just the leading bytes of the zero, and all bits zero also means 0.0
    // for both float widths. Storage kinds outside this list have no zero value and give null.
    switch (getStorageCategory()) {
        case kStorageUnsigned8:
        case kStorageSigned8:
        case kStorage16:
        case kStorageInt32:
        case kStorageInt64:
        case kStorageFloat32:
        case kStorageFloat64:
            return copy(&zero);
        default:
            return nullptr;
    }
}

Exception* KaDataType::checkValue(void*) { return nullptr; }
// Follows from getArrayDataType, so a type that overrides that method becomes an array type
// without overriding this one.
bool KaDataType::isArray() { return getArrayDataType() != nullptr; }

unsigned int KaDataType::getHashCode(void* value) {
    if (!value) return 0;
    switch (getStorageCategory()) {
        case kStorageUnsigned8:
            return load<std::uint8_t>(value);
        case kStorageSigned8:
            // Going through int extends the sign: -1 becomes 0xFFFFFFFF, whereas the unsigned byte
            // 255 stays 255.
            return static_cast<unsigned int>(static_cast<int>(load<std::int8_t>(value)));
        case kStorage16:
            return static_cast<unsigned int>(static_cast<int>(load<std::int16_t>(value)));
        case kStorageInt32:
        case kStorageInt64:
            // For 64-bit integers this reads the first four bytes alone. Values that differ only
            // in the other four share a hash, which costs speed in a table but not correctness.
            return load<std::uint32_t>(value);
        case kStorageFloat32:
            // 0.0 and -0.0 are equal values, so they must hash alike.
            if (load<float>(value) == 0.0f) return 0;
            return load<std::uint32_t>(value);
        case kStorageFloat64: {
            // Both signs of zero compare equal but differ in their top bit, so they are given one
            // hash before the bits are used.
            if (load<double>(value) == 0.0) return 0;
            auto bits = load<std::uint64_t>(value);
            // Adds the two halves so that each affects the result. For 1.0 the bits are
            // 0x3FF0000000000000, which gives 0 + 0x3FF00000.
            return static_cast<unsigned int>(bits) + static_cast<unsigned int>(bits >> 32);
        }
        case kStorageObject:
            // Identity hash: the pointer without its alignment bits.
            return static_cast<unsigned int>(reinterpret_cast<std::intptr_t>(value) >> 3);
        default:
            return 0;
    }
}

bool KaDataType::canContainKaInterfaces() { return false; }
Enumeration* KaDataType::getKaInterfaces(void*) { return nullptr; }
Enumeration* KaDataType::getVeshInterfaces(void*) { return nullptr; }
int KaDataType::getSaveFormat() { return 0; }
KaDataType* KaDataType::getArrayDataType() { return nullptr; }
SubPropertyType* KaDataType::getSubPropertyType() { return nullptr; }
EnumerationType* KaDataType::getEnumerationType() { return nullptr; }
TarselConversion* KaDataType::getTarselConversion() { return nullptr; }
JavaConversion* KaDataType::getJavaConversion() { return nullptr; }
StringConversion* KaDataType::getStringConversion() { return nullptr; }
IntConversion* KaDataType::getIntConversion() { return nullptr; }
ByteStreamConversion* KaDataType::getByteStreamConversion() { return nullptr; }
RegexpComparison* KaDataType::getRegexpComparison() { return nullptr; }

const char* FundamentalDataType::getCategoryName() { return "Fundamental"; }
void* FundamentalDataType::convertFrom(const char*, void*) { return nullptr; }

StringConversion::~StringConversion() = default;
RegexpComparison::~RegexpComparison() = default;
EnumerationType::~EnumerationType() = default;
TarselConversion::~TarselConversion() = default;
HostArray* TarselConversion::getCellArrayOfPossibleValues() { return nullptr; }
TarselConversion* AttachedTarselConversion::getSubTypeTarselConversion(KaDataType*) {
    return nullptr;
}

}  // namespace kad
