// KaInterfaceTree.cpp - nodes: the tree, its navigation and its structure changes.
//
// A node's children form a ring closed by one stop node that the parent owns.
// Moves send "ObjectChildRemoved" to the old parent before anything changes;
// since its listeners may move, detach or destroy any node, the place is
// checked again before the node goes in.
#include "kad/instances/KaInterface.hpp"

#include "instances/KaInterfaceErrors.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/instances/ExternalRefHold.hpp"

namespace kad {

std::uint32_t KaInterface::sMoves = 0;
bool (*KaInterface::isUserVisibleForQvInterface)(KaInterface*) = nullptr;

// ---- Visible navigation -------------------------------------------------------------

KaInterface* KaInterface::getVisibleUp(bool visibleOnly) const {
    KaInterface* n = up;
    while (visibleOnly && n && !n->isUserVisible()) n = n->up;
    return n;
}

KaInterface* KaInterface::getVisibleDown(bool visibleOnly) const {
    // The stop node is visible and ends the walk round the ring.
    KaInterface* n = down;
    while (visibleOnly && n && !n->isStopNode() && !n->isUserVisible()) n = n->right;
    return n;
}

KaInterface* KaInterface::getFirstVisibleDown(bool visibleOnly) const {
    KaInterface* n = getFirstDown();
    while (visibleOnly && n && !n->isUserVisible()) n = n->getRight();
    return n;
}

KaInterface* KaInterface::getLastVisibleDown(bool visibleOnly) const {
    KaInterface* n = getLastDown();
    while (visibleOnly && n && !n->isUserVisible()) n = n->getLeft();
    return n;
}

KaInterface* KaInterface::getVisibleLeft(bool visibleOnly) const {
    KaInterface* n = getLeft();
    while (visibleOnly && n && !n->isUserVisible()) n = n->getLeft();
    return n;
}

KaInterface* KaInterface::getVisibleRight(bool visibleOnly) const {
    KaInterface* n = getRight();
    while (visibleOnly && n && !n->isUserVisible()) n = n->getRight();
    return n;
}

void KaInterface::setUserVisible(bool visible) {
    flags = static_cast<std::uint8_t>(visible ? flags | kUserVisible : flags & ~kUserVisible);
}

// ---- Structure changes --------------------------------------------------------------

void KaInterface::addBelow(KaInterface* parent) { addBelowParent(parent, false); }

void KaInterface::addFirstBelow(KaInterface* parent) { addBelowParent(parent, true); }

void KaInterface::addLeft(KaInterface* sibling) { insertNextTo(sibling, true); }

void KaInterface::addRight(KaInterface* sibling) { insertNextTo(sibling, false); }

bool KaInterface::wouldBeBelowItself(const KaInterface* parent) const {
    // A node without children has nothing below it but itself: the usual
    // case of a fresh node costs nothing at any depth.
    if (!getFirstDown()) return parent == this;
    for (const KaInterface* n = parent; n; n = n->up)
        if (n == this) return true;
    return false;
}

void KaInterface::checkInsertionPlace(KaInterface* parent, KaInterface* sibling,
                                      bool treeMayHaveChanged) const {
    if (sibling && sibling->isDestroyed()) throw new InvalidHandleObjectException;
    if (!parent) throw classError("ConnectRequireParent");
    if (parent->isDestroyed()) throw new InvalidHandleObjectException;
    if (treeMayHaveChanged && wouldBeBelowItself(parent)) throw classError("ConnectToDescendant");
}

void KaInterface::ensureStopNode() {
    if (down) return;
    // The node keeps the stop node's creation reference.
    auto* stop = new KaInterface(kStopNode, kSubTypeLibrary);
    stop->left = stop->right = stop;
    stop->up = this;
    down = stop;
}

void KaInterface::addBelowParent(KaInterface* parent, bool first) {
    if (!parent) {
        detach();
        return;
    }
    checkInsertionPlace(parent, nullptr, true);
    ExternalRefHold holdThis(this);
    ExternalRefHold holdParent(parent);
    parent->ensureStopNode();  // before any listener runs: out of memory changes nothing
    // However the move ends, the parent keeps no stop node without children.
    struct DropEmptyStopNode {
        KaInterface* parent;
        ~DropEmptyStopNode() { parent->removeStopNodeIfEmpty(); }
    } dropEmptyStopNode{parent};
    // The last child sits left of the stop node, the first one right of it.
    moveNextTo(parent, nullptr, !first);
}

void KaInterface::insertNextTo(KaInterface* sibling, bool before) {
    if (!sibling) throw classError(before ? "ConnectLeftEmpty" : "ConnectRightEmpty");
    if (sibling == this) return;  // already where it is asked to go
    checkInsertionPlace(sibling->up, sibling, true);
    moveNextTo(sibling->up, sibling, before);
}

void KaInterface::moveNextTo(KaInterface* parent, KaInterface* sibling, bool before) {
    KaInterface* oldParent = up;
    ExternalRefHold holdThis(this);
    ExternalRefHold holdSibling(sibling);
    ExternalRefHold holdOldParent(oldParent);
    const std::uint32_t movesBefore = sMoves;
    if (parent != oldParent) notifyChildRemoved();  // nothing has changed if it throws

    // The listeners of the removal may have moved, detached or destroyed any
    // node: this one, the sibling, the new parent. Take the node out of
    // wherever it is now, then insert it only where that is still sound.
    if (sibling) parent = sibling->up;
    ExternalRefHold holdParent(sibling ? parent : nullptr);
    KaInterface* current = up;
    ExternalRefHold holdCurrent(current != oldParent ? current : nullptr);
    // Only a move can have put the new parent below this node.
    const bool moved = sMoves != movesBefore;
    ++sMoves;
    disconnectFromSiblings();
    FirstFailure refusal;
    if (!isDestroyed()) {
        refusal.run([&] {
            checkInsertionPlace(parent, sibling, moved);
            parent->ensureStopNode();  // a listener may have emptied and dropped it
        });
    }
    if (isDestroyed() || refusal.failed()) {
        // Not inserted. A node whose destruction is under way keeps its up
        // until that destruction disconnects it; any other ends detached.
        if (current) current->removeStopNodeIfEmpty();
        if (!isDestroyed()) {
            setParentLink(nullptr);
            refusal.run([&] { notifyChildAddedAndParentChanged(current); });
        }
        refusal.rethrow();
        return;
    }
    KaInterface* at = sibling ? sibling : parent->down;
    if (before) {
        right = at;
        left = at->left;
        if (left) left->right = this;
        at->left = this;
    } else {
        left = at;
        right = at->right;
        if (right) right->left = this;
        at->right = this;
    }
    if (current && current != parent) current->removeStopNodeIfEmpty();
    setParentLink(parent);
    notifyChildAddedAndParentChanged(current);
}

void KaInterface::detach() {
    KaInterface* parent = up;
    ExternalRefHold holdThis(this);
    ExternalRefHold holdParent(parent);
    if (parent) notifyChildRemoved();  // nothing has changed if it throws
    KaInterface* current = up;         // a listener may have moved the node
    ExternalRefHold holdCurrent(current != parent ? current : nullptr);
    ++sMoves;
    disconnectFromSiblings();
    if (current) current->removeStopNodeIfEmpty();
    if (!isDestroyed()) setParentLink(nullptr);  // a node whose destruction is done keeps its up
    notifyChildAddedAndParentChanged(current);
}

void KaInterface::disconnectFromSiblings() {
    // Nothing here runs listeners or releases references, so nothing needs holding.
    if (left && left->right == this) left->right = right;
    if (right && right->left == this) right->left = left;
    left = right = nullptr;
}

void KaInterface::removeStopNode() {
    KaInterface* stop = down;
    if (!stop) return;
    stop->left = stop->right = nullptr;
    stop->setParentLink(nullptr);
    down = nullptr;
    // A stop node has no class, listeners, attachments or children: when the
    // node's reference is its only one, nothing would run at its death, and
    // its block goes at once.
    KaInterfaceRefManager* rm = stop->getRefManager();
    if (rm->internalCount == 1 && rm->externalCount == 0 && rm->hostCount == 0 &&
        !stop->getListenerManager()) {
        stop->freeBlock();
        return;
    }
    releaseReference(stop);
}

void KaInterface::removeStopNodeIfEmpty() {
    if (down && down->right == down) removeStopNode();
}

}  // namespace kad
