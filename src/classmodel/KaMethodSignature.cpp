// KaMethodSignature.cpp - argument and return type lists of methods.
#include "kad/classmodel/KaMethodSignature.hpp"

#include <cstdio>
#include <memory>

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/types/KaTypeRepository.hpp"

namespace kad {

namespace {

// Holds the argument and return types of one method signature, with argument names kept in a list
// parallel to the argument types. The same index must describe the same argument in both lists, so
// they are filled and cleared together. The signature owns its lists but not the data types in
// them, and reading outside a list's range yields null.
bool isIndex(const Vector* v, int i) { return i >= 0 && i < v->count; }

}  // namespace

void* KaMethodSignature::operator new(std::size_t size) { return allocateOrThrow(size); }

void KaMethodSignature::operator delete(void* p) noexcept { hostRelease(p); }

KaMethodSignature::KaMethodSignature() {
    // Two holders are enough: returnTypes is allocated last, and nothing after it can throw.
    std::unique_ptr<Vector> types(new Vector);
    std::unique_ptr<StringVector> names(new StringVector);
    returnTypes = new Vector;
    argumentTypes = types.release();
    argumentNames = names.release();
}

// Delegating: should a copy fail, the destructor releases what was made.
KaMethodSignature::KaMethodSignature(const KaMethodSignature& other) : KaMethodSignature() {
    // Only the pointers are copied, so both signatures refer to the same data type objects.
    for (int i = 0; i < other.argumentTypes->count; ++i)
        argumentTypes->addElement(other.argumentTypes->elementData[i]);
    for (int i = 0; i < other.argumentNames->count; ++i)
        argumentNames->addElement(other.argumentNames->elementAt(i));
    for (int i = 0; i < other.returnTypes->count; ++i)
        returnTypes->addElement(other.returnTypes->elementData[i]);
    varargin = other.varargin;
}

KaMethodSignature::~KaMethodSignature() {
    delete argumentTypes;
    delete argumentNames;
    delete returnTypes;
}

void KaMethodSignature::addReturnType(KaDataType* type) {
    // A null type is ignored, so the count of return types does not grow.
    if (type) returnTypes->addElement(type);
}

void KaMethodSignature::addReturnType(const char* typeName) {
    addReturnType(KaTypeRepository::getType(typeName, true));
}

void KaMethodSignature::clearInputArguments() {
    argumentTypes->removeAllElements();
    argumentNames->removeAllElements();
}

void KaMethodSignature::clearReturnTypes() { returnTypes->removeAllElements(); }

int KaMethodSignature::getNumberOfReturnArgs() { return returnTypes->count; }

KaDataType* KaMethodSignature::getReturnType(int i) {
    return isIndex(returnTypes, i) ? static_cast<KaDataType*>(returnTypes->elementData[i])
                                   : nullptr;
}

void KaMethodSignature::addArgument(KaDataType* type, const char* argName) {
    if (!type) return;
    char generated[24];
    if (!argName) {
        // The number is the argument's zero-based position: with two arguments present, the third
        // is named arg2. The longest 32-bit int takes 11 characters, so 15 bytes with prefix and
        // terminator fit in the buffer.
        std::snprintf(generated, sizeof generated, "arg%d", argumentNames->count);
        argName = generated;
    }
    argumentNames->addElement(argName);
    try {
        argumentTypes->addElement(type);
    } catch (...) {
        // Takes back the name just added; otherwise names and types would differ in length and
        // later arguments would pair with the wrong names.
        argumentNames->removeElementAt(argumentNames->count - 1);
        throw;
    }
}

void KaMethodSignature::addArgument(const char* typeName, const char* argName) {
    addArgument(KaTypeRepository::getType(typeName, true), argName);
}

int KaMethodSignature::getNumberOfArguments() const { return argumentTypes->count; }

KaDataType* KaMethodSignature::getArgumentType(int i) const {
    return isIndex(argumentTypes, i) ? static_cast<KaDataType*>(argumentTypes->elementData[i])
                                     : nullptr;
}

const char* KaMethodSignature::getArgumentName(int i) const {
    return isIndex(argumentNames, i) ? argumentNames->elementAt(i) : nullptr;
}

}  // namespace kad
