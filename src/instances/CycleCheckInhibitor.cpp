// CycleCheckInhibitor.cpp - the scope that keeps cycle-check counters.
#include "kad/instances/CycleCheckInhibitor.hpp"

#include "kad/host/ClassObjectSystem.hpp"

namespace kad {

namespace {
// Inhibitors nest (releasing an event's source can destroy nodes whose own
// events release theirs); only the outermost one clears the flag.
int gInhibitDepth = 0;
}  // namespace

CycleCheckInhibitor::CycleCheckInhibitor() {
    if (!vesh::omGetVeshUsingUSM() && gInhibitDepth++ == 0)
        vesh::RefManager::sInhibitCycleClear = true;
}

CycleCheckInhibitor::~CycleCheckInhibitor() {
    if (!vesh::omGetVeshUsingUSM() && --gInhibitDepth == 0)
        vesh::RefManager::sInhibitCycleClear = false;
}

}  // namespace kad
