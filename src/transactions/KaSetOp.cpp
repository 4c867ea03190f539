// KaSetOp.cpp - recorded property writes: replay, reversal and compression.
#include "kad/transactions/KaSetOp.hpp"

#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaDataType.hpp"
#include "transactions/OperationSupport.hpp"

namespace kad {

namespace {

int sSetOpTypeIndex = 0;  // 0 until the first getTypeIndex()

}  // namespace

KaSetOp::KaSetOp(KaDatabaseClient* c, KaInterface* o, KaPropInfo* p, void* newV)
    : KaSetOp(c, o, p, newV, nullptr, false) {}

KaSetOp::KaSetOp(KaDatabaseClient* c, KaInterface* o, KaPropInfo* p, void* newV, void* oldV)
    : KaSetOp(c, o, p, newV, oldV, true) {}

KaSetOp::KaSetOp(KaDatabaseClient* c, KaInterface* o, KaPropInfo* p, void* newV, void* oldV,
                 bool withOld)
    : KaOperation(getSetOpClass()) {
    try {
        client = RecordedClient(c);
        object = NodeRef::share(o);
        propertyNode = NodeRef::share(p ? p->getInterface() : nullptr);
        dataType = p ? p->getDataType(o) : nullptr;
        if (dataType) {
            newValue = dataType->copy(newV);
            if (withOld) oldValue = dataType->copy(oldV);
        }
        hasOldValue = withOld;
    } catch (...) {
        if (dataType) {
            dataType->destroy(newValue);
            dataType->destroy(oldValue);
        }
        abandonNode();
        throw;
    }
}

KaSetOp::~KaSetOp() {
    if (dataType) {
        if (newValue) dataType->destroy(newValue);
        if (oldValue) dataType->destroy(oldValue);
    }
}

void KaSetOp::write(void* value, KaErrorStatus* status) {
    // The write runs listeners, which may destroy this operation: everything
    // used after it is held in locals.
    KaInterface* obj = object.get();
    KaInterface* propNode = propertyNode.get();
    KaPropInfo* prop = propertyOf(propNode);
    if (!obj || obj->isDestroyed() || !prop) return;
    ExternalRefHold holdObject(obj);
    ExternalRefHold holdProperty(propNode);
    FirstFailure failure;
    failure.run([&] { switchListeners(obj, prop, false); });
    failure.run([&] { obj->setE(client.get(), prop, value, status); });
    failure.run([&] { switchListeners(obj, propertyOf(propNode), true); });
    if (failure.failed()) failure.record(status);
}

void KaSetOp::apply(KaErrorStatus* status) { write(newValue, status); }

void KaSetOp::applyInverse(KaErrorStatus* status) {
    // Without the old value there is nothing to put back: the value stays.
    if (hasOldValue) write(oldValue, status);
}

bool KaSetOp::records(KaInterface* obj, KaPropInfo* prop, bool withOld) const {
    return object.get() == obj && prop && propertyNode.get() == prop->getInterface() &&
           hasOldValue == withOld;
}

void KaSetOp::replaceNewValue(void* value) {
    if (!dataType) return;
    void* copy = dataType->copy(value);
    if (newValue) dataType->destroy(newValue);
    newValue = copy;
}

int KaSetOp::getTypeIndex() { return staticTypeIndex(); }

int KaSetOp::staticTypeIndex() {
    if (sSetOpTypeIndex == 0) sSetOpTypeIndex = getNextTypeIndex();
    return sSetOpTypeIndex;
}

bool KaSetOp::compressWith(KaOperation* later) {
    auto* next = dynamic_cast<KaSetOp*>(later);
    if (!next || next == this) return false;
    if (next->object.get() != object.get() || next->propertyNode.get() != propertyNode.get() ||
        next->hasOldValue != hasOldValue)
        return false;
    if (next->oldValue && next->dataType) next->dataType->destroy(next->oldValue);
    next->oldValue = oldValue;
    oldValue = nullptr;
    return true;
}

}  // namespace kad
