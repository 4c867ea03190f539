// ValueType.cpp - the error of a typed access whose C++ type does not fit the data type.
#include "kad/cpp/ValueType.hpp"

#include <string>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Exception.hpp"

namespace kad::cpp_detail {

namespace {

// Composes one message and throws it by pointer as KAD:cpp:TypeMismatch. Both throwTypeMismatch
// overloads end here; the one with a descriptor can also name the class, the other passes null and
// that part is left out.
[[noreturn]] void throwMismatch(const char* propName, KaClass* cls, KaDataType* type,
                                const char* cppType) {
    // For Width of class Panel with type double and C++ type int: "The property 'Width' of 'Panel'
    // holds 'double' values, which cannot be read or written as int."
    std::string text = "The property '";
    text += propName;
    text += "'";
    if (cls && cls->getName()) text += std::string(" of '") + cls->getName() + "'";
    text += " holds '";
    text += type ? type->getName() : "(no type)";
    text += "' values, which cannot be read or written as ";
    text += cppType;
    text += ".";
    throw new ErrorIdException("KAD:cpp:TypeMismatch", text.c_str());
}

}  // namespace

void throwTypeMismatch(KaPropInfo* prop, KaDataType* type, const char* cppType) {
    throwMismatch(prop && prop->getName() ? prop->getName() : "?",
                  prop ? prop->getClass() : nullptr, type, cppType);
}

void throwTypeMismatch(const char* propName, KaDataType* type, const char* cppType) {
    throwMismatch(propName ? propName : "?", nullptr, type, cppType);
}

}  // namespace kad::cpp_detail
