// KaPropertyEvent.hpp - an event about a property of one instance.
//
// The source is the property descriptor's own node; the instance whose
// property is read or written is the affected object, held with an external
// reference for the life of the event (a borrowing event takes it with its
// node). Indexed accesses carry their index.
#pragma once

#include "kad/events/KaEvent.hpp"

namespace kad {

class KaPropInfo;

class KAD_API KaPropertyEvent : public KaEvent {
public:
    /// An event without index (index -1).
    KaPropertyEvent(KaPropInfo* prop, KaInterface* object, KaEventInfo* info);
    KaPropertyEvent(KaPropInfo* prop, KaInterface* object, KaEventInfo* info, int index);
    /// A borrowing event: the sender holds the descriptor's node `source`
    /// and `object` for the whole send; `index` is null for none.
    KaPropertyEvent(Borrowing tag, KaInterface* source, KaInterface* obj, KaEventInfo* info,
                    const int* i)
        : KaEvent(tag, source, info),
          objectNode(obj),
          index(i ? *i : -1),
          indexed(i != nullptr) {}
    ~KaPropertyEvent() override = default;

    KaClass* getEventDataClass() override;  // "PropertyEventData"
    /// The descriptor: the object of the source node.
    virtual KaPropInfo* getProperty();
    /// The instance whose property the event is about.
    virtual KaInterface* getObject();
    virtual bool isIndexed();
    virtual int getIndex();

protected:
    void takeReferences() noexcept override;

    KaInterface* objectNode;  // may be null
    ExternalRefHold object;   // holds objectNode, unless the event borrows it
    int index;                // -1 unless indexed
    bool indexed;
};

/// A property event that carries the value being written.
class KAD_API KaPropertySetEvent : public KaPropertyEvent {
public:
    /// `newValue` is borrowed from the writer for the life of the event.
    KaPropertySetEvent(KaPropInfo* prop, KaInterface* object, KaEventInfo* info, void* newValue);
    KaPropertySetEvent(KaPropInfo* prop, KaInterface* object, KaEventInfo* info, void* newValue,
                       int index);
    /// A borrowing event (see KaPropertyEvent); `index` is null for none.
    KaPropertySetEvent(Borrowing tag, KaInterface* source, KaInterface* obj, KaEventInfo* info,
                       void* value, const int* i)
        : KaPropertyEvent(tag, source, obj, info, i),
          newValue(value) {}
    ~KaPropertySetEvent() override = default;

    KaClass* getEventDataClass() override;  // "PropertySetEventData"

    void* getNewValue() const { return newValue; }
    void setNewValue(void* value) { newValue = value; }

    /// Turns a delivered event into the next event of the same write (the
    /// post-set after the pre-set): type `info`, value `value`, no client
    /// yet. Only for an event that has not made its node.
    void reuseFor(KaEventInfo* info, void* value);

protected:
    void* newValue;  // borrowed; not copied, not owned
};

}  // namespace kad
