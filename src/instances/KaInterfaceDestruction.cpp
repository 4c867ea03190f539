// KaInterfaceDestruction.cpp - nodes: destruction of a node, its subtree and its internals.
//
// Destruction runs listeners at every step ("ObjectBeingDestroyed", the
// class's instance event, "ObjectChildRemoved"), and they may throw anything
// or destroy anything. Each step therefore runs under one FirstFailure: the
// node and its whole subtree end destroyed and unlinked, and the first
// failure is rethrown once everything is done.
#include "kad/instances/KaInterface.hpp"

#include <deque>
#include <new>
#include <vector>

#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaDefaultsManager.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/instances/ExternalRefHold.hpp"

namespace kad {

void (*KaInterface::destroyTreeForQvInterface)(KaInterface*) = nullptr;

// ---- Destruction -----------------------------------------------------------------------

bool KaInterface::wouldBeDestroyed(KaDatabaseClient* client) {
    if (getState() > kActive || isLocked()) return false;
    if (cls) {
        auto isOkToDestroy = nodeUpcalls().isOkToDestroy;
        if (isOkToDestroy && !isOkToDestroy(cls, client, this)) return false;
    }
    return true;
}

void KaInterface::destroy(KaDatabaseClient* client) {
    ExternalRefHold hold(this);
    if (wouldBeDestroyed(client)) destroyUnconditional(client);
}

void KaInterface::destroyUnconditional(KaDatabaseClient* client) {
    if (getState() >= kBeingDestroyed || isLocked()) return;
    const int oldState = getState();
    setState(kBeingDestroyed);
    // A delete operation that captured the node before its destruction
    // reached it (an inner node of a destroyed subtree) keeps it for undo.
    if (auto retain = nodeUpcalls().retainOnDestruction; retain && retain(this))
        setState(kRetainedByDelete);
    ExternalRefHold hold(this);
    // Every step runs whatever the listeners of the earlier ones throw, so a
    // node never stays half destroyed; the first failure is thrown at the end.
    // The steps that have nothing to do (no children, no parent) are not
    // entered: a leaf nobody listens to goes through tests alone.
    FirstFailure failure;
    if (!isStopNode()) {
        // destroyTree() announces inner nodes before their children go.
        if (!(flags & kAnnounced)) failure.run([&] { announceDestruction(client); });
        if (down || subtype == kSubTypeHost) failure.run([&] { destroyTree(); });
        if (oldState != kConstructed && up) failure.run([&] { notifyChildRemoved(); });
        // A delete operation that retains the node for undo keeps its internals.
        if (getState() == kRetainedByDelete)
            setState(kDestroyedButRetained);
        else
            failure.run([&] { destroyInternals(); });
        // Children a listener hung below the node while it went go too: no
        // node stays linked below a destroyed one.
        if (getFirstDown()) failure.run([&] { destroyTree(); });
    } else if (sideFlags & kHasAttachments) {
        // A stop node keeps no internals, but a weak reference to it must read
        // null once it goes, as for any node.
        failure.run([&] { removeWeakReferenceData(); });
    }
    // Without a parent or a stop node, disconnecting changes nothing.
    if (up || down) failure.run([&] { disconnect(); });
    failure.rethrow();
}

void KaInterface::announceDestruction(KaDatabaseClient* client) {
    // Both callers hold the node for as long as its listeners run.
    flags = static_cast<std::uint8_t>(flags | kAnnounced);
    if (!getListenerManager()) {
        // Nobody listens to the node: the class's step is the only one, and
        // its failure reaches the caller as it was thrown.
        if (cls && getState() < kDestroyed) {
            if (auto notify = nodeUpcalls().notifyInstanceBeingDestroyed) notify(cls, client, this);
        }
        return;
    }
    FirstFailure failure;
    failure.run([&] {
        KaEventInfo* info = objectBeingDestroyedEvent();
        KaEvent event(this, info);
        notifyEvent(client, this, info, &event);
    });
    // A listener may have destroyed the node or taken its class.
    if (cls && getState() < kDestroyed) {
        if (auto notify = nodeUpcalls().notifyInstanceBeingDestroyed)
            failure.run([&] { notify(cls, client, this); });
    }
    failure.rethrow();
}

bool KaInterface::isAncestorOf(const KaInterface* node) const {
    for (const KaInterface* n = node ? node->up : nullptr; n; n = n->up)
        if (n == this) return true;
    return false;
}

void KaInterface::destroyTree() {
    if (subtype == kSubTypeHost && destroyTreeForQvInterface) {
        destroyTreeForQvInterface(this);
        return;
    }
    // Passes walk the descendants in pre-order and destroy the nodes that
    // have no children; the successor is fixed before a node is touched. The
    // first pass announces the inner nodes and destroys the leaves; each
    // later pass would destroy the nodes its predecessor left childless.
    // Instead of walking again, the first pass records the inner nodes with
    // their parents, and they go by height (the nodes of one height in
    // pre-order), which is the order those passes follow, in one step per
    // node at any depth. A child that refuses destruction is still
    // disconnected, so passes end. A listener that throws stops nothing: the
    // walk goes on and the first failure is thrown once every node has gone.
    // A listener that moves nodes (or no memory for the record) sends the
    // rest back to plain passes.
    if (!getFirstDown()) return;  // the common case: nothing below, nothing to set up
    KaDatabaseClient* client = internalClient();
    FirstFailure failure;

    struct InnerNodes {
        std::deque<ExternalRefHold> holds;  // in pre-order
        std::vector<int> parents;           // index of the recorded parent, or -1 below this node
        std::vector<int> path;              // recorded ancestors of the last recorded node
        bool valid = true;
    } inner;

    auto record = [&inner, this](KaInterface* n) {
        if (!inner.valid) return;
        try {
            while (!inner.path.empty() && inner.holds[inner.path.back()].get() != n->up)
                inner.path.pop_back();
            int parent = inner.path.empty() ? -1 : inner.path.back();
            if (parent < 0 && n->up != this) {
                inner.valid = false;  // not where the walk expects it
                return;
            }
            inner.parents.push_back(parent);
            inner.holds.emplace_back(n);
            inner.path.push_back(static_cast<int>(inner.holds.size()) - 1);
        } catch (const std::bad_alloc&) {
            inner.valid = false;
        }
    };

    auto pass = [&](bool recording) {
        ExternalRefHold current;
        ExternalRefHold next(getFirstDown());
        std::uint32_t movesSeen = sMoves;
        while (KaInterface* n = next.get()) {
            // A listener may have moved the successor out of this subtree:
            // then start the pass again from the first child.
            if (sMoves != movesSeen) {
                movesSeen = sMoves;
                inner.valid = false;
                if (!isAncestorOf(n)) break;
            }
            current.reset(n);
            KaInterface* successor = n->getFirstDown();
            for (KaInterface* c = n; !successor;) {
                successor = c->getRight();
                if (successor) break;
                c = c->up;
                if (!c || c == this) break;
            }
            next.reset(successor);
            if (!n->getFirstDown()) {
                failure.run([&] { n->destroy(client); });
                failure.run([&] { n->disconnect(); });
            } else {
                if (recording) record(n);
                if (!(n->flags & kAnnounced) && !n->isStopNode()) {
                    // An inner node goes once its children have gone, but hears
                    // that it is being destroyed before they go.
                    failure.run([&] {
                        if (n->wouldBeDestroyed(client)) n->announceDestruction(client);
                    });
                }
            }
        }
    };

    pass(true);
    if (inner.valid && !inner.holds.empty()) {
        try {
            const int count = static_cast<int>(inner.holds.size());
            std::vector<int> height(static_cast<std::size_t>(count), 0);
            int tallest = 0;
            for (int i = count; i-- > 0;) {
                int p = inner.parents[static_cast<std::size_t>(i)];
                if (p >= 0 && height[p] < height[i] + 1) height[p] = height[i] + 1;
                if (height[i] > tallest) tallest = height[i];
            }
            // Counting sort by height, pre-order within one height.
            std::vector<int> start(static_cast<std::size_t>(tallest) + 2, 0);
            for (int h : height) ++start[static_cast<std::size_t>(h) + 1];
            for (std::size_t h = 1; h < start.size(); ++h) start[h] += start[h - 1];
            std::vector<int> order(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) order[start[height[i]]++] = i;
            inner.path = {};
            const std::uint32_t movesSeen = sMoves;
            for (int i : order) {
                ExternalRefHold& hold = inner.holds[static_cast<std::size_t>(i)];
                KaInterface* n = hold.get();
                // Moved by a listener: the plain passes below take over.
                if (sMoves != movesSeen) break;
                if (n->up && !n->getFirstDown()) {
                    failure.run([&] { n->destroy(client); });
                    failure.run([&] { n->disconnect(); });
                }
                hold.reset();
            }
        } catch (const std::bad_alloc&) {
            // No memory for the order: the plain passes finish the work.
        }
        inner.holds.clear();
    }
    while (getFirstDown()) pass(false);
    failure.rethrow();
}

void KaInterface::destroyInternals() {
    if (getState() == kDestroyed) return;
    // Each step runs whatever the others throw, and none needs memory, so
    // the node is emptied completely even under listeners that throw or
    // when the allocator has nothing left.
    FirstFailure failure;
    const NodeUpcalls& u = nodeUpcalls();
    if (!isLinked() && cls) {
        // Linked nodes share their object and never destroy it.
        if (auto destroyObject = u.destroyObject) failure.run([&] { destroyObject(cls, this); });
    }
    setState(kDestroyed);
    // The class hears of every instance leaving its link ring, linked or not.
    if (cls) {
        if (auto unlinkInstance = u.unlinkInstance) failure.run([&] { unlinkInstance(cls, this); });
    }
    if (isLinked()) failure.run([&] { leaveLinkRing(); });
    object = nullptr;
    // Instance properties, weak references and the defaults manager all live
    // in the attachment table: most nodes have none and skip this part.
    if (sideFlags & kHasAttachments) {
        failure.run([&] { removeInstancePropertyData(); });
        failure.run([&] { removeWeakReferenceData(); });
        // Attachments are borrowed, but for the defaults manager: the node owns it.
        if (Hashtable* table = attachmentTable(); table && KaDefaultsManager::anyExist())
            KaDefaultsManager::discard(
                static_cast<KaDefaultsManager*>(table->get(KaDefaultsManager::kAttachmentKey)));
        dropAttachmentTable();
    }
    if (cls) {
        failure.run([&] { setDatabaseClass(nullptr); });
        cls = nullptr;
    }
    if (getListenerManager()) failure.run([&] { setListenerManager(nullptr); });
    failure.rethrow();
}

void KaInterface::disconnect() {
    ExternalRefHold holdThis(this);
    FirstFailure failure;
    if (getState() < kBeingDestroyed) ++sMoves;  // not destruction's own
    if (KaInterface* parent = up) {
        ExternalRefHold holdParent(parent);
        ExternalRefHold holdStop(down);
        // The node leaves its parent even when a listener of the removal throws.
        failure.run([&] { notifyChildRemoved(); });
        KaInterface* current = up;  // a listener may have moved the node
        ExternalRefHold holdCurrent(current != parent ? current : nullptr);
        disconnectFromSiblings();
        if (current) {
            if (current->down == this)
                current->down = nullptr;  // this is the parent's stop node
            else
                current->removeStopNodeIfEmpty();
        }
        setParentLink(nullptr);
    }
    // A stop node left without children goes with its reference; one that
    // still closes a ring of children keeps them.
    removeStopNodeIfEmpty();
    failure.rethrow();
}

}  // namespace kad
