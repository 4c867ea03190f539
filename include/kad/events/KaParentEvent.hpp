// KaParentEvent.hpp - an event about a change of the source node's parent.
//
// Sent as "ObjectParentChanged" to the moved node's own listeners. Both
// parents are held with internal references when they are not null.
#pragma once

#include "kad/events/KaEvent.hpp"

namespace kad {

class KAD_API KaParentEvent : public KaEvent {
public:
    KaParentEvent(KaInterface* child, KaInterface* oldParent, KaInterface* newParent,
                  KaEventInfo* info);
    ~KaParentEvent() override;

    KaClass* getEventDataClass() override;  // "ParentEventData"
    virtual KaInterface* getOldParent() { return oldParent.get(); }
    virtual KaInterface* getNewParent() { return newParent.get(); }

protected:
    NodeRef oldParent;  // may be null
    NodeRef newParent;  // may be null
};

}  // namespace kad
