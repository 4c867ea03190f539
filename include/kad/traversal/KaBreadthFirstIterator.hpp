// KaBreadthFirstIterator.hpp - walks a subtree level by level with constant memory.
//
// Covers the same nodes as KaDepthFirstIterator: the start and its following
// siblings, then all their children from left to right across branches, then
// the grandchildren, and so on. Without a queue, finding the next branch or
// level walks back up and down the tree, so one step may cost time in
// proportion to the part of the tree between two nodes of a level.
#pragma once

#include "kad/Export.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/instances/ExternalRefHold.hpp"

namespace kad {

class KAD_API KaBreadthFirstIterator : public Enumeration {
public:
    /// `start` may be null: no elements.
    KaBreadthFirstIterator(KaInterface* start, bool visibleOnly);

    bool hasMoreElements() override { return next.get() != nullptr; }
    /// See KaBreadthOnlyIterator::nextElement.
    void* nextElement() override;

    /// The next node of the same level in a later branch, or null.
    virtual KaInterface* nextSidewaysBranch(KaInterface* node);
    /// The first node of the level below `node`'s, or null.
    virtual KaInterface* nextLevelDown(KaInterface* node);

private:
    template <bool VisibleOnly>
    KaInterface* sidewaysBranch(KaInterface* node) const;
    template <bool VisibleOnly>
    KaInterface* levelDown(KaInterface* node) const;

    ExternalRefHold last;
    ExternalRefHold next;
    ExternalRefHold stop;  // the start's parent
    ExternalRefHold start;
    bool visibleOnly;
};

}  // namespace kad
