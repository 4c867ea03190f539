// Iterators.cpp - the four node iterators.
#include "kad/foundation/Exceptions.hpp"
#include "kad/traversal/KaBreadthFirstIterator.hpp"
#include "kad/traversal/KaBreadthOnlyIterator.hpp"
#include "kad/traversal/KaDepthFirstIterator.hpp"
#include "kad/traversal/KaDepthOnlyIterator.hpp"

namespace kad {

namespace {

[[noreturn, gnu::noinline, gnu::cold]] void throwNoSuchElement() {
    throw new NoSuchElementException();
}

// One step of any iterator: the successor of the node about to be returned
// is fixed and held before anything is dropped, so that dropping the
// previous node (which the caller may have detached and so left
// unreferenced) cannot free the successor. Afterwards `last` holds the
// returned node and `next` the successor.
template <typename Successor>
inline KaInterface* advance(ExternalRefHold& last, ExternalRefHold& next, Successor successorOf) {
    KaInterface* node = next.get();
    if (!node) throwNoSuchElement();
    last.advance(next, successorOf(node));
    return node;
}

inline KaInterface* rightOf(KaInterface* n, bool visibleOnly) {
    return visibleOnly ? n->getVisibleRight(true) : n->getRight();
}

inline KaInterface* leftOf(KaInterface* n, bool visibleOnly) {
    return visibleOnly ? n->getVisibleLeft(true) : n->getLeft();
}

inline KaInterface* firstChildOf(KaInterface* n, bool visibleOnly) {
    return visibleOnly ? n->getFirstVisibleDown(true) : n->getFirstDown();
}

}  // namespace

// ---- KaBreadthOnlyIterator --------------------------------------------------------

KaBreadthOnlyIterator::KaBreadthOnlyIterator(KaInterface* start, bool visible)
    : KaBreadthOnlyIterator(start, 0, visible) {}

KaBreadthOnlyIterator::KaBreadthOnlyIterator(KaInterface* start, int dir, bool visible)
    : next(start),
      direction(dir),
      visibleOnly(visible) {}

void* KaBreadthOnlyIterator::nextElement() {
    return advance(last, next, [this](KaInterface* n) {
        return direction == 0 ? rightOf(n, visibleOnly) : leftOf(n, visibleOnly);
    });
}

// ---- KaDepthOnlyIterator ----------------------------------------------------------

KaDepthOnlyIterator::KaDepthOnlyIterator(KaInterface* start, bool visible)
    : KaDepthOnlyIterator(start, 0, visible) {}

KaDepthOnlyIterator::KaDepthOnlyIterator(KaInterface* start, int dir, bool visible)
    : next(start),
      direction(dir),
      visibleOnly(visible) {}

void* KaDepthOnlyIterator::nextElement() {
    return advance(last, next, [this](KaInterface* n) {
        return direction == 0 ? firstChildOf(n, visibleOnly) : n->getVisibleUp(visibleOnly);
    });
}

// ---- KaDepthFirstIterator ---------------------------------------------------------

KaDepthFirstIterator::KaDepthFirstIterator(KaInterface* start, bool visible)
    : next(start),
      stop(start ? start->getUp() : nullptr),
      visibleOnly(visible) {}

template <bool VisibleOnly>
inline KaInterface* KaDepthFirstIterator::successor(KaInterface* node) const {
    if (KaInterface* child = firstChildOf(node, VisibleOnly)) return child;
    // Climb with the plain parent link: every ancestor of a node the walk
    // reached was entered, and the stop node must be met even if invisible.
    // A parentless ancestor other than the stop node (the caller detached
    // the subtree the walk is in) also ends the walk.
    KaInterface* const end = stop.get();
    for (KaInterface* n = node;;) {
        if (KaInterface* sibling = rightOf(n, VisibleOnly)) return sibling;
        n = n->getUp();
        if (!n || n == end) return nullptr;
    }
}

void* KaDepthFirstIterator::nextElement() {
    // The filter is fixed for the walk. The filtered step calls out to the
    // visibility tests, so it has a function of its own and the plain step
    // stays free of calls.
    if (visibleOnly) return nextVisibleElement();
    return advance(last, next, [this](KaInterface* n) { return successor<false>(n); });
}

void* KaDepthFirstIterator::nextVisibleElement() {
    return advance(last, next, [this](KaInterface* n) { return successor<true>(n); });
}

// ---- KaBreadthFirstIterator -------------------------------------------------------

KaBreadthFirstIterator::KaBreadthFirstIterator(KaInterface* s, bool visible)
    : next(s),
      stop(s ? s->getUp() : nullptr),
      start(s),
      visibleOnly(visible) {}

void* KaBreadthFirstIterator::nextElement() {
    return advance(last, next, [this](KaInterface* n) {
        if (KaInterface* sibling = rightOf(n, visibleOnly)) return sibling;
        if (KaInterface* branch = nextSidewaysBranch(n)) return branch;
        return nextLevelDown(n);
    });
}

// The searches below visit many nodes per call: the filter is chosen once.
KaInterface* KaBreadthFirstIterator::nextSidewaysBranch(KaInterface* node) {
    return visibleOnly ? sidewaysBranch<true>(node) : sidewaysBranch<false>(node);
}

KaInterface* KaBreadthFirstIterator::nextLevelDown(KaInterface* node) {
    return visibleOnly ? levelDown<true>(node) : levelDown<false>(node);
}

template <bool VisibleOnly>
KaInterface* KaBreadthFirstIterator::sidewaysBranch(KaInterface* node) const {
    KaInterface* const end = stop.get();
    // Climb to the nearest ancestor with a right sibling, counting the levels
    // still to descend from there.
    int levels = 0;
    KaInterface* n = node;
    for (;;) {
        n = n->getUp();
        ++levels;
        if (!n || n == end) return nullptr;
        if (KaInterface* sibling = rightOf(n, VisibleOnly)) {
            n = sibling;
            break;
        }
    }
    // Descend through first children; a node without one passes on to its
    // right sibling, or climbs until an ancestor has one.
    while (levels > 0) {
        if (KaInterface* child = firstChildOf(n, VisibleOnly)) {
            n = child;
            --levels;
            continue;
        }
        for (;;) {
            if (KaInterface* sibling = rightOf(n, VisibleOnly)) {
                n = sibling;
                break;
            }
            n = n->getUp();
            ++levels;
            if (!n || n == end) return nullptr;
        }
    }
    return n;
}

template <bool VisibleOnly>
KaInterface* KaBreadthFirstIterator::levelDown(KaInterface* node) const {
    KaInterface* const end = stop.get();
    // The level below `node`, counting the start's level as 0.
    int target = 0;
    for (KaInterface* n = node; n && n != end; n = n->getUp()) ++target;
    // Pre-order from the start; the first node reached at that level.
    KaInterface* n = start.get();
    int level = 0;
    while (n) {
        if (level == target) return n;
        if (KaInterface* child = firstChildOf(n, VisibleOnly)) {
            n = child;
            ++level;
            continue;
        }
        for (;;) {
            if (KaInterface* sibling = rightOf(n, VisibleOnly)) {
                n = sibling;
                break;
            }
            n = n->getUp();
            --level;
            if (!n || n == end) return nullptr;
        }
    }
    return nullptr;
}

}  // namespace kad
