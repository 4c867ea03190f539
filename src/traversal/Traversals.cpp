// Traversals.cpp - visitors over enumerations and trees.
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/traversal/EnumTraversal.hpp"
#include "kad/traversal/KaBreadthFirstIterator.hpp"
#include "kad/traversal/KaBreadthOnlyIterator.hpp"
#include "kad/traversal/KaDepthFirstIterator.hpp"
#include "kad/traversal/KaDepthOnlyIterator.hpp"
#include "kad/traversal/KaTraversal.hpp"

namespace kad {

// Runs visitors over sequences of nodes or other elements. EnumTraversal pulls elements until
// visit returns false, while KaTraversal picks an iterator by traversal type and direction and
// visits each node it yields, with no early stop.
EnumTraversal::~EnumTraversal() = default;

bool EnumTraversal::visit(void*) { return true; }

// The element for which visit returned false has already been taken from the enumeration.
void EnumTraversal::execute() {
    while (enumeration->hasMoreElements())
        if (!visit(enumeration->nextElement())) return;
}

KaTraversal::~KaTraversal() = default;

void KaTraversal::execute() {
    const int type = getTraversalType();
    const int dir = getDirection();
    // The iterators settle the successor before handing out a node, so a visit may detach its own
    // node without ending the walk.
    auto walk = [this](Enumeration&& nodes) {
        while (nodes.hasMoreElements()) visit(static_cast<KaInterface*>(nodes.nextElement()));
    };
    switch (type) {
        case kDepthFirst:
        case kBreadthFirst:
            // These walks have no direction; 1 would ask for one.
            if (dir == 1) throw new InvalidTraversalException();
            if (type == kDepthFirst)
                walk(KaDepthFirstIterator(start, false));
            else
                walk(KaBreadthFirstIterator(start, false));
            return;
        case kDepthOnly:
            walk(KaDepthOnlyIterator(start, dir, false));
            return;
        case kBreadthOnly:
            walk(KaBreadthOnlyIterator(start, dir, false));
            return;
        // An unknown type throws before the first visit.
        default:
            throw new InvalidTraversalException();
    }
}

}  // namespace kad
