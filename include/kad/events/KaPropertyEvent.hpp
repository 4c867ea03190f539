// KaPropertyEvent.hpp - an event about a property of one instance.
//
// The source is the property descriptor's own node; the instance whose
// property is read or written is the affected object, held with an external
// reference for the life of the event. Indexed accesses carry their index.
#pragma once

#include "kad/events/KaEvent.hpp"

namespace kad {

class KaPropInfo;

class KAD_API KaPropertyEvent : public KaEvent {
public:
    /// An event without index (index -1).
    KaPropertyEvent(KaPropInfo* prop, KaInterface* object, KaEventInfo* info);
    KaPropertyEvent(KaPropInfo* prop, KaInterface* object, KaEventInfo* info, int index);
    ~KaPropertyEvent() override;

    KaClass* getEventDataClass() override;  // "PropertyEventData"
    /// The descriptor: the object of the source node.
    virtual KaPropInfo* getProperty();
    /// The instance whose property the event is about.
    virtual KaInterface* getObject();
    virtual bool isIndexed();
    virtual int getIndex();

protected:
    ExternalRefHold object;  // may be null
    int index;            // -1 unless indexed
    bool indexed;
};

/// A property event that carries the value being written.
class KAD_API KaPropertySetEvent : public KaPropertyEvent {
public:
    /// `newValue` is borrowed from the writer for the life of the event.
    KaPropertySetEvent(KaPropInfo* prop, KaInterface* object, KaEventInfo* info, void* newValue);
    KaPropertySetEvent(KaPropInfo* prop, KaInterface* object, KaEventInfo* info, void* newValue,
                       int index);
    ~KaPropertySetEvent() override;

    KaClass* getEventDataClass() override;  // "PropertySetEventData"

    void* getNewValue() const { return newValue; }
    void setNewValue(void* value) { newValue = value; }

protected:
    void* newValue;  // borrowed; not copied, not owned
};

}  // namespace kad
