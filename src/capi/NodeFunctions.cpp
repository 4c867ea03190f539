// NodeFunctions.cpp - the C functions over nodes: references, state, attachments, the tree.
#include "capi/CApiSupport.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/kad.h"
#include "kad/traversal/KaDepthFirstIterator.hpp"

using kad::kadCheck;
using kad::capi::checkLiveInstance;

namespace {

/// A key a C caller may use: handed out already, and not one of the library's own.
bool checkAttachmentKey(int key, const char* function) {
    return kadCheck(key >= 1 && key <= KaInterface::sNextUniqueAttachmentKey, function,
                    "key from kaiGetNextUniqueAttachmentKey") &&
           kadCheck(!KaInterface::isReservedAttachmentKey(key), function,
                    "key is not reserved by the library");
}

/// A node another may be placed next to: not null, not destroyed.
bool checkSibling(KaInterface* sibling, const char* function) {
    return kadCheck(sibling != nullptr, function, "sibling != NULL") &&
           kadCheck(!sibling->isDestroyed(), function, "!kaiIsDestroyed(sibling)");
}

KaInterface* leftmostSibling(KaInterface* node) {
    while (KaInterface* left = node->getLeft()) node = left;
    return node;
}

/// The sibling walk: each node is held while the visit runs and given up
/// once its successor is known (a visit may have destroyed it).
template <typename Visit>
void walkSiblings(KaInterface* node, bool backward, Visit visit) {
    for (KaInterface* current = node; current;) {
        kad::InternalRefHold hold(current);
        visit(current);
        current = backward ? current->getLeft() : current->getRight();
    }
}

}  // namespace

