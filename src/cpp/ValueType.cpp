// ValueType.cpp - the error of a typed access whose C++ type does not fit the data type.
#include "kad/cpp/ValueType.hpp"

#include <string>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Exception.hpp"

namespace kad::cpp_detail {

void throwTypeMismatch(KaPropInfo* prop, KaDataType* type, const char* cppType) {
    const char* propName = prop && prop->getName() ? prop->getName() : "?";
    KaClass* cls = prop ? prop->getClass() : nullptr;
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

}  // namespace kad::cpp_detail
