// ClassFunctions.cpp - the C functions over classes and property descriptors.
#include "capi/CApiSupport.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/kad.h"

using kad::kadCheck;

extern "C" {

// A null class fails the check and gives null before cls is dereferenced; the other functions here
// that return pointers treat a null handle the same way.
KAD_C_API const char* kacGetName(KaClass* cls) {
    if (!kadCheck(cls != nullptr, "kacGetName", "cls != NULL")) return nullptr;
    return cls->getName();
}

KAD_C_API KaInterface* kacCreateObject(KaClass* cls, bool internal) {
    if (!kadCheck(cls != nullptr, "kacCreateObject", "cls != NULL")) return nullptr;
    // The flag only selects the shared client handed to createObject: true takes the internal one,
    // false the external one.
    return cls->createObject(kad::capi::clientFor(internal), nullptr);
}

KAD_C_API KaInterface* kacGetFirstPropertyInterface(KaClass* cls) {
    if (!kadCheck(cls != nullptr, "kacGetFirstPropertyInterface", "cls != NULL")) return nullptr;
    return cls->getProperties();
}

KAD_C_API const char* kapiGetName(KaPropInfo* prop) {
    if (!kadCheck(prop != nullptr, "kapiGetName", "prop != NULL")) return nullptr;
    return prop->getName();
}

KAD_C_API KaDataType* kapiGetDataType(KaPropInfo* prop) {
    if (!kadCheck(prop != nullptr, "kapiGetDataType", "prop != NULL")) return nullptr;
    // The C signature has only the descriptor to offer, so getDataType() receives null as its
    // argument.
    return prop->getDataType(nullptr);
}

// A null result is ambiguous: a null descriptor gives it, and so does a descriptor whose
// getFactoryDefault() returns null.
KAD_C_API void* kapiGetFactoryValue(KaPropInfo* prop) {
    if (!kadCheck(prop != nullptr, "kapiGetFactoryValue", "prop != NULL")) return nullptr;
    return prop->getFactoryDefault();
}

// The && keeps a null descriptor from being dereferenced and turns it into false, so false means
// either no access or no descriptor. The two access queries below work alike.
KAD_C_API bool kapiGetExternalSetAccess(KaPropInfo* prop) {
    return kadCheck(prop != nullptr, "kapiGetExternalSetAccess", "prop != NULL") &&
           prop->isExternalSetAccess();
}

KAD_C_API bool kapiGetExternalGetAccess(KaPropInfo* prop) {
    return kadCheck(prop != nullptr, "kapiGetExternalGetAccess", "prop != NULL") &&
           prop->isExternalGetAccess();
}

KAD_C_API bool kapiGetSerializeAccess(KaPropInfo* prop) {
    return kadCheck(prop != nullptr, "kapiGetSerializeAccess", "prop != NULL") &&
           prop->isSerializeAccess();
}

}  // extern "C"
