// KaClassInstances.cpp - classes: creating instances and the class-instance events.
//
// Creation and destruction of instances are announced to the instance's
// database and to the class chain; those listeners may destroy anything,
// the new instance and the class's node included.
#include <memory>
#include <optional>
#include <typeinfo>

#include "classmodel/ClassModelUpcalls.hpp"
#include "instances/InstanceUpcalls.hpp"
#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaDefaultsManager.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/classmodel/KaRuntimePropInfo.hpp"
#include "kad/events/InternalEventInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaPropertyEvent.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/types/KaDataType.hpp"

namespace kad {

// ---- Keeping the class during notifications ---------------------------------------------

class KaClass::Pin {
public:
    explicit Pin(KaClass* cls) : cls_(cls) { ++cls_->pins; }
    ~Pin() {
        --cls_->pins;
        if (cls_->orphaned) cls_->deleteIfAbandoned();
    }
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

private:
    KaClass* cls_;
};

// ---- Instances -----------------------------------------------------------------------------

namespace {

/// The event a class sends about one of its instances: a class event once
/// the events layer provides one, else a plain event from the class node.
class ClassEventScope {
public:
    ClassEventScope(KaClass* cls, KaInterface* instance, KaEventInfo* info) {
        if (auto make = classModelUpcalls().newClassEvent) {
            owned_.reset(make(cls, instance, info));
            event_ = owned_.get();
        } else {
            plain_.emplace(cls->getInterface(), info);
            event_ = &*plain_;
        }
    }
    KaEvent* get() const { return event_; }

private:
    std::unique_ptr<KaEvent> owned_;
    std::optional<KaEvent> plain_;
    KaEvent* event_;
};

// Whether the creation or destruction of `instance` has any listener: the
// instance's database or a class of the chain. Without one no event is built.
bool hasClassEventListeners(KaClass* cls, KaInterface* instance) {
    for (KaClass* c = cls; c; c = c->getSuperClass())
        if (c->getListenerManager()) return true;
    KaDatabase* db = instance->getDatabase();
    return db && db->getListenerManager() && classModelUpcalls().notifyDatabase;
}

void notifyDatabaseOf(KaInterface* instance, KaDatabaseClient* client, KaEventInfo* info,
                      KaEvent* event) {
    KaDatabase* db = instance->getDatabase();
    auto notify = classModelUpcalls().notifyDatabase;
    if (db && notify) notify(db, client, info, event);
}

// ---- Factory values ----------------------------------------------------------------------------
//
// A new instance takes its factory values as sets by the internal client. While
// nobody listens to the instance, its class chain or its database, such a set
// sends nothing and records nothing, so the value is stored straight through
// the descriptor: the same checks, failures and AbortSet comparison as the
// set, in the same order, without its holds and event bookkeeping. As soon as
// anybody listens (the descriptor's own code may add a listener), the full set
// runs instead.

/// Whether anybody could hear a set on `instance` of a property its class chain declares.
bool anyoneListens(KaInterface* instance) {
    if (instance->getListenerManager()) return true;
    for (KaClass* c = instance->getDatabaseClass(); c; c = c->getSuperClass())
        if (c->getListenerManager()) return true;
    KaDatabase* db = instance->getDatabase();
    return db && db->getListenerManager();
}

/// Whether a property event of `prop` (declared by `declaring`) on `instance` has listeners.
bool propertyEventHeard(KaInterface* instance, KaClass* declaring) {
    if (instance->getListenerManager()) return true;
    if (declaring && declaring->getListenerManager()) return true;
    KaDatabase* db = instance->getDatabase();
    return db && db->getListenerManager();
}

/// Whether `prop`, declared by `declaring`, is a property of `instance`'s class
/// chain: one the stored write may take. Anything else (a field's mirror, a
/// descriptor that left its class) goes the full way, which refuses it.
bool isClassChainProperty(KaInterface* instance, KaPropInfo* prop, KaClass* declaring) {
    KaClass* cls = instance->getDatabaseClass();
    if (declaring == cls && declaring) [[likely]]
        return true;
    if (!declaring || prop->getSuperProperty()) return false;
    for (KaClass* c = cls; c; c = c->getSuperClass())
        if (c == declaring) return true;
    return false;
}

/// Whether `prop` is one of the library's own run-time properties (not a
/// subclass of a host's), without get and set functions.
bool isPlainRuntimeProperty(KaPropInfo* prop) {
    KaRuntimePropInfo* runtime = prop->asRuntimeProperty();
    if (!runtime || runtime->getGetFunction() || runtime->getSetFunction()) return false;
    const std::type_info& kind = typeid(*runtime);
    return kind == typeid(KaRuntimePropInfo) || kind == typeid(KaRuntimeSubClassPropInfo);
}

/// The pre-set event, the write and the post-set event of a factory value
/// whose descriptor came to have listeners during its own checks.
[[gnu::noinline]] void announcedStore(KaInterface* instance, KaDatabaseClient* internal,
                                      KaPropInfo* prop, KaClass* declaring, void* value) {
    {
        KaPropertySetEvent event(prop, instance, KaPropInfo::propertyPreSetEvent(), value);
        instance->notifyPropEvent(internal, prop, KaPropInfo::propertyPreSetEvent(), &event);
    }
    if (instance->isDestroyed()) throw new InvalidHandleObjectException;
    prop->setValue(internal, instance, value);
    if (propertyEventHeard(instance, declaring)) {
        KaPropertySetEvent event(prop, instance, KaPropInfo::propertyPostSetEvent(), value);
        instance->notifyPropEvent(internal, prop, KaPropInfo::propertyPostSetEvent(), &event);
    }
}

/// Stores one factory value into an instance nobody listens to, as the set
/// by the internal client does; `type` is the descriptor's data type for the
/// instance. The caller holds the instance and the descriptor's node.
void storeFactoryValue(KaInterface* instance, KaDatabaseClient* internal, KaPropInfo* prop,
                       KaDataType* type, void* value) {
    if (instance->isDestroyed()) throw new InvalidHandleObjectException;
    KaClass* declaring = prop->getClass();
    if (!isClassChainProperty(instance, prop, declaring)) [[unlikely]]
        return instance->set(internal, prop, value);
    if (instance->isLocked()) throw new InterfaceLockedException;
    // The access check of a set, with the class found above.
    if (!prop->isExternalSetAccess() &&
        !(prop->isInternalSetAccess() && internal && internal->isInternalClient(declaring)))
        throw new SetDeniedException(prop);
    if (type) {
        if (Exception* refused = type->checkValue(value)) throw refused;
    }
    // The class of a live instance is read-only, which keeps its descriptors in
    // place; should it not be, the full set watches the descriptor.
    if (!prop->isReadOnly()) [[unlikely]]
        return instance->set(internal, prop, value);
    // A run-time property without get and set functions reads and writes its
    // slot and runs no code but its data type's: its direct store is its set.
    if (isPlainRuntimeProperty(prop))
        return prop->asRuntimeProperty()->setRawValue(internal, instance, value);
    if (prop->isAbortSetAccess()) {
        void* old = prop->getValue(KaDatabaseClient::getListenerClient(), instance);
        const bool equal = type && type->isEqual(old, value);
        prop->releaseValue(internal, instance, old);
        if (equal) return;
    }
    if (propertyEventHeard(instance, declaring)) [[unlikely]]
        return announcedStore(instance, internal, prop, declaring, value);
    // The descriptor's own code ran: it may have destroyed the instance.
    if (instance->isDestroyed()) throw new InvalidHandleObjectException;
    prop->setValue(internal, instance, value);
    if (propertyEventHeard(instance, declaring)) [[unlikely]] {
        KaPropertySetEvent event(prop, instance, KaPropInfo::propertyPostSetEvent(), value);
        instance->notifyPropEvent(internal, prop, KaPropInfo::propertyPostSetEvent(), &event);
    }
}

/// Destroys a zero value made for a factory value, also when the store throws.
struct ZeroValue {
    KaDataType* type;
    void* value;
    ~ZeroValue() { type->destroy(value); }
};

/// Applies the factory values of a new instance, in the order of its class's
/// properties; with `forCopy`, run-time properties are stored directly, as
/// an instance copy does. The caller holds the instance.
void applyFactoryValues(KaInterface* instance, bool forCopy) {
    KaClass* cls = instance->getDatabaseClass();
    if (!cls) return;
    KaDatabaseClient* internal = internalClient();
    auto storeRuntime = forCopy ? instanceUpcalls().storeRuntimeValue : nullptr;
    // The descriptors' code may change the class's properties: hold the
    // property node being applied and the next one.
    ExternalRefHold current;
    ExternalRefHold next(cls->getProperties());
    while (next.get()) {
        current.advance(next, next.get()->getRight());
        KaInterface* propNode = current.get();
        auto* prop = static_cast<KaPropInfo*>(propNode->getObject());
        if (!prop || !prop->isInitAccess()) continue;
        void* factory = prop->getFactoryDefault();
        KaDataType* type = prop->getDataType(instance);
        const auto apply = [&](void* value) {
            if (storeRuntime && prop->isRuntime())
                storeRuntime(instance, prop, value);
            else if (anyoneListens(instance)) [[unlikely]]
                instance->set(internal, prop, value);
            else
                storeFactoryValue(instance, internal, prop, type, value);
        };
        if (!factory && type && type->getStorageCategory() != kStorageObject) {
            ZeroValue zero{type, type->getZeroValue()};
            apply(zero.value);
        } else {
            apply(factory);
        }
    }
}

}  // namespace

void KaClass::notifyClassChain(KaDatabaseClient* client, KaEventInfo* info, KaEvent* event) {
    for (KaClass* c = this; c; c = c->superClass) c->notifyEvent(client, c, info, event);
}

KaInterface* KaClass::createObject(KaDatabaseClient* client, KaInterface* parent) {
    return createInstance(client, parent, nullptr, 0, false, false);
}

KaInterface* KaClass::createObject(KaDatabaseClient* client, KaInterface* parent, void** args,
                                   int nargs, KaMethodSignature*) {
    return createInstance(client, parent, args, nargs, true, false);
}

KaInterface* KaClass::createObjectForCopy(KaDatabaseClient* client, KaInterface* parent) {
    return createInstance(client, parent, nullptr, 0, false, true);
}

KaInterface* KaClass::createInstance(KaDatabaseClient* client, KaInterface* parent, void** args,
                                     int nargs, bool withArgs, bool forCopy) {
    // A child of a destroyed node would live on below it, out of everyone's reach.
    if (parent && parent->isDestroyed()) throw new InvalidHandleObjectException;
    if (!canBeConstructed(client))
        throw new ErrorIdException(makeMessageId(kClassComponent, "CannotConstruct"));
    KaInterface* instance = withArgs ? createClassSpecificObject(parent, args, nargs)
                                     : createClassSpecificObject(parent);
    if (!instance) return nullptr;
    Pin pin(this);  // the listeners below may destroy the instance and this class's node
    NodeRef creation = NodeRef::adopt(instance);  // the caller's once the instance is complete
    try {
        ExternalRefHold hold(instance);  // listeners may release it
        if (classModelUpcalls().initValues) applyFactoryValues(instance, forCopy);
        // User defaults of the ancestors come after the factory values, and so win over them.
        if (KaDefaultsManager::anyExist()) KaDefaultsManager::applyAncestorDefaults(instance);
        // A setter may have destroyed the instance: it stays destroyed and is
        // not announced.
        if (instance->isDestroyed()) return creation.release();
        int oldState = instance->getState();
        instance->setState(KaInterface::kActive);
        if (oldState == KaInterface::kConstructed && instance->getUp())
            instance->notifyChildAddedAndParentChanged(nullptr);
        if (hasClassEventListeners(this, instance)) {
            ClassEventScope event(this, instance, classInstanceCreatedEvent());
            KaDatabaseClient* internal = internalClient();
            notifyDatabaseOf(instance, internal, classInstanceCreatedEvent(), event.get());
            notifyClassChain(internal, classInstanceCreatedEvent(), event.get());
        }
    } catch (...) {
        // The caller never receives the instance, so nothing of it may stay:
        // destroy it (it leaves its parent too) and drop the creation
        // reference. The caller hears of the first failure, as it was thrown;
        // later ones (listeners of the destruction) are dropped.
        FirstFailure later;
        later.run([&] { instance->destroyUnconditional(internalClient()); });
        later.run([&] { instance->disconnect(); });
        later.drop();
        throw;
    }
    return creation.release();
}

void KaClass::notifyInstanceBeingDestroyed(KaDatabaseClient* client, KaInterface* instance) {
    if (!hasClassEventListeners(this, instance)) return;
    // Out of line, so that an instance nobody hears goes with a few tests.
    const auto announce = [&]() __attribute__((noinline)) {
        Pin pin(this);
        ExternalRefHold hold(instance);
        ClassEventScope event(this, instance, classInstanceBeingDestroyedEvent());
        notifyClassChain(client, classInstanceBeingDestroyedEvent(), event.get());
        notifyDatabaseOf(instance, client, classInstanceBeingDestroyedEvent(), event.get());
    };
    announce();
}

// ---- Class-instance events -----------------------------------------------------------------

KaEventInfo* KaClass::classInstanceCreatedEvent() {
    static KaEventInfo* event = new InternalEventInfo("ClassInstanceCreated");
    return event;
}

KaEventInfo* KaClass::classInstanceBeingDestroyedEvent() {
    static KaEventInfo* event = new InternalEventInfo("ClassInstanceBeingDestroyed");
    return event;
}

KaEventInfo* KaClass::classInstancePostReadEvent() {
    static KaEventInfo* event = new InternalEventInfo("ClassInstancePostRead");
    return event;
}

KaEventInfo* KaClass::classInstancePreWriteEvent() {
    static KaEventInfo* event = new InternalEventInfo("ClassInstancePreWrite");
    return event;
}

KaEventInfo* KaClass::classInstanceReadErrorEvent() {
    static KaEventInfo* event = new InternalEventInfo("ClassInstanceReadError");
    return event;
}

KaEventInfo* KaClass::getInternalEvent(const char* eventName) {
    static Hashtable* table = [] {
        auto* t = new Hashtable(50);
        for (KaEventInfo* e : {classInstanceCreatedEvent(), classInstanceBeingDestroyedEvent(),
                               classInstancePostReadEvent(), classInstancePreWriteEvent(),
                               classInstanceReadErrorEvent()})
            t->put(e->getName(), e);
        return t;
    }();
    return eventName ? static_cast<KaEventInfo*>(table->get(eventName)) : nullptr;
}

}  // namespace kad
