// KaDepthOnlyIterator.hpp - walks down through first children, or up through parents.
//
// Returns the start node and then one node per level.
#pragma once

#include "kad/Export.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/instances/ExternalRefHold.hpp"

namespace kad {

class KAD_API KaDepthOnlyIterator final : public Enumeration {
public:
    /// Downwards from `start` (which may be null: no elements).
    KaDepthOnlyIterator(KaInterface* start, bool visibleOnly);
    /// Downwards for direction 0, upwards (nearest visible ancestor when
    /// filtering) for any other.
    KaDepthOnlyIterator(KaInterface* start, int direction, bool visibleOnly);

    bool hasMoreElements() override { return next.get() != nullptr; }
    /// See KaBreadthOnlyIterator::nextElement.
    void* nextElement() override;

private:
    ExternalRefHold last;
    ExternalRefHold next;
    int direction;  // 0 down, other up
    bool visibleOnly;
};

}  // namespace kad
