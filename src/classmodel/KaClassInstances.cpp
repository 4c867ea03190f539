// KaClassInstances.cpp - classes: creating instances and the class-instance events.
//
// Creation and destruction of instances are announced to the instance's
// database and to the class chain; those listeners may destroy anything,
// the new instance and the class's node included.
#include <memory>
#include <optional>

#include "classmodel/ClassModelUpcalls.hpp"
#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaDefaultsManager.hpp"
#include "kad/events/InternalEventInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"

namespace kad {

// ---- Keeping the class during notifications ---------------------------------------------

class KaClass::Pin {
public:
    explicit Pin(KaClass* cls) : cls_(cls) { ++cls_->pins; }
    ~Pin() {
        --cls_->pins;
        cls_->deleteIfAbandoned();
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
    if (!db || !classModelUpcalls().notifyDatabase) return false;
    auto listens = classModelUpcalls().databaseHasListeners;
    return !listens || listens(db);
}

void notifyDatabaseOf(KaInterface* instance, KaDatabaseClient* client, KaEventInfo* info,
                      KaEvent* event) {
    KaDatabase* db = instance->getDatabase();
    auto notify = classModelUpcalls().notifyDatabase;
    if (db && notify) notify(db, client, info, event);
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
        if (auto initValues = classModelUpcalls().initValues) initValues(instance, false, forCopy);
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
    Pin pin(this);
    ExternalRefHold hold(instance);
    ClassEventScope event(this, instance, classInstanceBeingDestroyedEvent());
    notifyClassChain(client, classInstanceBeingDestroyedEvent(), event.get());
    notifyDatabaseOf(instance, client, classInstanceBeingDestroyedEvent(), event.get());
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
