// KaChildEvent.hpp - an event about a child of the source node.
//
// Sent as "ObjectChildAdded" and "ObjectChildRemoved" to the parent's
// listeners. The child is held with an internal reference.
#pragma once

#include "kad/events/KaEvent.hpp"

namespace kad {

class KAD_API KaChildEvent : public KaEvent {
public:
    KaChildEvent(KaInterface* parent, KaInterface* child, KaEventInfo* info);
    ~KaChildEvent() override;

    KaClass* getEventDataClass() override;  // "ChildEventData"
    virtual KaInterface* getChild() { return child.get(); }

protected:
    NodeRef child;
};

}  // namespace kad
