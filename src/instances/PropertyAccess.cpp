// PropertyAccess.cpp - reading and writing properties through a node: access
// checks, AbortSet, locks, the pre- and post-access events, initial values,
// and sending events from a node.
//
// Listeners may destroy the node, remove the descriptor from its class or
// destroy the database. Every path that runs them holds the nodes it looks
// at afterwards: the instance, the descriptor's node (unless the descriptor's
// class is read-only, which keeps the descriptor in place) and the
// database's node. Without listeners a property event costs one null test
// per level (instance, class, database) and is never built.
#include <memory>

#include "classmodel/ClassModelUpcalls.hpp"
#include "instances/CoreLoad.hpp"
#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/events/KaPropertyEvent.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaIndexedPropInfo.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaDataType.hpp"

namespace kad {

namespace {

/// The descriptor is still in its class (state constructed or active).
bool isAlive(KaInterface* descriptorNode) {
    return descriptorNode->getState() <= KaInterface::kActive;
}

/// Whether anybody could hear a property event of `prop` on `node`.
inline bool hasPropertyListeners(KaInterface* node, KaPropInfo* prop) {
    if (node->getListenerManager()) return true;
    KaClass* cls = prop->getClass();
    if (cls && cls->getListenerManager()) return true;
    KaDatabase* db = node->getDatabase();
    return db && db->getListenerManager();
}

/// Builds and delivers a property event (a set event when `isSet`), with
/// `index` when it is not null. Out of line, so that the common case of
/// nobody listening stays a few tests in the caller.
[[gnu::noinline]] void deliverPropertyEvent(KaInterface* node, KaDatabaseClient* client,
                                            KaPropInfo* prop, KaEventInfo* info, bool isSet,
                                            void* value, const int* index) {
    if (isSet) {
        if (index) {
            KaPropertySetEvent event(prop, node, info, value, *index);
            node->notifyPropEvent(client, prop, info, &event);
        } else {
            KaPropertySetEvent event(prop, node, info, value);
            node->notifyPropEvent(client, prop, info, &event);
        }
    } else if (index) {
        KaPropertyEvent event(prop, node, info, *index);
        node->notifyPropEvent(client, prop, info, &event);
    } else {
        KaPropertyEvent event(prop, node, info);
        node->notifyPropEvent(client, prop, info, &event);
    }
}

/// Sends a property event; nothing is built when nobody listens.
inline void sendPropertyEvent(KaInterface* node, KaDatabaseClient* client, KaPropInfo* prop,
                              KaEventInfo* info, bool isSet, void* value, const int* index) {
    if (hasPropertyListeners(node, prop)) deliverPropertyEvent(node, client, prop, info, isSet, value, index);
}

void sendGet(KaInterface* node, KaDatabaseClient* client, KaPropInfo* prop, KaEventInfo* info,
             const int* index = nullptr) {
    sendPropertyEvent(node, client, prop, info, false, nullptr, index);
}

void sendSet(KaInterface* node, KaDatabaseClient* client, KaPropInfo* prop, KaEventInfo* info,
             void* value, const int* index = nullptr) {
    sendPropertyEvent(node, client, prop, info, true, value, index);
}

/// Equality for AbortSet; values of an unknown type never compare equal.
bool isSameValue(KaDataType* type, void* a, void* b) {
    return type && type->isEqual(a, b);
}

/// Destroys a zero value made for an initial value, also when the write throws.
struct ZeroValue {
    KaDataType* type;
    void* value;
    ~ZeroValue() { type->destroy(value); }
};

}  // namespace

// Classes apply factory values through this.
void loading::installPropertyAccessAnswers() {
    classModelUpcalls().initValues = [](KaInterface* node, bool reset, bool copying) {
        node->initValues(reset, copying);
    };
}

// ---- Access checks -------------------------------------------------------------------------

bool KaInterface::isGetAllowed(KaDatabaseClient* client, KaPropInfo* prop) {
    if (prop->isExternalGetAccess()) return true;
    if (!prop->isInternalGetAccess()) return false;
    return client && client->isInternalClient(prop->getClass());
}

bool KaInterface::isSetAllowed(KaDatabaseClient* client, KaPropInfo* prop) {
    if (prop->isExternalSetAccess()) return true;
    if (!prop->isInternalSetAccess()) return false;
    return client && client->isInternalClient(prop->getClass());
}

// ---- Events --------------------------------------------------------------------------------

void KaInterface::notifyPropEvent(KaDatabaseClient* client, KaPropInfo* prop,
                                  const KaEventInfo* info, KaEvent* event) {
    KaClass* cls = prop->getClass();
    // A listener may destroy the database; its node tells.
    ExternalRefHold databaseHold(
        database && database->getListenerManager() ? database->getInterface() : nullptr);
    const auto notifyDatabase = [&] {
        KaInterface* dbNode = databaseHold.get();
        if (dbNode && !dbNode->isDestroyed()) database->notifyEvent(client, nullptr, info, event);
    };
    if (prop->isReadOnly()) {
        notifyEvent(client, prop, info, event);
        if (cls) cls->notifyEvent(client, prop, info, event);
        notifyDatabase();
        return;
    }
    // The descriptor can be removed by a listener: stop once it is.
    KaInterface* descriptorNode = prop->getInterface();
    ExternalRefHold descriptorHold(descriptorNode);
    notifyEvent(client, prop, info, event);
    if (!isAlive(descriptorNode)) return;
    if (cls) cls->notifyEvent(client, prop, info, event);
    if (!isAlive(descriptorNode)) return;
    notifyDatabase();
}

// ---- Reads ---------------------------------------------------------------------------------

namespace {

/// The read of a property with listener access: the pre-get event, then the
/// value unless a listener destroyed the node (an error) or removed the
/// descriptor (null). `status` is used (and errors recorded) when `recording`.
void* readAfterPreGet(KaInterface* node, KaDatabaseClient* client, KaPropInfo* prop, bool recording,
                      KaErrorStatus* status) {
    ExternalRefHold hold(node);
    ExternalRefHold descriptorHold;
    if (!prop->isReadOnly()) descriptorHold.reset(prop->getInterface());
    sendGet(node, client, prop, KaPropInfo::propertyPreGetEvent());
    if (descriptorHold.get() && !isAlive(descriptorHold.get())) return nullptr;
    if (node->isDestroyed()) {
        if (!recording) throw new InvalidHandleObjectException;
        recordError(status, new InvalidHandleObjectException);
        return nullptr;
    }
    return recording ? prop->getValueE(client, node, status) : prop->getValue(client, node);
}

}  // namespace

void* KaInterface::get(KaDatabaseClient* client, KaPropInfo* prop) {
    if (isDestroyed()) throw new InvalidHandleObjectException;
    if (!isGetAllowed(client, prop)) throw new GetDeniedException(prop);
    void* value = prop->isListenerAccess() ? readAfterPreGet(this, client, prop, false, nullptr)
                                           : prop->getValue(client, this);
    if (value) setLocked(true);
    return value;
}

void* KaInterface::getE(KaDatabaseClient* client, KaPropInfo* prop, KaErrorStatus* status) {
    try {
        if (isDestroyed()) {
            recordError(status, new InvalidHandleObjectException);
            return nullptr;
        }
        if (!isGetAllowed(client, prop)) {
            recordError(status, new GetDeniedException(prop));
            return nullptr;
        }
        void* value = prop->isListenerAccess() ? readAfterPreGet(this, client, prop, true, status)
                                               : prop->getValueE(client, this, status);
        if (value) setLocked(true);
        return value;
    } catch (Exception* e) {
        recordError(status, e);
        return nullptr;
    }
}

void KaInterface::release(KaDatabaseClient* client, KaPropInfo* prop, void* value) {
    // The value of a destroyed node is not handed back and its lock stays.
    if (isDestroyed()) return;
    ExternalRefHold hold(this);
    prop->releaseValue(client, this, value);
    if (value && isLocked()) setLocked(false);
    if (prop->isListenerAccess()) sendGet(this, client, prop, KaPropInfo::propertyPostGetEvent());
}

void* KaInterface::getI(KaDatabaseClient* client, KaIndexedPropInfo* prop, int index) {
    if (isDestroyed()) throw new InvalidHandleObjectException;
    if (!isGetAllowed(client, prop)) throw new GetDeniedException(prop);
    void* value;
    if (!prop->isListenerAccess()) {
        value = prop->getValueI(client, this, index);
    } else {
        ExternalRefHold hold(this);
        sendGet(this, client, prop, KaPropInfo::propertyPreGetEvent(), &index);
        if (isDestroyed()) throw new InvalidHandleObjectException;
        value = prop->getValueI(client, this, index);
    }
    if (value) setLocked(true);
    return value;
}

void* KaInterface::getIE(KaDatabaseClient* client, KaIndexedPropInfo* prop, int index,
                         KaErrorStatus* status) {
    try {
        if (isDestroyed()) {
            recordError(status, new InvalidHandleObjectException);
            return nullptr;
        }
        if (!isGetAllowed(client, prop)) {
            recordError(status, new GetDeniedException(prop));
            return nullptr;
        }
        void* value;
        if (!prop->isListenerAccess()) {
            value = prop->getValueIE(client, this, index, status);
        } else {
            ExternalRefHold hold(this);
            sendGet(this, client, prop, KaPropInfo::propertyPreGetEvent(), &index);
            if (isDestroyed()) {
                recordError(status, new InvalidHandleObjectException);
                return nullptr;
            }
            value = prop->getValueIE(client, this, index, status);
        }
        if (value) setLocked(true);
        return value;
    } catch (Exception* e) {
        recordError(status, e);
        return nullptr;
    }
}

void KaInterface::releaseI(KaDatabaseClient* client, KaIndexedPropInfo* prop, void* value,
                           int index) {
    if (isDestroyed()) return;
    prop->releaseValueI(client, this, value, index);
    if (value && isLocked()) setLocked(false);
}

// ---- Writes --------------------------------------------------------------------------------

void KaInterface::set(KaDatabaseClient* client, KaPropInfo* prop, void* value) {
    if (isDestroyed()) throw new InvalidHandleObjectException;
    if (isLocked()) throw new InterfaceLockedException;
    if (!isSetAllowed(client, prop)) throw new SetDeniedException(prop);
    KaDataType* type = prop->getDataType(this);
    if (type) {
        if (Exception* refused = type->checkValue(value)) throw refused;
    }
    ExternalRefHold hold(this);
    KaDatabaseClient* listenerClient = KaDatabaseClient::getListenerClient();
    if (prop->isReadOnly()) {
        if (prop->isAbortSetAccess()) {
            void* old = prop->getValue(listenerClient, this);
            const bool equal = isSameValue(type, old, value);
            prop->releaseValue(client, this, old);
            if (equal) return;
        }
        sendSet(this, client, prop, KaPropInfo::propertyPreSetEvent(), value);
        if (isDestroyed()) throw new InvalidHandleObjectException;
        prop->setValue(client, this, value);
        sendSet(this, client, prop, KaPropInfo::propertyPostSetEvent(), value);
        return;
    }
    KaInterface* descriptorNode = prop->getInterface();
    ExternalRefHold descriptorHold(descriptorNode);
    if (prop->isAbortSetAccess()) {
        void* old = prop->getValue(listenerClient, this);
        // When the descriptor was removed during the read, it may already be
        // gone: the value is neither compared nor handed back to it.
        if (isAlive(descriptorNode)) {
            const bool equal = isSameValue(type, old, value);
            prop->releaseValue(client, this, old);
            if (equal) return;
        }
    }
    sendSet(this, client, prop, KaPropInfo::propertyPreSetEvent(), value);
    if (isDestroyed()) throw new InvalidHandleObjectException;
    if (!isAlive(descriptorNode)) return;  // removed by a listener: no write, no post event
    prop->setValue(client, this, value);
    if (isAlive(descriptorNode))
        sendSet(this, client, prop, KaPropInfo::propertyPostSetEvent(), value);
}

void KaInterface::setE(KaDatabaseClient* client, KaPropInfo* prop, void* value,
                       KaErrorStatus* status) {
    // Without a status these failures are not even made.
    if (isDestroyed()) {
        if (status) recordError(status, new InvalidHandleObjectException);
        return;
    }
    if (isLocked()) {
        if (status) recordError(status, new InterfaceLockedException);
        return;
    }
    if (!isSetAllowed(client, prop)) {
        if (status) recordError(status, new SetDeniedException(prop));
        return;
    }
    try {
        KaDataType* type = prop->getDataType(this);
        if (type) {
            if (Exception* refused = type->checkValue(value)) {
                recordError(status, refused);
                return;
            }
        }
        ExternalRefHold hold(this);
        const bool readOnly = prop->isReadOnly();
        ExternalRefHold descriptorHold(readOnly ? nullptr : prop->getInterface());
        KaInterface* descriptorNode = descriptorHold.get();
        if (prop->isAbortSetAccess()) {
            void* old = prop->getValueE(KaDatabaseClient::getListenerClient(), this, status);
            // A descriptor removed during the read may be gone already: stop
            // without handing the value back to it.
            if (descriptorNode && !isAlive(descriptorNode)) return;
            const bool equal = isSameValue(type, old, value);
            prop->releaseValue(client, this, old);
            if (equal) return;
        }
        if (!prop->isListenerAccess()) {
            prop->setValueE(client, this, value, status);
            return;
        }
        sendSet(this, client, prop, KaPropInfo::propertyPreSetEvent(), value);
        if (isDestroyed()) {
            recordError(status, new InvalidHandleObjectException);
            return;
        }
        if (readOnly) {
            // Errors the caller's status held before this write do not
            // suppress the post-set event of a write that succeeded.
            const int errorsBefore = status ? status->getNumberOfErrors() : 0;
            prop->setValueE(client, this, value, status);
            if (!status || status->getNumberOfErrors() == errorsBefore)
                sendSet(this, client, prop, KaPropInfo::propertyPostSetEvent(), value);
        } else if (isAlive(descriptorNode)) {
            prop->setValueE(client, this, value, status);
            if (isAlive(descriptorNode))
                sendSet(this, client, prop, KaPropInfo::propertyPostSetEvent(), value);
        }
    } catch (Exception* e) {
        recordError(status, e);
    }
}

void KaInterface::setI(KaDatabaseClient* client, KaIndexedPropInfo* prop, void* value, int index) {
    if (isDestroyed()) throw new InvalidHandleObjectException;
    if (isLocked()) throw new InterfaceLockedException;
    if (!isSetAllowed(client, prop)) throw new SetDeniedException(prop);
    // The value is one element: the element type checks and compares it.
    KaDataType* type = prop->getIndexedDataType();
    if (type) {
        if (Exception* refused = type->checkValue(value)) throw refused;
    }
    ExternalRefHold hold(this);
    if (prop->isAbortSetAccess()) {
        void* old = prop->getValueI(KaDatabaseClient::getListenerClient(), this, index);
        const bool equal = isSameValue(type, old, value);
        prop->releaseValueI(client, this, old, index);
        if (equal) return;
    }
    if (!prop->isListenerAccess()) {
        prop->setValueI(client, this, value, index);
        return;
    }
    sendSet(this, client, prop, KaPropInfo::propertyPreSetEvent(), value, &index);
    if (isDestroyed()) throw new InvalidHandleObjectException;
    prop->setValueI(client, this, value, index);
    sendSet(this, client, prop, KaPropInfo::propertyPostSetEvent(), value, &index);
}

void KaInterface::setIE(KaDatabaseClient* client, KaIndexedPropInfo* prop, void* value, int index,
                        KaErrorStatus* status) {
    if (isDestroyed()) {
        if (status) recordError(status, new InvalidHandleObjectException);
        return;
    }
    if (isLocked()) {
        if (status) recordError(status, new InterfaceLockedException);
        return;
    }
    if (!isSetAllowed(client, prop)) {
        if (status) recordError(status, new SetDeniedException(prop));
        return;
    }
    try {
        KaDataType* type = prop->getIndexedDataType();
        if (type) {
            if (Exception* refused = type->checkValue(value)) {
                recordError(status, refused);
                return;
            }
        }
        ExternalRefHold hold(this);
        if (prop->isAbortSetAccess()) {
            void* old =
                prop->getValueIE(KaDatabaseClient::getListenerClient(), this, index, status);
            const bool equal = isSameValue(type, old, value);
            prop->releaseValueI(client, this, old, index);
            if (equal) return;
        }
        if (!prop->isListenerAccess()) {
            prop->setValueIE(client, this, value, index, status);
            return;
        }
        sendSet(this, client, prop, KaPropInfo::propertyPreSetEvent(), value, &index);
        if (isDestroyed()) {
            recordError(status, new InvalidHandleObjectException);
            return;
        }
        prop->setValueIE(client, this, value, index, status);
        sendSet(this, client, prop, KaPropInfo::propertyPostSetEvent(), value, &index);
    } catch (Exception* e) {
        recordError(status, e);
    }
}

// ---- Initial values ------------------------------------------------------------------------

void KaInterface::initValues(bool reset, bool storeRuntimeDirectly) {
    if (!cls) return;
    ExternalRefHold hold(this);
    KaDatabaseClient* internal = KaDatabaseClient::getInternalClient();
    auto storeRuntime = storeRuntimeDirectly ? instanceUpcalls().storeRuntimeValue : nullptr;
    // Writes run listeners, which may change the class's properties: hold the
    // property node being applied and the next one.
    ExternalRefHold next(cls->getProperties());
    ExternalRefHold current;
    while (KaInterface* propNode = next.get()) {
        current.reset(propNode);
        next.reset(propNode->getRight());
        auto* prop = static_cast<KaPropInfo*>(propNode->getObject());
        if (!prop || !(reset ? prop->isResetAccess() : prop->isInitAccess())) continue;
        void* factory = prop->getFactoryDefault();
        KaDataType* type = prop->getDataType(this);
        const auto apply = [&](void* value) {
            if (storeRuntime && prop->isRuntime())
                storeRuntime(this, prop, value);
            else
                set(internal, prop, value);
        };
        if (!factory && type && type->getStorageCategory() != kStorageObject) {
            ZeroValue zero{type, type->getZeroValue()};
            apply(zero.value);
        } else {
            apply(factory);
        }
    }
}

}  // namespace kad
