// DataTypeFunctions.cpp - the C functions on data types.

#include "kad/kad.h"
#include "kad/types/KaDataType.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/TypeCapabilities.hpp"

using kad::KaTypeRepository;

extern "C" {

// Lets C callers find a data type by name and then compare, copy, destroy or convert values
// through it. The other functions forward to the type they are given and accept a null one,
// answering false, 0 or null, or doing nothing.
KaDataType* kadGetDataType(const char* name) { return KaTypeRepository::getType(name, true); }

bool kadtIsTypeDouble(KaDataType* type) {
    if (!type) return false;
    // Single precision counts too, despite the function's name.
    int category = type->getStorageCategory();
    return category == kad::kStorageFloat32 || category == kad::kStorageFloat64;
}

bool kadtIsTypeObject(KaDataType* type) {
    return type && type->getStorageCategory() == kad::kStorageObject;
}

bool kadtIsEqual(KaDataType* type, void* a, void* b) { return type && type->isEqual(a, b); }

int kadtGetStorageSize(KaDataType* type) {
    // The division drops spare bits: 12 bits would give 1.
    return type ? type->getSizeInBits() / 8 : 0;  // -1 bits (no fixed size) gives 0
}

void* kadtCopy(KaDataType* type, void* value) { return type ? type->copy(value) : nullptr; }

void kadtDestroy(KaDataType* type, void* value) {
    if (type) type->destroy(value);
}

// Null also results when the type has no Tarsel conversion.
HostArray* kadtConvertToTarsel(KaDataType* type, void* value) {
    kad::TarselConversion* conversion = type ? type->getTarselConversion() : nullptr;
    return conversion ? conversion->convertToTarsel(value) : nullptr;
}

void* kadtConvertFromTarsel(KaDataType* type, HostArray* array) {
    kad::TarselConversion* conversion = type ? type->getTarselConversion() : nullptr;
    return conversion ? conversion->convertFromTarsel(array) : nullptr;
}

}  // extern "C"
