// KaInterfaceDestruction.cpp - nodes: destruction of a node, its subtree and its internals.
//
// Destruction runs listeners at every step ("ObjectBeingDestroyed", the
// class's instance event, "ObjectChildRemoved"), and they may throw anything
// or destroy anything. Each step therefore runs under one FirstFailure: the
// node and its whole subtree end destroyed and unlinked, and the first
// failure is rethrown once everything is done.
#include "kad/instances/KaInterface.hpp"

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
    FirstFailure failure;
    if (!isStopNode()) {
        // destroyTree() announces inner nodes before their children go.
        if (!(flags & kAnnounced)) failure.run([&] { announceDestruction(client); });
        failure.run([&] { destroyTree(); });
        if (oldState != kConstructed) failure.run([&] { notifyChildRemoved(); });
        // A delete operation that retains the node for undo keeps its internals.
        if (getState() == kRetainedByDelete)
            setState(kDestroyedButRetained);
        else
            failure.run([&] { destroyInternals(); });
        // Children a listener hung below the node while it went go too: no
        // node stays linked below a destroyed one.
        if (getFirstDown()) failure.run([&] { destroyTree(); });
    }
    failure.run([&] { disconnect(); });
    failure.rethrow();
}

void KaInterface::announceDestruction(KaDatabaseClient* client) {
    flags = static_cast<std::uint8_t>(flags | kAnnounced);
    ExternalRefHold hold(this);
    FirstFailure failure;
    if (getListenerManager()) {
        failure.run([&] {
            KaEventInfo* info = objectBeingDestroyedEvent();
            KaEvent event(this, info);
            notifyEvent(client, this, info, &event);
        });
    }
    if (cls && getState() < kDestroyed) {
        if (auto notifyClass = nodeUpcalls().notifyInstanceBeingDestroyed)
            failure.run([&] { notifyClass(cls, client, this); });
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
    // Each pass walks the descendants in pre-order and destroys the nodes
    // that have no children; the successor is fixed before a node is touched.
    // A child that refuses destruction is still disconnected, so passes end.
    // A listener that throws stops nothing: the walk goes on and the first
    // failure is thrown once every node has gone.
    KaDatabaseClient* client = internalClient();
    FirstFailure failure;
    while (KaInterface* first = getFirstDown()) {
        ExternalRefHold current;
        ExternalRefHold next(first);
        std::uint32_t movesSeen = sMoves;
        while (KaInterface* n = next.get()) {
            // A listener may have moved the successor out of this subtree:
            // then start the pass again from the first child.
            if (sMoves != movesSeen) {
                movesSeen = sMoves;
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
            } else if (!(n->flags & kAnnounced) && !n->isStopNode()) {
                // An inner node goes once its children have gone, but hears
                // that it is being destroyed before they go.
                failure.run([&] {
                    if (n->wouldBeDestroyed(client)) n->announceDestruction(client);
                });
            }
        }
    }
    failure.rethrow();
}

void KaInterface::destroyInternals() {
    if (getState() == kDestroyed) return;
    // Each step runs whatever the others throw, and none needs memory, so
    // the node is emptied completely even under listeners that throw or
    // when the allocator has nothing left.
    FirstFailure failure;
    if (!isLinked() && cls) {
        // Linked nodes share their object and never destroy it.
        if (auto destroyObject = nodeUpcalls().destroyObject)
            failure.run([&] { destroyObject(cls, this); });
    }
    setState(kDestroyed);
    failure.run([&] { unlink(); });
    object = nullptr;
    failure.run([&] { removeInstancePropertyData(); });
    failure.run([&] { removeWeakReferenceData(); });
    // Attachments are borrowed, but for the defaults manager: the node owns it.
    if (attachments && KaDefaultsManager::anyExist())
        KaDefaultsManager::discard(
            static_cast<KaDefaultsManager*>(attachments->get(KaDefaultsManager::kAttachmentKey)));
    delete attachments;
    attachments = nullptr;
    if (cls) {
        failure.run([&] { setDatabaseClass(nullptr); });
        cls = nullptr;
    }
    failure.run([&] { setListenerManager(nullptr); });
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
        up = nullptr;
    }
    // A stop node left without children goes with its reference; one that
    // still closes a ring of children keeps them.
    removeStopNodeIfEmpty();
    failure.rethrow();
}

}  // namespace kad
