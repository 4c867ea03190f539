// KaDepthFirstIterator.hpp - walks a subtree in pre-order with constant memory.
//
// From a start node it returns the start with its subtree, then each
// following sibling of the start with its subtree; from a root, the whole
// tree. Successors come from the tree links alone (no stack). A node the
// caller detaches takes its subtree out of the walk only if the walk has
// already entered it: detaching a leaf never disturbs the rest.
#pragma once

#include "kad/Export.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/instances/ExternalRefHold.hpp"

namespace kad {

class KAD_API KaDepthFirstIterator final : public Enumeration {
public:
    /// `start` may be null: no elements. With `visibleOnly`, invisible nodes
    /// and their subtrees are skipped (the start itself is always returned).
    KaDepthFirstIterator(KaInterface* start, bool visibleOnly);

    bool hasMoreElements() override { return next.get() != nullptr; }
    /// See KaBreadthOnlyIterator::nextElement.
    void* nextElement() override;

private:
    [[gnu::noinline]] void* nextVisibleElement();
    template <bool VisibleOnly>
    KaInterface* successor(KaInterface* node) const;

    ExternalRefHold last;
    ExternalRefHold next;
    ExternalRefHold stop;  // the start's parent, where the walk ends; null for a root
    bool visibleOnly;
};

}  // namespace kad
