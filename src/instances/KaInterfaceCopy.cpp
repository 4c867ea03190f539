// KaInterfaceCopy.cpp - copying an instance: a new instance of its class with the copyable values.
#include <memory>

#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaInstancePropInfo.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

namespace {

KaPropInfo* descriptorOf(KaInterface* propNode) {
    return static_cast<KaPropInfo*>(propNode->getObject());
}

/// Copies one property value from `from` to `to`; its errors stay in a
/// status of its own and are dropped with it.
void copyValue(KaInterface* from, KaInterface* to, KaPropInfo* prop) {
    KaDatabaseClient* internal = KaDatabaseClient::getInternalClient();
    KaErrorStatus status;
    void* value = from->getE(internal, prop, &status);
    if (status.getNumberOfErrors() != 0) return;
    auto storeDirectly = instanceUpcalls().storeRuntimeValue;
    if (prop->isRuntime() && storeDirectly) {
        try {
            storeDirectly(to, prop, value);
        } catch (Exception* e) {
            delete e;
        }
    } else {
        to->setE(internal, prop, value, &status);
    }
    from->release(internal, prop, value);
}

/// Gives `to` a duplicate of the instance property; a duplicate that cannot
/// be made or added is dropped.
void copyInstanceProperty(KaInterface* to, KaInstancePropInfo* prop) {
    KaInstancePropInfo* duplicate = nullptr;
    try {
        duplicate = prop->copy();
        to->addInstanceProperty(duplicate);
    } catch (Exception* e) {
        delete e;
        if (duplicate) KaInterface::releaseReference(duplicate->getInterface());
    }
}

}  // namespace

KaInterface* KaInterface::copy(KaDatabaseClient* client, KaInterface* parent) {
    if (isDestroyed()) throw new InvalidHandleObjectException();
    if (!cls) return nullptr;
    ExternalRefHold holdThis(this);  // the copy's listeners may release this node
    KaClass* ofClass = cls;
    KaInterface* result = ofClass->createObjectForCopy(client, parent);
    if (!result) throw new ErrorIdException(makeMessageId(kClassComponent, "CannotCopyObj"));
    if (isDestroyed()) return result;  // a listener destroyed the original: nothing to copy
    ExternalRefHold holdCopy(result);
    // A getter or listener may remove properties: the walk holds the next one.
    ExternalRefHold next(ofClass->getProperties());
    while (KaInterface* p = next.get()) {
        ExternalRefHold current(p);
        next.reset(p->getRight());
        KaPropInfo* prop = descriptorOf(p);
        if (prop && prop->isCopyAccess()) copyValue(this, result, prop);
        if (isDestroyed() || result->isDestroyed()) return result;
    }
    for (KaInterface* p = getInstanceProperties(); p; p = p->getRight()) {
        auto* prop = dynamic_cast<KaInstancePropInfo*>(descriptorOf(p));
        if (prop && prop->isCopyAccess()) copyInstanceProperty(result, prop);
    }
    return result;
}

KaInterface* KaInterface::copyE(KaDatabaseClient* client, KaInterface* parent,
                                KaErrorStatus* status) {
    try {
        return copy(client, parent);
    } catch (Exception* e) {
        recordError(status, e);
    }
    return nullptr;
}

}  // namespace kad
