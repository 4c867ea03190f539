// FunctionTypes.cpp - the types "GetFunction" and "SetFunction".

#include "kad/types/FunctionTypes.hpp"

#include "kad/types/KaGetFunction.hpp"
#include "kad/types/KaSetFunction.hpp"

namespace kad {

namespace {

// Defines two data types whose values are function objects, KaGetFunction and KaSetFunction. Both
// types pass their untyped values to the same three templates, which cast to the right class and
// call the object's own isEqual, copy or release. Two nulls are equal, and a null never equals an
// object. Each type is a single object made on first use, and its conversions are static pointers
// that start out null.
template <typename Function>
bool functionsEqual(void* a, void* b) {
    if (!a || !b) return a == b;
    return static_cast<Function*>(a)->isEqual(static_cast<Function*>(b));
}

// The object decides what copying means; a result obtained here is given back through
// releaseFunction().
template <typename Function>
void* copyFunction(void* value) {
    return value ? static_cast<Function*>(value)->copy() : nullptr;
}

// Calls release() rather than delete, leaving the end of the object's life to the object itself.
template <typename Function>
void releaseFunction(void* value) {
    if (value) static_cast<Function*>(value)->release();
}

}  // namespace

KaGetFunction::~KaGetFunction() = default;
Enumeration* KaGetFunction::getVeshInterfaces() { return nullptr; }
KaSetFunction::~KaSetFunction() = default;
Enumeration* KaSetFunction::getVeshInterfaces() { return nullptr; }

// ---- "GetFunction" ---------------------------------------------------------

TarselConversion* GetFunctionType::fMc = nullptr;
JavaConversion* GetFunctionType::fJc = nullptr;
StringConversion* GetFunctionType::fSc = nullptr;

GetFunctionType* GetFunctionType::getType() {
    // Initialised once, even with several threads, and never deleted, so the pointer stays valid
    // until the process ends.
    static GetFunctionType* const type = new GetFunctionType;
    return type;
}
const char* GetFunctionType::getDeclarationName() { return "KaGetFunction"; }
const char* GetFunctionType::getName() { return "GetFunction"; }
int GetFunctionType::getStorageCategory() { return kStorageObject; }
// No fixed size; kadtGetStorageSize() turns this into 0.
int GetFunctionType::getSizeInBits() { return -1; }
bool GetFunctionType::isEqual(void* a, void* b) { return functionsEqual<KaGetFunction>(a, b); }
// There is no ordering: unequal functions give 2 whichever comes first, so the result cannot be
// used for sorting.
int GetFunctionType::compare(void* a, void* b) { return isEqual(a, b) ? 0 : 2; }
int GetFunctionType::getValueSizeInBytes(void*) { return 8; }
void* GetFunctionType::copy(void* value) { return copyFunction<KaGetFunction>(value); }
void GetFunctionType::destroy(void* value) { releaseFunction<KaGetFunction>(value); }
// A constant satisfies the rule that equal values have equal hashes, at the price that all
// functions collide in a hash table.
unsigned int GetFunctionType::getHashCode(void*) { return 0; }
TarselConversion* GetFunctionType::getTarselConversion() { return fMc; }
JavaConversion* GetFunctionType::getJavaConversion() { return fJc; }
StringConversion* GetFunctionType::getStringConversion() { return fSc; }

// ---- "SetFunction" ---------------------------------------------------------

TarselConversion* SetFunctionType::fMc = nullptr;
JavaConversion* SetFunctionType::fJc = nullptr;
StringConversion* SetFunctionType::fSc = nullptr;

SetFunctionType* SetFunctionType::getType() {
    static SetFunctionType* const type = new SetFunctionType;
    return type;
}
const char* SetFunctionType::getDeclarationName() { return "KaSetFunction"; }
const char* SetFunctionType::getName() { return "SetFunction"; }
int SetFunctionType::getStorageCategory() { return kStorageObject; }
int SetFunctionType::getSizeInBits() { return -1; }
bool SetFunctionType::isEqual(void* a, void* b) { return functionsEqual<KaSetFunction>(a, b); }
// Tells only equal from unequal, as for "GetFunction".
int SetFunctionType::compare(void* a, void* b) { return isEqual(a, b) ? 0 : 2; }
int SetFunctionType::getValueSizeInBytes(void*) { return 8; }
void* SetFunctionType::copy(void* value) { return copyFunction<KaSetFunction>(value); }
void SetFunctionType::destroy(void* value) { releaseFunction<KaSetFunction>(value); }
// Constant for the same reason as in GetFunctionType.
unsigned int SetFunctionType::getHashCode(void*) { return 0; }
TarselConversion* SetFunctionType::getTarselConversion() { return fMc; }
JavaConversion* SetFunctionType::getJavaConversion() { return fJc; }
StringConversion* SetFunctionType::getStringConversion() { return fSc; }

}  // namespace kad
