// NativeClass.cpp - the data types of member-bound properties.
#include "kad/cpp/NativeClass.hpp"

#include "kad/foundation/Exceptions.hpp"

namespace kad::cpp_detail {

KaDataType* requireType(const char* name) {
    KaDataType* type = name ? KaTypeRepository::getType(name, false) : nullptr;
    if (!type) throw new InvalidTypeException(name ? name : "");
    return type;
}

}  // namespace kad::cpp_detail
