// KaInterfaceRefManager.cpp - the counting rules that decide when a node's block is freed.
#include "kad/instances/KaInterfaceRefManager.hpp"

#include "instances/NodeUpcalls.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/instances/CycleCheckInhibitor.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/KaInterfaceCycleInfo.hpp"

namespace kad {

namespace {

using RM = KaInterfaceRefManager;

inline std::uint16_t flagsOf(std::uint16_t word) { return word & ~RM::kCounterMask; }

}  // namespace

bool KaInterfaceRefManager::hasExternalParent() { return getNode()->isThereAnExternalParent(); }

bool KaInterfaceRefManager::hasParent() { return getNode()->getUp() != nullptr; }

vesh::RefManager* KaInterfaceRefManager::getParentRefManager() {
    KaInterface* parent = getNode()->getUp();
    return parent ? parent->getRefManager() : nullptr;
}

vesh::CycleInfo* KaInterfaceRefManager::createCycleInfo(vesh::CycleInfo* parent) {
    // A walk from a root may follow cycle flags the collector set meanwhile.
    if (!parent) KaInterface::externalParentsChanged();
    return new KaInterfaceCycleInfo(getNode(), parent, false);
}

bool KaInterfaceRefManager::okToDeleteNode() {
    // vesh::RefManager::okToDelete(false) with this class's answers: nodes
    // are collector-managed handles whose parents are nodes. Every question
    // it asks is free of side effects, so they are asked cheapest first.
    if (externalCount != 0) return false;
    const bool managed = (cycleWord & kCollectorManaged) != 0;
    if (!managed) return internalCount == 0;  // okToDeleteWithRR() is false
    const bool unmarked = (cycleWord & (kCounterMask | kNoCycleDetection)) == 0;
    KaInterface* node = getNode();
    KaInterface* parent = node->getUp();
    if (internalCount == 0) {
        if (!parent) return true;
        return unmarked && parentLetsGo(parent) && !node->isThereAnExternalParent();
    }
    return unmarked && areAllRefsInACycle() && !node->isThereAnExternalParent();
}

bool KaInterfaceRefManager::parentLetsGo(KaInterface* parent) {
    // okToDeleteNode() of the parent, climbing without recursion through the
    // ancestors that defer to their own parent (managed, unreferenced,
    // unmarked). Their external-parent test is implied by the caller's.
    //
    // An ancestor that would let go is deleted when it comes to that (the
    // release that brings it there asks), and its subtree with it; while a
    // collection confirms a group, its member holds a reference. So a run of
    // deferring ancestors always ends in one that keeps its tree, and the
    // climb may stop after a bounded number of them: a release costs the
    // same at any depth.
    constexpr int kClimbLimit = 64;
    KaInterface* a = parent;
    for (int climbed = 0; climbed < kClimbLimit; ++climbed) {
        KaInterfaceRefManager* rm = a->getRefManager();
        if (rm->externalCount != 0) return false;
        if (!(rm->cycleWord & kCollectorManaged)) return rm->internalCount == 0;
        const bool unmarked = (rm->cycleWord & (kCounterMask | kNoCycleDetection)) == 0;
        KaInterface* up = a->getUp();
        if (rm->internalCount != 0)
            return unmarked && rm->areAllRefsInACycle() && !a->isThereAnExternalParent();
        if (!up) return true;
        if (!unmarked) return false;
        a = up;
    }
    return false;
}

void KaInterfaceRefManager::releaseInternalReference() noexcept {
    --internalCount;
    if (!sInhibitCycleClear) cycleWord = flagsOf(cycleWord);
    if (okToDeleteNode()) deleteObject();
}

void KaInterfaceRefManager::dropUnheld() noexcept {
    if (okToDeleteNode()) {
        deleteObject();
        return;
    }
    if ((cycleWord & kCounterMask) != 0) --cycleWord;
}

void KaInterfaceRefManager::internalToExternal() noexcept {
    --internalCount;
    if (++externalCount == 1) {
        setRootState(true);
        getNode()->externalHoldersChanged();
    }
}

void KaInterfaceRefManager::externalToInternal() noexcept {
    ++internalCount;
    if (externalCount-- == 1) {
        setRootState(false);
        getNode()->externalHoldersChanged();
    }
    if (counter() == 0) {
        if (okToDelete(false)) deleteObject();
        return;
    }
    cycleWord = static_cast<std::uint16_t>(flagsOf(cycleWord) | (counter() - 1));
}

void KaInterfaceRefManager::deleteObject() {
    KaInterface* node = getNode();
    getExternalReference();
    // Nothing refers to the node any more, so no outstanding value can be
    // handed back through it: the lock protects nothing and must not keep
    // the node (and its subtree) from being destroyed.
    node->lockCount = 0;
    // Most nodes were destroyed before their last reference went.
    if (node->getState() < KaInterface::kBeingDestroyed) {
        // Destruction completes whatever listeners throw; nobody is there to
        // be told, so the failure is dropped with a warning.
        FirstFailure failure;
        failure.run([&] { node->destroyUnconditional(internalClient()); });
    }
    if (externalCount != 1 || hostCount + internalCount != 0) {
        releaseRef();  // someone took a reference meanwhile; they free it later
        return;
    }
    node->freeBlock();
}

}  // namespace kad

namespace vesh {

// The library's implementation of the host's two deletion rules.

bool RefManager::okToDelete(bool forced) {
    using kad::KaInterfaceRefManager;
    // The parent rule climbs without recursion; a node answers for itself
    // (and its ancestors) through okToDeleteNode().
    RefManager* rm = this;
    for (bool asked = forced;; asked = false) {
        if (!asked)
            if (auto* node = dynamic_cast<KaInterfaceRefManager*>(rm))
                return node->okToDeleteNode();
        const bool managed = (rm->cycleWord & KaInterfaceRefManager::kCollectorManaged) != 0;
        if (!asked && !managed) {
            if (rm->externalCount != 0) return false;
            if (rm->internalCount == 0) return true;
            return rm->okToDeleteWithRR();
        }
        if (rm->externalCount != 0) return false;
        const bool unmarked = (rm->cycleWord & (KaInterfaceRefManager::kCounterMask |
                                                KaInterfaceRefManager::kNoCycleDetection)) == 0;
        if (rm->internalCount == 0) {
            if (!rm->hasParent()) return true;
            if (!unmarked || rm->hasExternalParent()) return false;
            rm = rm->getParentRefManager();
            if (!rm) return false;
            continue;
        }
        if (unmarked && rm->isHandle() && !rm->hasExternalParent()) return rm->areAllRefsInACycle();
        return false;
    }
}

void RefManager::releaseRef() {
    if (externalCount-- == 1) {
        setRootState(false);
        kad::KaInterface::externalParentsChanged();
    }
    if (okToDelete(false)) {
        deleteObject();
        return;
    }
    std::uint16_t count = cycleWord & kad::KaInterfaceRefManager::kCounterMask;
    if (count != 0)
        cycleWord = static_cast<std::uint16_t>(
            (cycleWord & ~kad::KaInterfaceRefManager::kCounterMask) | (count - 1));
}

}  // namespace vesh
