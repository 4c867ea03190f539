// StandInCollector.hpp - a small trial-deletion cycle collector for tests.
//
// KaD's own host layer has no collector; a real host brings its own. This one
// shows how a host drives the cycle infos and lets tests free groups of nodes
// that only refer to each other. Part of kad_testing, which is not shipped.
#pragma once

#include "kad/host/ClassObjectSystem.hpp"

namespace vesh {

/// collect() walks every object reachable from `roots` through the objects'
/// cycle infos (first pass) and counts, for each object, the references that
/// come from the walked objects; descendants (infos that are not root infos)
/// are owned by their parent and count no reference. An object is kept when
/// something outside the walk may hold it: an external reference, more
/// internal references than the walk found, an external parent, a parent
/// outside the walk. Everything such an object reaches is kept too. The rest
/// are groups that only refer to each other: each one's deleteObject() runs
/// (through okToDelete(), for which areAllRefsInACycle() answers true), and
/// destroying one releases the references it holds on the others.
class StandInCollector {
public:
    /// The number of objects freed. Deleting objects runs their destruction,
    /// and so listeners. Installs the collector hooks for its duration.
    static int collect(RefManager* const* roots, int count);
};

}  // namespace vesh
