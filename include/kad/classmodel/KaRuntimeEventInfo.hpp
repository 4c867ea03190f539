// KaRuntimeEventInfo.hpp - an event descriptor declared from host code.
//
// It owns a copy of its name and of its event-data description.
#pragma once

#include "kad/events/KaEventInfo.hpp"

namespace kad {

class KAD_API KaRuntimeEventInfo : public KaEventInfo {
public:
    /// Stores a copy of `name`. Throws OutOfMemoryException*.
    explicit KaRuntimeEventInfo(const char* name);
    ~KaRuntimeEventInfo() override;

    /// The description, or null.
    const char* getEventDataDescription() override { return dataDescription; }
    /// Stores a copy. Throws OutOfMemoryException*, keeping the old text.
    void setEventDataDescription(const char* text);

protected:
    char* dataDescription = nullptr;  // owned
};

}  // namespace kad
