// KaRuntimePropInfo.cpp - values of run-time properties, kept in per-instance vectors.
#include "kad/classmodel/KaRuntimePropInfo.hpp"

#include <cstring>
#include <utility>

#include "classmodel/KaRuntimeValueBlock.hpp"
#include "foundation/NumberCell.hpp"
#include "instances/CoreLoad.hpp"
#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaDataType.hpp"
#include "kad/types/KaGetFunction.hpp"
#include "kad/types/KaSetFunction.hpp"
#include "kad/types/NumberTypes.hpp"

namespace kad {

namespace {

/// Destroys a value of `type` unless there is none.
void destroyValue(KaDataType* type, void* value) {
    if (value && type) type->destroy(value);
}

}  // namespace

// Initial values of a copy go into the slots directly, without events.
void loading::installRuntimeValues() {
    // A run-time property is written with setRawValue, which bypasses its set function; other
    // properties take the ordinary set path.
    instanceUpcalls().storeRuntimeValue = [](KaInterface* node, KaPropInfo* prop, void* value) {
        if (KaRuntimePropInfo* runtime = prop->asRuntimeProperty())
            runtime->setRawValue(KaDatabaseClient::getInternalClient(), node, value);
        else
            node->set(KaDatabaseClient::getInternalClient(), prop, value);
    };
}

KaRuntimePropInfo::KaRuntimePropInfo(const char* propName, int slot) : index(slot) {
    setName(propName, true);
}

KaRuntimePropInfo::~KaRuntimePropInfo() {
    // After setDisplayName this points at the owned copy, so it is cleared before that memory
    // goes.
    displayName = nullptr;
    hostRelease(ownedDisplayName);
    if (getFunction) getFunction->release();
    if (setFunction) setFunction->release();
}

void KaRuntimePropInfo::setGetFunction(KaGetFunction* f) {
    // Copying before releasing keeps this correct when f is the function already held. Null
    // removes the function.
    KaGetFunction* kept = f ? f->copy() : nullptr;
    if (getFunction) getFunction->release();
    getFunction = kept;
}

void KaRuntimePropInfo::setSetFunction(KaSetFunction* f) {
    KaSetFunction* kept = f ? f->copy() : nullptr;
    if (setFunction) setFunction->release();
    setFunction = kept;
}

Vector* KaRuntimePropInfo::getValueVector(KaInterface* instance) {
    // Here the vector is the instance's object itself; the subclass variant reads an attachment
    // instead.
    return instance ? static_cast<Vector*>(instance->getObject()) : nullptr;
}

Vector* KaRuntimePropInfo::vectorOf(KaInterface* instance) {
    Vector* values = getValueVector(instance);
    // Callers may index the result without further checks. A slot of 3 in a vector of 3 values
    // yields null, as does a missing vector.
    return values && index >= 0 && index < values->count ? values : nullptr;
}

void* KaRuntimePropInfo::getValue(KaDatabaseClient*, KaInterface* instance) {
    Vector* values = vectorOf(instance);
    void* current = values ? values->elementData[index] : nullptr;
    // The function receives the stored value, or null if there is no slot. Its result is a
    // separate value that releaseValue destroys.
    if (getFunction) return getFunction->invoke(instance, this, current);
    return current;
}

void KaRuntimePropInfo::releaseValue(KaDatabaseClient*, KaInterface* instance, void* value) {
    // Without a get function the caller was given the slot's own pointer, and destroying that
    // would leave the slot dangling.
    if (getFunction) destroyValue(getDataType(instance), value);
}

// The instance's object is always a value block; attached vectors never are.
void KaRuntimePropInfo::replace(KaInterface* instance, Vector* values, KaDataType* type,
                                void* fresh) {
    // The slot takes over fresh without copying, and gets it before the old value is destroyed, so
    // it never points at a dead value.
    void* old = std::exchange(values->elementData[index], fresh);
    if (values == instance->getObject()) {
        // destroyValues later destroys the slot's value with this recorded type, so it must change
        // along with the value.
        runtime_values::typesOf(values)[index] = type;
        // A cell is part of the block's single allocation and must not reach the type's destroy.
        if (old && runtime_values::isCell(values, old)) return;
    }
    destroyValue(type, old);
}

void KaRuntimePropInfo::store(KaInterface* instance, Vector* values, KaDataType* type,
                              void* value) {
    void*& slot = values->elementData[index];
    // A number's cell is rewritten where it is: no allocation on the hot path.
    if (cellBytes > 0 && type == dataType && value) {
        // A cleared slot in a block gets its cell back: slot 2 uses the cell 16 bytes into the
        // cell area. Attached vectors have no cells, so their empty slots fall through to a copied
        // value.
        if (!slot && values == instance->getObject()) slot = runtime_values::cellOf(values, index);
        if (slot) {
            copyNumberCell(slot, value, cellBytes);
            return;
        }
    }
    // The copy is made before replace destroys the old value, so value may be the one now stored.
    // A null value or type empties the slot.
    replace(instance, values, type, value && type ? type->copy(value) : nullptr);
}

void KaRuntimePropInfo::setValue(KaDatabaseClient*, KaInterface* instance, void* value) {
    // Looked up before the set function runs, because the instance may be gone afterwards and the
    // result may still need destroying.
    KaDataType* type = getDataType(instance);
    if (!setFunction) {
        // store copies, so the caller keeps its value.
        if (Vector* values = vectorOf(instance)) store(instance, values, type, value);
        return;
    }
    void* fresh = setFunction->invoke(instance, this, value);
    // The set function is host code: it may have destroyed the instance, or
    // the vector may be too short. A value that cannot be stored is dropped.
    Vector* values = instance && !instance->isDestroyed() ? vectorOf(instance) : nullptr;
    if (!values) {
        destroyValue(type, fresh);
        return;
    }
    // The set function's result already belongs to this code, so it moves into the slot uncopied.
    replace(instance, values, type, fresh);
}

void* KaRuntimePropInfo::getRawValue(KaDatabaseClient*, KaInterface* instance) {
    Vector* values = vectorOf(instance);
    // Skips the get function and returns the slot's own pointer, which the caller must not
    // destroy.
    return values ? values->elementData[index] : nullptr;
}

void KaRuntimePropInfo::setRawValue(KaDatabaseClient*, KaInterface* instance, void* value) {
    Vector* values = vectorOf(instance);
    if (!values) return;
    KaDataType* type = getDataType(instance);
    // With abort-set on, an equal value leaves the slot untouched.
    if (isAbortSetAccess() && type && type->isEqual(values->elementData[index], value)) return;
    store(instance, values, type, value);
}

void KaRuntimePropInfo::setDisplayName(const char* text) {
    // Copied first, so text may be the current name and a failed allocation changes nothing.
    char* copy = text ? duplicateOrThrow(text) : nullptr;
    hostRelease(ownedDisplayName);
    ownedDisplayName = copy;
    displayName = copy;
}

void KaRuntimePropInfo::setFactoryDefault(void* value) {
    // Without a data type there is no way to copy or destroy a value, so the call is ignored.
    if (!dataType) return;
    void* copy = value ? dataType->copy(value) : nullptr;
    destroyValue(dataType, factoryValue);
    factoryValue = copy;
}

namespace {
// One counter for all properties: a type change anywhere makes every class's cached zero-slot plan
// stale.
std::uint32_t gDataTypesVersion = 0;
}  // namespace

std::uint32_t KaRuntimePropInfo::dataTypesVersion() { return gDataTypesVersion; }

void KaRuntimePropInfo::setDataType(KaDataType* type) {
    // Live instances hold values of the current type in their slots; they
    // would later be destroyed as values of the new one.
    KaClass* owner = getClass();
    // A property not yet in a class has no owner and may change type freely.
    if (owner && owner->getInstanceCount() > 0)
        throw new ReadOnlyClassException(owner->getFullName());
    // The factory value was copied by the old type, so it is destroyed before dataType changes.
    destroyValue(dataType, factoryValue);
    factoryValue = nullptr;
    dataType = type;
    auto* cells = dynamic_cast<CellDataType*>(type);
    // Zero, for a null type or one without number cells, turns off in-place rewriting in store.
    cellBytes = cells ? cells->getValueSizeInBytes(nullptr) : 0;
    ++gDataTypesVersion;
}

// ---- KaRuntimeSubClassPropInfo ----------------------------------------------------------

int KaRuntimeSubClassPropInfo::runtimeSubClassKey() {
    // Drawn once per process, so that creating, reading and destroying instances all find the same
    // attachment.
    static const int key = KaInterface::nextUniqueAttachmentKey();
    return key;
}

Vector* KaRuntimeSubClassPropInfo::getValueVector(KaInterface* instance) {
    // This vector is not the instance's object, so store and replace skip their block-only steps
    // for it.
    return instance ? static_cast<Vector*>(instance->getAttachment(runtimeSubClassKey())) : nullptr;
}

}  // namespace kad
