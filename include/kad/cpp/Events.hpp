// Events.hpp - what lambda listeners receive: typed views of KaD's events.
//
// A view borrows the event for the duration of the callback. PropertyChange
// is a pre- or post-set (or get) of one instance's property, ChildChange a
// child added to or removed from a node, NodeEvent any other event about a
// node (being destroyed, an instance created, as a class or database hears it).
#pragma once

#include <typeinfo>

#include "kad/cpp/Object.hpp"
#include "kad/events/KaChildEvent.hpp"
#include "kad/events/KaClassEvent.hpp"
#include "kad/events/KaPropertyEvent.hpp"
#include "kad/instances/KaDatabase.hpp"

namespace kad {

namespace cpp_detail {
/// `event` as E when it is one: an exact type test first, the cast only for subclasses.
template <typename E>
E* eventAs(KaEvent* event) noexcept {
    if (event && typeid(*event) == typeid(E)) return static_cast<E*>(event);
    return dynamic_cast<E*>(event);
}
}  // namespace cpp_detail

struct PropertyChange {
    explicit PropertyChange(KaEvent* e) noexcept {
        // Sets are the common case: one exact type test, no cast.
        if (e && typeid(*e) == typeid(KaPropertySetEvent)) {
            setEvent = static_cast<KaPropertySetEvent*>(e);
            event = setEvent;
        } else {
            event = dynamic_cast<KaPropertyEvent*>(e);
            setEvent = dynamic_cast<KaPropertySetEvent*>(e);
        }
    }
    bool valid() const noexcept { return event != nullptr; }

    /// The instance whose property changes.
    Object object() const noexcept { return Object(event->getObject(), event->getClient()); }
    KaPropInfo* property() const { return event->getProperty(); }
    const char* name() const { return event->getProperty()->getName(); }
    /// "PropertyPreSet", "PropertyPostSet", ...
    const char* type() const noexcept { return event->getType(); }
    /// The value being written (null for reads), borrowed from the writer.
    void* rawValue() const noexcept { return setEvent ? setEvent->getNewValue() : nullptr; }
    /// The value being written as T, checked against the property's data type.
    template <typename T>
    T value() const {
        KaPropInfo* prop = property();
        checkValueType<T>(prop, prop->getDataType(event->getObject()));
        return ValueTraits<T>::read(rawValue());
    }

    KaPropertyEvent* event = nullptr;
    KaPropertySetEvent* setEvent = nullptr;  // null for reads
};

struct ChildChange {
    explicit ChildChange(KaEvent* e) noexcept : event(cpp_detail::eventAs<KaChildEvent>(e)) {}
    bool valid() const noexcept { return event != nullptr; }
    Object parent() const noexcept {
        return Object(event->getSourceInterface(), event->getClient());
    }
    Object child() const { return Object(event->getChild(), event->getClient()); }
    const char* type() const noexcept { return event->getType(); }

    KaChildEvent* event;
};

struct NodeEvent {
    explicit NodeEvent(KaEvent* e) noexcept : event(e) {}
    bool valid() const noexcept { return event != nullptr; }
    /// The node the event is about: the instance of a class event, else the source.
    Object object() const {
        if (auto* ce = cpp_detail::eventAs<KaClassEvent>(event))
            return Object(ce->getInstance(), event->getClient());
        return Object(event->getSourceInterface(), event->getClient());
    }
    const char* type() const noexcept { return event->getType(); }

    KaEvent* event;
};

// ---- Object's listeners ---------------------------------------------------------------------
// Property events come from the descriptor and are heard on the instance;
// the structure events come from the node itself.

template <typename F>
Connection Object::onSet(KaPropInfo* prop, F&& f) const {
    return connect<PropertyChange>(live(), prop, KaPropInfo::propertyPostSetEvent(),
                                   std::forward<F>(f));
}
template <typename F>
Connection Object::onPreSet(KaPropInfo* prop, F&& f) const {
    return connect<PropertyChange>(live(), prop, KaPropInfo::propertyPreSetEvent(),
                                   std::forward<F>(f));
}
template <typename F>
Connection Object::onChildAdded(F&& f) const {
    KaInterface* n = live();
    return connect<ChildChange>(n, n, KaInterface::objectChildAddedEvent(), std::forward<F>(f));
}
template <typename F>
Connection Object::onChildRemoved(F&& f) const {
    KaInterface* n = live();
    return connect<ChildChange>(n, n, KaInterface::objectChildRemovedEvent(), std::forward<F>(f));
}
template <typename F>
Connection Object::onBeingDestroyed(F&& f) const {
    KaInterface* n = live();
    return connect<NodeEvent>(n, n, KaInterface::objectBeingDestroyedEvent(), std::forward<F>(f));
}

// ---- Class- and database-level listeners ------------------------------------------------------

/// Every post-set of `prop` on any instance of `cls` (and its subclasses).
template <typename F>
Connection onSet(KaClass* cls, KaPropInfo* prop, F&& f) {
    return connect<PropertyChange>(cls, prop, KaPropInfo::propertyPostSetEvent(),
                                   std::forward<F>(f));
}
template <typename F>
Connection onPreSet(KaClass* cls, KaPropInfo* prop, F&& f) {
    return connect<PropertyChange>(cls, prop, KaPropInfo::propertyPreSetEvent(),
                                   std::forward<F>(f));
}
/// Every post-set of any property on any instance in `db`.
template <typename F>
Connection onSet(KaDatabase* db, F&& f) {
    return connect<PropertyChange>(db, nullptr, KaPropInfo::propertyPostSetEvent(),
                                   std::forward<F>(f));
}
/// Each instance created in `db`.
template <typename F>
Connection onInstanceCreated(KaDatabase* db, F&& f) {
    return connect<NodeEvent>(db, nullptr, KaClass::classInstanceCreatedEvent(),
                              std::forward<F>(f));
}
/// Each instance of `cls` (or a subclass) once it is created.
template <typename F>
Connection onInstanceCreated(KaClass* cls, F&& f) {
    return connect<NodeEvent>(cls, cls, KaClass::classInstanceCreatedEvent(), std::forward<F>(f));
}
/// Each instance of `cls` (or a subclass) when its destruction begins.
template <typename F>
Connection onInstanceBeingDestroyed(KaClass* cls, F&& f) {
    return connect<NodeEvent>(cls, cls, KaClass::classInstanceBeingDestroyedEvent(),
                              std::forward<F>(f));
}

}  // namespace kad
