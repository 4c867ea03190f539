// CycleCheckInhibitor.hpp - keeps cycle-check counters while internal references are released.
//
// Used around releases whose counters the host collector still needs, such
// as the release of an event's source.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KAD_API CycleCheckInhibitor {
public:
    CycleCheckInhibitor();
    ~CycleCheckInhibitor();
    CycleCheckInhibitor(const CycleCheckInhibitor&) = delete;
    CycleCheckInhibitor& operator=(const CycleCheckInhibitor&) = delete;
};

}  // namespace kad
