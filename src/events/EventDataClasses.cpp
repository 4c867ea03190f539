// EventDataClasses.cpp - the six event-data classes and their read-only properties.
#include "kad/events/EventDataClasses.hpp"

#include <memory>
#include <new>

#include "classmodel/ClassModelUpcalls.hpp"
#include "instances/CoreLoad.hpp"
#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfoTemplate.hpp"
#include "kad/events/KaChildEvent.hpp"
#include "kad/events/KaClassEvent.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/events/KaParentEvent.hpp"
#include "kad/events/KaPropertyEvent.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/host/MessageId.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/StringTypes.hpp"

namespace kad {

namespace {

// Presents event objects to the host as nodes whose properties are computed from the event on each
// read. makeClasses builds the classes once, on the first getEventDataClass call, and
// installEventAnswers puts that lookup into the upcall table that KaEvent uses when it makes a
// node. Reads go from the node through eventOf to the event, and a cast picks out the event kind.
// An event is owned either by its node or by the library, and destroyObject must respect which.
KaEvent* eventOf(KaInterface* node) {
    return node ? static_cast<KaEvent*>(node->getObject()) : nullptr;
}

/// A property that reads one field of the node's event. It has neither set
/// access nor initial values, so nothing can write it.
class EventDataPI final : public KaPropInfoTemplate {
public:
    using Reader = void* (*)(KaEvent* event);

    EventDataPI(const char* propName, KaDataType* type, Reader read) : reader(read) {
        setName(propName, false);
        dataType = type;
        // Flags not listed here keep the base template's setting, so reading is unaffected.
        for (int flag : {kPublicSet, kPrivateSet, kInit, kReset, kDefault, kCopy, kSerialize})
            flags[flag] = false;
    }

    void* getValue(KaDatabaseClient*, KaInterface* instance) override {
        KaEvent* event = eventOf(instance);
        // The node can outlive its event: KaEvent::releaseAll clears the node's object, and reads
        // then give null.
        return event ? reader(event) : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface*, void*) override {}

private:
    Reader reader;
};

/// "NewValue": its data type is the one the event's property has for the
/// affected object.
class NewValuePI final : public KaPropInfoTemplate {
public:
    NewValuePI() {
        setName("NewValue", false);
        for (int flag : {kPublicSet, kPrivateSet, kInit, kReset, kDefault, kCopy, kSerialize})
            flags[flag] = false;
    }

    // The type is worked out per node instead of being stored in dataType: if the event's property
    // holds double for the affected object, NewValue is double too. Without a property event or a
    // descriptor the answer is null.
    KaDataType* getDataType(KaInterface* instance) override {
        auto* event = dynamic_cast<KaPropertyEvent*>(eventOf(instance));
        KaPropInfo* prop = event ? event->getProperty() : nullptr;
        return prop ? prop->getDataType(event->getObject()) : nullptr;
    }
    void* getValue(KaDatabaseClient*, KaInterface* instance) override {
        // Narrower than the cast in getDataType: a property event that is not a set event has a
        // type here but no value.
        auto* event = dynamic_cast<KaPropertySetEvent*>(eventOf(instance));
        return event ? event->getNewValue() : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface*, void*) override {}
};

// Turns the null that a nothrow new returns into an OutOfMemoryException. Exceptions from the
// constructor itself pass through as they are.
template <typename T>
T* newOrThrow(T* made) {
    OutOfMemoryException::check(made == nullptr);
    return made;
}

KaDataType* handleType() { return KaTypeRepository::getType("handle", false); }

class EventDataKaClass : public KaClass {
public:
    EventDataKaClass(const char* className, KaClass* super) {
        setName(className, false);
        if (super) setSuperClass(super);
    }

    /// Adds a read-only property; the class's container owns it from then on.
    void addReader(const char* propName, KaDataType* type, EventDataPI::Reader read) {
        addProperty(newOrThrow(new (std::nothrow) EventDataPI(propName, type, read)));
    }

    // The host gets no object from either overload. RootEventDataKaClass overrides only the one
    // with arguments, so construction without arguments still yields null there.
    KaInterface* createClassSpecificObject(KaInterface*) override { return nullptr; }
    KaInterface* createClassSpecificObject(KaInterface*, void**, int) override { return nullptr; }
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return false; }
    /// Events made by the host belong to their node; the library's own events
    /// take their node down themselves.
    void destroyObject(KaInterface* instance) override {
        // When the library destroys its own event's node, releaseAll has already cleared the
        // object, so `event` is null here. The ownership test covers a library event still
        // attached to its node; deleting that one would free it twice.
        KaEvent* event = eventOf(instance);
        if (event && event->isOwnedByNode()) delete event;
    }
};

/// "EventData", the one event-data class the host can construct.
class RootEventDataKaClass final : public EventDataKaClass {
public:
    RootEventDataKaClass() : EventDataKaClass("EventData", nullptr) {}

