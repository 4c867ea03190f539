// InternalEventInfo.hpp - the fixed event descriptors of the library.
//
// Class-instance, property and instance events are of this class: a constant
// name that is not owned and a data description that is not owned either.
#pragma once

#include "kad/events/KaEventInfo.hpp"

namespace kad {

class KAD_API InternalEventInfo : public KaEventInfo {
public:
    /// `eventName` and `description` are borrowed and must outlive the descriptor.
    explicit InternalEventInfo(const char* eventName, const char* description = nullptr);

    const char* getEventDataDescription() override { return dataDescription; }

protected:
    const char* dataDescription;  // not owned; may be null
};

}  // namespace kad
