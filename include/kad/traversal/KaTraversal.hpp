// KaTraversal.hpp - visits a tree with the iterator that a traversal type selects.
//
// Types: 0 depth-first, 1 breadth-first (neither takes a direction: 1 is
// refused), 2 depth-only (direction 0 down, other up), 3 breadth-only
// (direction 0 right, other left). Any other type is refused.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KaInterface;

class KAD_API KaTraversal {
public:
    enum Type : int { kDepthFirst = 0, kBreadthFirst = 1, kDepthOnly = 2, kBreadthOnly = 3 };

    explicit KaTraversal(KaInterface* start, int traversalType = kDepthFirst, int direction = 0)
        : start(start),
          traversalType(traversalType),
          direction(direction) {}

    virtual int getTraversalType() { return traversalType; }
    virtual void setTraversalType(int type) { traversalType = type; }
    virtual int getDirection() { return direction; }
    virtual void setDirection(int d) { direction = d; }
    /// Called once for every node of the walk; may detach or destroy it.
    virtual void visit(KaInterface* node) = 0;
    /// Walks from the start node (visible-only off) and visits every node.
    /// Throws InvalidTraversalException* ("TARSEL:class:InvalidTraversal")
    /// before visiting anything for direction 1 with type 0 or 1, and for an
    /// unknown type.
    virtual void execute();
    virtual ~KaTraversal();

protected:
    KaInterface* start;  // not held; the iterator holds it during execute()
    int traversalType;
    int direction;
};

}  // namespace kad