extern "C" {

// ---- Nodes ----------------------------------------------------------------------------------

KAD_C_API KaClass* kaiGetDatabaseClass(KaInterface* node) {
    return node ? node->getDatabaseClass() : nullptr;
}

KAD_C_API void* kaiGetObject(KaInterface* node) { return node ? node->getObject() : nullptr; }

KAD_C_API KaInterface* kaiGetReference(KaInterface* node) {
    return node ? node->getReference() : nullptr;
}

KAD_C_API void kaiReleaseReference(KaInterface* node) { KaInterface::releaseReference(node); }

KAD_C_API void kaiDestroy(KaInterface* node) {
    if (!node) return;
    // The caller's reference goes on every way out, also when a listener throws.
    kad::NodeRef callersReference = kad::NodeRef::adopt(node);
    // A stop node goes only with its parent: alone it would orphan the children.
    if (!kadCheck(!node->isStopNode(), "kaiDestroy", "node is not a stop node")) return;
    node->destroy(kad::KaDatabaseClient::getInternalClient());
}

KAD_C_API bool kaiIsDestroyed(KaInterface* node) {
    return kadCheck(node != nullptr, "kaiIsDestroyed", "node != NULL") && node->isDestroyed();
}

KAD_C_API void kaiActivate(KaInterface* node) {
    if (!node) return;
    // Only a constructed or active node may be made active: reviving a node
    // during or after its destruction would let it be destroyed twice.
    if (!kadCheck(node->getState() <= KaInterface::kActive, "kaiActivate",
                  "node is neither being destroyed nor destroyed"))
        return;
    const bool first = node->getState() == KaInterface::kConstructed;
    node->setState(KaInterface::kActive);
    if (first && node->getUp()) {
        kad::ExternalRefHold hold(node);
        node->notifyChildAddedAndParentChanged(nullptr);
    }
}

KAD_C_API void kaiSetAttachment(KaInterface* node, int key, void* value) {
    // A stop node goes as soon as its ring empties, without the teardown that
    // frees an instance's attachment table: it stores nothing.
    if (!kadCheck(node != nullptr, "kaiSetAttachment", "node != NULL") ||
        !kadCheck(!node->isDestroyed(), "kaiSetAttachment", "!kaiIsDestroyed(node)") ||
        !kadCheck(!node->isStopNode(), "kaiSetAttachment", "node is not a stop node") ||
        !checkAttachmentKey(key, "kaiSetAttachment"))
        return;
    node->setAttachment(key, value);
}

KAD_C_API void* kaiGetAttachment(KaInterface* node, int key) {
    if (!kadCheck(node != nullptr, "kaiGetAttachment", "node != NULL") ||
        !checkAttachmentKey(key, "kaiGetAttachment"))
        return nullptr;
    return node->getAttachment(key);
}

// ---- Tree and siblings ---------------------------------------------------------------------

KAD_C_API KaInterface* kaiGetParent(KaInterface* node) {
    // A destroyed node keeps its parent link for the library's own use; the
    // parent is not held and may be gone, so callers are not shown it.
    return node && !node->isDestroyed() ? node->getUp() : nullptr;
}

KAD_C_API void kaiSetParent(KaInterface* node, KaInterface* parent) {
    if (!node) return;
    if (!checkLiveInstance(node, "kaiSetParent")) return;
    if (parent && (!kadCheck(!parent->isDestroyed(), "kaiSetParent", "!kaiIsDestroyed(parent)") ||
                   !kadCheck(!parent->isStopNode(), "kaiSetParent", "parent is not a stop node")))
        return;
    node->addFirstBelow(parent);
}

KAD_C_API KaInterface* kaiGetChildren(KaInterface* node) {
    return node ? node->getDown() : nullptr;
}

KAD_C_API KaInterface* kaiGetNextSibling(KaInterface* node) {
    return node ? node->getRight() : nullptr;
}

KAD_C_API KaInterface* kaiGetPreviousSibling(KaInterface* node) {
    return node ? node->getLeft() : nullptr;
}

KAD_C_API void kaiInsertAfterSibling(KaInterface* node, KaInterface* sibling) {
    if (!checkLiveInstance(node, "kaiInsertAfterSibling") ||
        !checkSibling(sibling, "kaiInsertAfterSibling"))
        return;
    node->addRight(sibling);
}

KAD_C_API void kaiInsertBeforeSibling(KaInterface* node, KaInterface* sibling) {
    if (!checkLiveInstance(node, "kaiInsertBeforeSibling") ||
        !checkSibling(sibling, "kaiInsertBeforeSibling"))
        return;
    node->addLeft(sibling);
}

KAD_C_API void kaiAddSibling(KaInterface* node, KaInterface* sibling) {
    if (!checkLiveInstance(node, "kaiAddSibling") || !checkSibling(sibling, "kaiAddSibling"))
        return;
    node->addLeft(leftmostSibling(sibling));
}

KAD_C_API void kaiRemoveSibling(KaInterface* node) {
    if (!node) return;
    if (!kadCheck(!node->isStopNode(), "kaiRemoveSibling", "node is not a stop node")) return;
    node->disconnectFromSiblings();
}

KAD_C_API void kaiMoveInFrontOfSiblings(KaInterface* node) {
    if (!node) return;
    if (!checkLiveInstance(node, "kaiMoveInFrontOfSiblings")) return;
    KaInterface* first = leftmostSibling(node);
    if (first == node) return;
    node->disconnectFromSiblings();
    node->addLeft(first);
}

KAD_C_API bool kaiIsElementInSiblings(KaInterface* node, KaInterface* sibling) {
    if (!kadCheck(node != nullptr, "kaiIsElementInSiblings", "node != NULL") || !sibling)
        return false;
    if (node == sibling) return true;
    for (KaInterface* n = sibling->getRight(); n; n = n->getRight())
        if (n == node) return true;
    for (KaInterface* n = sibling->getLeft(); n; n = n->getLeft())
        if (n == node) return true;
    return false;
}

KAD_C_API int kaiGetNumberOfSiblings(KaInterface* node) {
    if (!node) return 0;
    // From a stop node getRight() walks its children; from any other node the
    // walk counts the node itself as well.
    int count = node->isStopNode() ? 0 : 1;
    for (KaInterface* n = node->getRight(); n; n = n->getRight()) ++count;
    if (!node->isStopNode())
        for (KaInterface* n = node->getLeft(); n; n = n->getLeft()) ++count;
    return count;
}

KAD_C_API void kaiToEachSibling(KaInterface* node, KaiSiblingCallback callback, void* a, void* b) {
    if (!node || !kadCheck(callback != nullptr, "kaiToEachSibling", "callback != NULL")) return;
    walkSiblings(node, false, [&](KaInterface* n) {
        if (!n->isDestroyed()) callback(n, a, b);
    });
}

KAD_C_API void kaiToEachSiblingBackward(KaInterface* node, KaiSiblingCallback callback, void* a,
                                        void* b) {
    if (!node || !kadCheck(callback != nullptr, "kaiToEachSiblingBackward", "callback != NULL"))
        return;
    walkSiblings(node, true, [&](KaInterface* n) {
        if (!n->isDestroyed()) callback(n, a, b);
    });
}

KAD_C_API void kaiToEachSiblingObject(KaInterface* node, KaiSiblingObjectCallback callback, void* a,
                                      void* b) {
    if (!node || !kadCheck(callback != nullptr, "kaiToEachSiblingObject", "callback != NULL"))
        return;
    walkSiblings(node, false, [&](KaInterface* n) {
        if (void* object = n->getObject()) callback(object, a, b);
    });
}

KAD_C_API void kaiToEachSiblingObjectBackward(KaInterface* node, KaiSiblingObjectCallback callback,
                                              void* a, void* b) {
    if (!node ||
        !kadCheck(callback != nullptr, "kaiToEachSiblingObjectBackward", "callback != NULL"))
        return;
    walkSiblings(node, true, [&](KaInterface* n) {
        if (void* object = n->getObject()) callback(object, a, b);
    });
}

KAD_C_API void kaiExecuteDepthFirst(KaInterface* node, KaiDepthFirstCallback callback, void* data) {
    if (!node || !kadCheck(callback != nullptr, "kaiExecuteDepthFirst", "callback != NULL")) return;
    kad::KaDepthFirstIterator walk(node, false);
    while (walk.hasMoreElements()) {
        auto* visited = static_cast<KaInterface*>(walk.nextElement());
        if (void* object = visited->getObject()) callback(object, data);
    }
}

}  // extern "C"
