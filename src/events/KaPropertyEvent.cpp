// KaPropertyEvent.cpp - property, property-set and class events.
#include "kad/events/KaPropertyEvent.hpp"

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/EventDataClasses.hpp"
#include "kad/events/KaClassEvent.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

// Builds the events that report property access, property sets and class changes. The base event's
// source is the interface of the property or class descriptor, or nullptr when there is none, and
// the object concerned is kept beside it. getProperty goes the other way, from the source back to
// the descriptor. A property-set event can also serve a further send, once reuseFor has given it a
// new descriptor and value.
KaPropertyEvent::KaPropertyEvent(KaPropInfo* prop, KaInterface* obj, KaEventInfo* info)
    : KaEvent(prop ? prop->getInterface() : nullptr, info),
      objectNode(obj),
      object(obj),
      index(-1),
      indexed(false) {}

// Callers should test isIndexed rather than the index: the other constructor leaves indexed false
// and index at -1.
KaPropertyEvent::KaPropertyEvent(KaPropInfo* prop, KaInterface* obj, KaEventInfo* info, int i)
    : KaEvent(prop ? prop->getInterface() : nullptr, info),
      objectNode(obj),
      object(obj),
      index(i),
      indexed(true) {}

void KaPropertyEvent::takeReferences() noexcept { object.reset(objectNode); }

KaClass* KaPropertyEvent::getEventDataClass() {
    return kad::getEventDataClass(EventDataKind::kPropertyEventData);
}

KaPropInfo* KaPropertyEvent::getProperty() {
    // The cast below is unchecked. It relies on the source being the interface of a KaPropInfo, as
    // both constructors pass it; an event built without a property gives nullptr.
    void* descriptor = source ? source->getObject() : nullptr;
    return static_cast<KaPropInfo*>(descriptor);
}

KaInterface* KaPropertyEvent::getObject() { return objectNode; }
bool KaPropertyEvent::isIndexed() { return indexed; }
int KaPropertyEvent::getIndex() { return index; }

KaPropertySetEvent::KaPropertySetEvent(KaPropInfo* prop, KaInterface* obj, KaEventInfo* info,
                                       void* value)
    : KaPropertyEvent(prop, obj, info),
      newValue(value) {}

KaPropertySetEvent::KaPropertySetEvent(KaPropInfo* prop, KaInterface* obj, KaEventInfo* info,
                                       void* value, int i)
    : KaPropertyEvent(prop, obj, info, i),
      newValue(value) {}

// Only the type, client and value change. Source, object and index stay, so reuse fits only the
// same property, object and index. The client is cleared so that the last sender does not carry
// over; deliverFrom sets it again.
void KaPropertySetEvent::reuseFor(KaEventInfo* info, void* value) {
    type = info ? info->getDisplayName() : nullptr;
    client = nullptr;
    newValue = value;
}

KaClass* KaPropertySetEvent::getEventDataClass() {
    return kad::getEventDataClass(EventDataKind::kPropertySetEventData);
}

// The event takes its own share in the instance and gives it back when destroyed.
KaClassEvent::KaClassEvent(KaClass* cls, KaInterface* inst, KaEventInfo* info)
    : KaEvent(cls ? cls->getInterface() : nullptr, info),
      instance(NodeRef::share(inst)) {}

KaClassEvent::~KaClassEvent() = default;

KaClass* KaClassEvent::getEventDataClass() {
    return kad::getEventDataClass(EventDataKind::kClassEventData);
}

}  // namespace kad
