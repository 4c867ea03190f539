// KaBreadthOnlyIterator.hpp - walks a node and its following (or preceding) siblings.
//
// Like every node iterator it holds the nodes it keeps with external
// references and fixes each successor before handing a node out, so the
// caller may detach or destroy the node it was just given.
#pragma once

#include "kad/Export.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/instances/ExternalRefHold.hpp"

namespace kad {

class KAD_API KaBreadthOnlyIterator final : public Enumeration {
public:
    /// Rightwards from `start` (which may be null: no elements).
    KaBreadthOnlyIterator(KaInterface* start, bool visibleOnly);
    /// Rightwards for direction 0, leftwards for any other.
    KaBreadthOnlyIterator(KaInterface* start, int direction, bool visibleOnly);

    bool hasMoreElements() override { return next.get() != nullptr; }
    /// The next node (a KaInterface*), referenced by the iterator until the
    /// following call. Throws NoSuchElementException* past the end.
    void* nextElement() override;

private:
    ExternalRefHold last;  // the node returned last
    ExternalRefHold next;  // null when exhausted
    int direction;         // 0 rightwards, other leftwards
    bool visibleOnly;
};

}  // namespace kad