    /// Arguments: the source handle and the event name.
    KaInterface* createClassSpecificObject(KaInterface*, void** args, int nargs) override {
        auto* source = nargs > 0 && args ? static_cast<KaInterface*>(args[0]) : nullptr;
        const char* eventName = nargs > 1 ? static_cast<const char*>(args[1]) : nullptr;
        // A source without a class is refused like a null one, and this must come first because
        // the event lookup below goes through the class.
        if (!source || !source->getDatabaseClass()) throw new InvalidHandleObjectException;
        KaInterface* infoNode =
            eventName ? source->getDatabaseClass()->getEvent(eventName) : nullptr;
        auto* info = infoNode ? static_cast<KaEventInfo*>(infoNode->getObject()) : nullptr;
        // A missing event name and a name the class doesn't know end in the same error.
        if (!info) throw new ErrorIdException(makeMessageId(kClassComponent, "InvalidEventName"));
        // The true marks the event as owned by its node. getEventInterface then keeps no reference
        // of its own and gives the creation reference to the caller.
        auto* event = newOrThrow(new (std::nothrow) KaEvent(source, info, true));
        try {
            return event->getEventInterface();
        } catch (...) {
            // If making the node failed, nothing else owns the event yet.
            delete event;
            throw;
        }
    }
};

struct EventDataClassSet {
    KaClass* classes[6];
};

// Superclasses are made before the classes that extend them, since each constructor links to a
// finished one. PropertySetEventData extends PropertyEventData, which extends the root.
EventDataClassSet makeClasses() {
    KaDataType* handle = handleType();
    auto* root = newOrThrow(new (std::nothrow) RootEventDataKaClass);
    root->addReader("Type", StringType::getType(),
                    [](KaEvent* e) -> void* { return const_cast<char*>(e->getType()); });
    root->addReader("Source", handle, [](KaEvent* e) -> void* { return e->getSourceInterface(); });

    auto* child = newOrThrow(new (std::nothrow) EventDataKaClass("ChildEventData", root));
    child->addReader("Child", handle, [](KaEvent* e) -> void* {
        // The reader receives a plain KaEvent, so the cast is checked: an event of another kind
        // reads as null.
        auto* c = dynamic_cast<KaChildEvent*>(e);
        return c ? c->getChild() : nullptr;
    });

    auto* parent = newOrThrow(new (std::nothrow) EventDataKaClass("ParentEventData", root));
    parent->addReader("OldParent", handle, [](KaEvent* e) -> void* {
        auto* p = dynamic_cast<KaParentEvent*>(e);
        return p ? p->getOldParent() : nullptr;
    });
    parent->addReader("NewParent", handle, [](KaEvent* e) -> void* {
        auto* p = dynamic_cast<KaParentEvent*>(e);
        return p ? p->getNewParent() : nullptr;
    });

    auto* property = newOrThrow(new (std::nothrow) EventDataKaClass("PropertyEventData", root));
    property->addReader("AffectedObject", handle, [](KaEvent* e) -> void* {
        auto* p = dynamic_cast<KaPropertyEvent*>(e);
        return p ? p->getObject() : nullptr;
    });

    auto* propertySet =
        newOrThrow(new (std::nothrow) EventDataKaClass("PropertySetEventData", property));
    propertySet->addProperty(newOrThrow(new (std::nothrow) NewValuePI));

    auto* classEvent = newOrThrow(new (std::nothrow) EventDataKaClass("ClassEventData", root));
    classEvent->addReader("Instance", handle, [](KaEvent* e) -> void* {
        auto* c = dynamic_cast<KaClassEvent*>(e);
        return c ? c->getInstance() : nullptr;
    });
    // The order must match the EventDataKind values, because getEventDataClass uses the kind as an
    // index.
    return {{root, child, parent, property, propertySet, classEvent}};
}

}  // namespace

// Nodes make their events' nodes through the upcall table; class-instance
// events are built here too, so that classes send KaClassEvent objects.
void loading::installEventAnswers() {
    // Until this slot is filled, the lookup in KaEvent.cpp gives null and event nodes are made
    // without a class. Filling it doesn't build the classes yet.
    nodeUpcalls().eventDataClass = [](int kind) {
        return getEventDataClass(static_cast<EventDataKind>(kind));
    };
    classModelUpcalls().newClassEvent = [](KaClass* cls, KaInterface* instance,
                                           KaEventInfo* info) -> KaEvent* {
        return newOrThrow(new (std::nothrow) KaClassEvent(cls, instance, info));
    };
}

KaClass* getEventDataClass(EventDataKind kind) {
    // Initialised once, even with several threads calling. If makeClasses throws, the next call
    // tries again.
    static const EventDataClassSet set = makeClasses();
    const int i = static_cast<int>(kind);
    // Callers may cast any int to the kind, so the range is checked: 4 gives PropertySetEventData,
    // 6 or -1 gives null.
    return i >= 0 && i < 6 ? set.classes[i] : nullptr;
}

}  // namespace kad
