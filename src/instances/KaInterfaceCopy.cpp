// KaInterfaceCopy.cpp - copying an instance: a new instance of its class with the copyable values.
#include <memory>

#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaInstancePropInfo.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/classmodel/KaRuntimePropInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"

namespace kad {

namespace {

KaPropInfo* descriptorOf(KaInterface* propNode) {
    return static_cast<KaPropInfo*>(propNode->getObject());
}

/// Whether `status` holds an out-of-memory error (stored or lost).
bool ranOutOfMemory(KaErrorStatus& status) {
    for (int i = 0; i < status.getNumberOfErrors(); ++i)
        if (dynamic_cast<OutOfMemoryException*>(status.getError(i))) return true;
    return false;
}

/// Copies one property value from `from` to `to`. Its errors are dropped
/// (the other values are still copied), except lack of memory, which is
/// thrown: a copy missing values it should have is no copy.
void copyValue(KaInterface* from, KaInterface* to, KaPropInfo* prop) {
    KaDatabaseClient* internal = KaDatabaseClient::getInternalClient();
    // A run-time property's stored value goes across as it is: no get or set
    // function, no events.
    if (KaRuntimePropInfo* runtime = prop->asRuntimeProperty()) {
        FirstFailure failure;
        failure.run(
            [&] { runtime->setRawValue(internal, to, runtime->getRawValue(internal, from)); });
        failure.record(nullptr);  // like the other properties' errors, dropped
        return;
    }
    KaErrorStatus status;
    void* value = from->getE(internal, prop, &status);
    if (status.getNumberOfErrors() == 0) {
        auto storeDirectly = instanceUpcalls().storeRuntimeValue;
        if (prop->isRuntime() && storeDirectly) {
            FirstFailure failure;
            failure.run([&] { storeDirectly(to, prop, value); });
            failure.record(&status);
        } else {
            to->setE(internal, prop, value, &status);
        }
        from->release(internal, prop, value);
    }
    if (ranOutOfMemory(status)) throw new OutOfMemoryException;
}

/// Gives `to` a duplicate of the instance property; a duplicate that cannot
/// be made or added is dropped, except for lack of memory, which is thrown.
void copyInstanceProperty(KaInterface* to, KaInstancePropInfo* prop) {
    NodeRef duplicateNode;
    FirstFailure failure;
    failure.run([&] {
        KaInstancePropInfo* duplicate = prop->copy();
        duplicateNode = NodeRef::adopt(duplicate->getInterface());
        to->addInstanceProperty(duplicate);
        (void)duplicateNode.release();  // the instance's container holds it now
    });
    KaErrorStatus status;
    failure.record(&status);
    if (ranOutOfMemory(status)) throw new OutOfMemoryException;
}

}  // namespace

KaInterface* KaInterface::copy(KaDatabaseClient* client, KaInterface* parent) {
    if (isDestroyed()) throw new InvalidHandleObjectException();
    if (!cls) return nullptr;
    ExternalRefHold holdThis(this);  // the copy's listeners may release this node
    KaClass* ofClass = cls;
    NodeRef result = NodeRef::adopt(ofClass->createObjectForCopy(client, parent));
    if (!result) throw new ErrorIdException(makeMessageId(kClassComponent, "CannotCopyObj"));
    if (isDestroyed())
        return result.release();  // a listener destroyed the original: nothing to copy
    ExternalRefHold holdCopy(result.get());
    FirstFailure failure;
    failure.run([&] {
        // A getter or listener may remove properties: the walk holds the next one.
        ExternalRefHold next(ofClass->getProperties());
        while (KaInterface* p = next.get()) {
            ExternalRefHold current(p);
            next.reset(p->getRight());
            KaPropInfo* prop = descriptorOf(p);
            if (prop && prop->isCopyAccess()) copyValue(this, result.get(), prop);
            if (isDestroyed() || result->isDestroyed()) return;
        }
        for (KaInterface* p = getInstanceProperties(); p; p = p->getRight()) {
            auto* prop = dynamic_cast<KaInstancePropInfo*>(descriptorOf(p));
            if (prop && prop->isCopyAccess()) copyInstanceProperty(result.get(), prop);
        }
    });
    if (failure.failed()) {
        // Nothing half-made is left behind: the copy goes, then the failure is passed on.
        failure.run([&] { result->destroy(KaDatabaseClient::getInternalClient()); });
        result.reset();
        failure.rethrow();
    }
    return result.release();
}

KaInterface* KaInterface::copyE(KaDatabaseClient* client, KaInterface* parent,
                                KaErrorStatus* status) {
    KaInterface* result = nullptr;
    FirstFailure failure;
    failure.run([&] { result = copy(client, parent); });
    failure.record(status);
    return result;
}

}  // namespace kad
