// KaRuntimeEventInfo.cpp - event descriptors declared from host code.
#include "kad/classmodel/KaRuntimeEventInfo.hpp"

#include "kad/foundation/Exception.hpp"
#include "kad/host/Allocator.hpp"

namespace kad {

KaRuntimeEventInfo::KaRuntimeEventInfo(const char* eventName) { setName(eventName, true); }

KaRuntimeEventInfo::~KaRuntimeEventInfo() { hostRelease(dataDescription); }

void KaRuntimeEventInfo::setEventDataDescription(const char* text) {
    // A null text leaves this null and so clears the description.
    char* copy = nullptr;
    if (text) {
        copy = hostDuplicateString(text);
        // Checked before the old text is released, so running out of memory leaves the previous
        // description intact.
        OutOfMemoryException::check(copy == nullptr);
    }
    hostRelease(dataDescription);
    dataDescription = copy;
}

}  // namespace kad
