// KaClassEvent.hpp - a class-level event about one of the class's instances.
//
// The source is the class's node; the instance is held with an internal
// reference for the life of the event.
#pragma once

#include "kad/events/KaEvent.hpp"

namespace kad {

class KAD_API KaClassEvent : public KaEvent {
public:
    KaClassEvent(KaClass* cls, KaInterface* instance, KaEventInfo* info);
    ~KaClassEvent() override;

    KaClass* getEventDataClass() override;  // "ClassEventData"
    KaInterface* getInstance() const { return instance.get(); }

protected:
    NodeRef instance;  // may be null
};

}  // namespace kad
