// KaInstancePropInfo.cpp - instance properties: stored value, get and set functions, copies.
#include "kad/classmodel/KaInstancePropInfo.hpp"

#include <memory>

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaDataType.hpp"
#include "kad/types/KaGetFunction.hpp"
#include "kad/types/KaSetFunction.hpp"

namespace kad {

namespace {

// Implements a property whose value is stored in the descriptor itself, so the instance passed to
// get and set matters only to the get and set functions. Stored and factory values belong to the
// descriptor and are copied and destroyed through dataType, which is why changing the type also
// disposes of values made by the previous one. A value read through a get function must go back
// through releaseValue, while a plain read lends out the stored pointer.
char* copyText(const char* text) { return duplicateOrThrow(text); }

}  // namespace

KaInstancePropInfo::KaInstancePropInfo(const char* propName) {
    KaPropInfo::setName(propName, true);
}

KaInstancePropInfo::~KaInstancePropInfo() {
    hostRelease(const_cast<char*>(displayName));
    if (storedValue && dataType) dataType->destroy(storedValue);
    if (getFunction) getFunction->release();
    if (setFunction) setFunction->release();
}

void KaInstancePropInfo::setGetFunction(KaGetFunction* f) {
    // Copying before the release means a throwing copy() leaves the old function in place, and f
    // may be the function already held.
    KaGetFunction* kept = f ? f->copy() : nullptr;
    if (getFunction) getFunction->release();
    getFunction = kept;
}

void KaInstancePropInfo::setSetFunction(KaSetFunction* f) {
    KaSetFunction* kept = f ? f->copy() : nullptr;
    if (setFunction) setFunction->release();
    setFunction = kept;
}

void* KaInstancePropInfo::getValue(KaDatabaseClient*, KaInterface* instance) {
    // The function's result is a separate value for the caller to hand to releaseValue; the stored
    // pointer returned otherwise stays owned here and dies at the next setValue.
    if (getFunction) return getFunction->invoke(instance, this, storedValue);
    return storedValue;
}

void KaInstancePropInfo::setValue(KaDatabaseClient*, KaInterface* instance, void* value) {
    void* fresh;
    if (setFunction) {
        // The set function may destroy this descriptor: hold its node, and
        // keep the node and the (process-wide) data type in locals, which
        // outlive the descriptor.
        KaDataType* type = dataType;
        KaInterface* self = node;
        ExternalRefHold hold(self);
        fresh = setFunction->invoke(instance, this, value);
        // From this state on, members of the descriptor may be gone, so the new value is destroyed
        // through the local type and not stored.
        if (self->getState() >= KaInterface::kBeingDestroyed) {
            if (fresh && type) type->destroy(fresh);
            return;
        }
    } else {
        // Without a data type nothing can copy the value, so the stored value becomes null.
        fresh = dataType ? dataType->copy(value) : nullptr;
    }
    // The old value goes only after the new one exists, so in the copying branch value may be the
    // stored pointer itself.
    if (storedValue && dataType) dataType->destroy(storedValue);
    storedValue = fresh;
}

void KaInstancePropInfo::releaseValue(KaDatabaseClient*, KaInterface*, void* value) {
    if (getFunction && value && dataType) dataType->destroy(value);
}

void KaInstancePropInfo::setDisplayName(const char* newName) {
    char* copy = copyText(newName);
    hostRelease(const_cast<char*>(displayName));
    displayName = copy;
}

void KaInstancePropInfo::setFactoryDefault(void* value) {
    void* copy = dataType ? dataType->copy(value) : nullptr;
    // Nothing else can reach the previous factory value.
    if (factoryValue && dataType) dataType->destroy(factoryValue);
    factoryValue = copy;
}

void KaInstancePropInfo::setDataType(KaDataType* type) {
    KaDataType* previous = dataType;
    // Fetched before anything is destroyed, so a throw here leaves the descriptor unchanged.
    void* zero = type ? type->getZeroValue() : nullptr;
    // Values of the previous type must go with that type.
    if (storedValue && previous) previous->destroy(storedValue);
    storedValue = zero;
    // Setting the same type again keeps the factory value, although the stored value is reset to
    // zero either way.
    if (type != previous && factoryValue) {
        if (previous) previous->destroy(factoryValue);
        factoryValue = nullptr;
    }
    dataType = type;
}

KaInstancePropInfo* KaInstancePropInfo::copy() {
    std::unique_ptr<KaInstancePropInfo> result(new KaInstancePropInfo(name));
    // Assigned directly because setDataType would create a zero value that is then overwritten. It
    // must precede the value copies, since the destructor needs the type to destroy them if a
    // later step throws.
    result->dataType = dataType;
    for (int i = 0; i < kStandardFlagCount; ++i) result->flags[i] = flags[i];
    result->grandfathered = grandfathered;
    result->visible = visible;
    result->caseSensitive = caseSensitive;
    result->displayName = copyText(displayName);
    result->setDescription(description);
    result->setGetFunction(getFunction);
    result->setSetFunction(setFunction);
    if (dataType) {
        result->factoryValue = factoryValue ? dataType->copy(factoryValue) : nullptr;
        result->storedValue = storedValue ? dataType->copy(storedValue) : nullptr;
    }
    return result.release();
}

}  // namespace kad
