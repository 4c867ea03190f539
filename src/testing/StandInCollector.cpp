// StandInCollector.cpp - the test library's trial-deletion cycle collector.
#include "testing/StandInCollector.hpp"

#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vesh {

namespace {

// The state of a collection in progress.
struct Collection {
    std::unordered_set<RefManager*> garbage;  // members not yet freed
    RefManager* confirming = nullptr;         // the object areAllRefsInACycle() answers for
    int freed = 0;
};
Collection* gCollection = nullptr;  // null while no collection runs

struct Walked {
    int referencesFromWalk = 0;      // internal references the walk found
    std::vector<RefManager*> edges;  // objects reached from this one
    bool walked = false;             // its own references have been followed
    bool kept = false;
};

bool allRefsInACycle(RefManager* rm) noexcept {
    // Answering true only for the object being confirmed keeps a release
    // during the group's destruction from deleting an object twice.
    return gCollection && gCollection->confirming == rm;
}

void forget(RefManager* rm) noexcept {
    if (gCollection && gCollection->garbage.erase(rm)) ++gCollection->freed;
}

// Makes `collection` the one in progress and installs the hooks for its
// scope; both are undone on every exit.
struct CollectionScope {
    explicit CollectionScope(Collection* collection) {
        gCollection = collection;
        setCycleCollectorHooks({allRefsInACycle, forget});
    }
    ~CollectionScope() {
        setCycleCollectorHooks({});
        gCollection = nullptr;
    }
    CollectionScope(const CollectionScope&) = delete;
    CollectionScope& operator=(const CollectionScope&) = delete;
};

}  // namespace

int StandInCollector::collect(RefManager* const* roots, int count) {
    if (gCollection) return 0;  // a destruction during collection asked again

    // Walk: every object reachable from the roots, with the references found.
    std::unordered_map<RefManager*, Walked> graph;
    std::deque<RefManager*> toWalk(roots, roots + count);
    std::vector<RefManager*> order;
    while (!toWalk.empty()) {
        RefManager* rm = toWalk.front();
        toWalk.pop_front();
        if (!rm || graph[rm].walked) continue;
        graph[rm].walked = true;
        order.push_back(rm);
        CycleInfo* info = rm->createCycleInfo(nullptr);
        if (!info) continue;
        while (CycleInfo* child = info->nextReference()) {
            RefManager* target = child->getRefManager();
            graph[rm].edges.push_back(target);
            if (child->isRootInfo()) ++graph[target].referencesFromWalk;
            toWalk.push_back(target);
            child->destroyAndReturnParent();
        }
        delete info;
    }

    // Keep what may be held from outside, and whatever that reaches.
    std::deque<RefManager*> kept;
    for (auto& [rm, w] : graph) {
        RefManager* parent = rm->hasParent() ? rm->getParentRefManager() : nullptr;
        bool outsideParent = rm->hasParent() && (!parent || !graph.count(parent));
        if (rm->externalCount != 0 || rm->internalCount > w.referencesFromWalk || rm->isRooted() ||
            rm->hasExternalParent() || outsideParent) {
            w.kept = true;
            kept.push_back(rm);
        }
    }
    while (!kept.empty()) {
        RefManager* rm = kept.front();
        kept.pop_front();
        for (RefManager* target : graph[rm].edges) {
            Walked& t = graph[target];
            if (!t.kept) {
                t.kept = true;
                kept.push_back(target);
            }
        }
    }

    // Free the groups: confirm and delete each top-level member that the
    // destruction of the others has not freed already.
    Collection collection;
    for (auto& [rm, w] : graph)
        if (!w.kept) collection.garbage.insert(rm);
    if (collection.garbage.empty()) return 0;
    {
        CollectionScope scope(&collection);
        for (RefManager* rm : order) {
            if (!collection.garbage.count(rm) || rm->hasParent()) continue;
            collection.confirming = rm;
            bool ok = rm->okToDelete(false);
            collection.confirming = nullptr;
            if (ok) rm->deleteObject();
        }
    }
    return collection.freed;
}

}  // namespace vesh
