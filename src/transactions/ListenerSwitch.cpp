// ListenerSwitch.cpp - turning off the listener objects that an undo or redo replaces.
//
// A property may hold listener objects (instances of the handle package's
// class "listener"). While an undo or redo writes such a property, the
// listeners it held are switched off through their "Enabled" property, and
// the ones it holds afterwards are switched on.
#include <cstdint>
#include <memory>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaDataType.hpp"
#include "transactions/OperationSupport.hpp"

namespace kad {

namespace {

struct ListenerClass {
    KaClass* cls = nullptr;         // "handle.listener", once found
    KaPropInfo* enabled = nullptr;  // its "Enabled"
};

/// The listener class and its "Enabled" property; looked for until both are found.
const ListenerClass& listenerClass() {
    static ListenerClass found;
    if (found.cls && found.enabled) return found;
    KaInterface* classNode = KaApplication::getClassFromFullName("handle.listener");
    auto* cls = classNode ? static_cast<KaClass*>(classNode->getObject()) : nullptr;
    KaInterface* enabledNode = cls ? cls->getProperty("Enabled", true) : nullptr;
    if (KaPropInfo* enabled = propertyOf(enabledNode)) found = {cls, enabled};
    return found;
}

bool derivesFrom(KaClass* cls, KaClass* base) {
    for (KaClass* c = cls; c; c = c->getSuperClass())
        if (c == base) return true;
    return false;
}

/// Gives a value back to its descriptor on every way out.
struct ValueScope {
    KaPropInfo* prop;
    KaInterface* instance;
    void* value;
    ~ValueScope() {
        if (value) prop->releaseValue(KaDatabaseClient::getInternalClient(), instance, value);
    }
};

}  // namespace

void switchListeners(KaInterface* instance, KaPropInfo* prop, bool on) {
    if (!prop || !instance || instance->isDestroyed()) return;
    try {
        // The cheap test first: most properties hold no handles at all.
        if (!prop->canContainKaInterfaces(instance)) return;
        const ListenerClass& listener = listenerClass();
        if (!listener.cls) return;
        KaDatabaseClient* internal = KaDatabaseClient::getInternalClient();
        ExternalRefHold hold(instance);
        ValueScope value{prop, instance, prop->getValue(internal, instance)};
        if (!value.value) return;
        KaDataType* type = prop->getDataType(instance);
        std::unique_ptr<Enumeration> handles(type ? type->getKaInterfaces(value.value) : nullptr);
        std::uint8_t flag = on ? 1 : 0;  // an "on/off" value
        while (handles && handles->hasMoreElements()) {
            auto* handle = static_cast<KaInterface*>(handles->nextElement());
            if (!handle || handle->isDestroyed() ||
                !derivesFrom(handle->getDatabaseClass(), listener.cls))
                continue;
            try {
                handle->set(internal, listener.enabled, &flag);
            } catch (Exception* e) {
                delete e;  // one listener that cannot be switched does not stop the others
            }
        }
    } catch (Exception* e) {
        delete e;  // the property could not be read: nothing to switch
    }
}

void switchAllListeners(KaInterface* instance, bool on) {
    if (!listenerClass().cls || !instance) return;
    ExternalRefHold hold(instance);
    if (KaClass* cls = instance->getDatabaseClass()) {
        ExternalRefHold next(cls->getProperties());
        while (KaInterface* p = next.get()) {
            ExternalRefHold current(p);
            next.reset(p->getRight());
            switchListeners(instance, propertyOf(p), on);
        }
    }
    ExternalRefHold next(instance->getInstanceProperties());
    while (KaInterface* p = next.get()) {
        ExternalRefHold current(p);
        next.reset(p->getRight());
        switchListeners(instance, propertyOf(p), on);
    }
}

}  // namespace kad
