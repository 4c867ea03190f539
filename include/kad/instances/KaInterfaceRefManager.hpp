// KaInterfaceRefManager.hpp - the two reference counts that decide a node's life.
//
// One reference manager sits in every node's own block, right behind the
// node. Internal references are held by the library's structures, external
// ones by the host and by temporary holds. A node's block is freed once
// nothing refers to it and no parent owns it (or, with a host collector, once
// only a cycle refers to it). Releasing a reference can therefore destroy the
// node, which sends events and so runs listeners.
#pragma once

#include <cstdint>

#include "kad/Export.hpp"
#include "kad/host/ClassObjectSystem.hpp"

namespace kad {

class KaInterface;

class KAD_API KaInterfaceRefManager final : public vesh::RefManager {
public:
    // The cycle word: a 12-bit counter and four flags.
    static constexpr std::uint16_t kCounterMask = 0x0fff;  // cycle-check counter, saturates
    static constexpr std::uint16_t kNoCycleDetection = 0x1000;
    static constexpr std::uint16_t kCollectorExternal =
        0x2000;  // external count is not a parent root
    static constexpr std::uint16_t kCollectorManaged = 0x8000;  // set at creation

    KaInterfaceRefManager() { cycleWord = kCollectorManaged; }

    /// The node this manager belongs to.
    KaInterface* getNode() const;

    void setRootState(bool) override {}
    bool okToDeleteWithRR() override { return false; }
    bool isRooted() override { return false; }
    bool hasExternalParent() override;
    bool hasParent() override;
    vesh::RefManager* getParentRefManager() override;
    /// Destroys the node (with the internal client) and frees its block
    /// unless someone took a reference meanwhile. Whatever listeners throw
    /// during that destruction is dropped with the warning
    /// "KAD:core:FailureDropped": the release that got here cannot report it.
    void deleteObject() override;
    /// A new KaInterfaceCycleInfo for the node, which the collector owns.
    vesh::CycleInfo* createCycleInfo(vesh::CycleInfo* parent) override;
    bool isHandle() const override { return true; }
    bool doesRefHaveUnmarkedParentRoot() override { return (cycleWord & kCollectorManaged) == 0; }
    void markRRForSecondPass() override {}
    void unmarkRR() override {}
    bool isDestroyed() const override { return false; }

    /// The library's own external references (holds, handles). Inline: they
    /// sit on every hot path. They follow the base rules exactly, with the
    /// node's answers to the virtual questions filled in.
    inline void getExternalReference() noexcept;
    /// Drops one external reference; may destroy and free the node.
    inline void releaseExternalReference() noexcept;
    /// okToDelete(false) for a node, without virtual calls.
    bool okToDeleteNode();
    /// Drops one internal reference; may destroy and free the node.
    void releaseInternalReference() noexcept;
    void internalToExternal() noexcept;
    void externalToInternal() noexcept;

    std::uint16_t counter() const { return cycleWord & kCounterMask; }

private:
    /// okToDeleteNode() of `parent`, for a child that defers to it.
    static bool parentLetsGo(KaInterface* parent);
    /// The end of releaseExternalReference() for a node nothing else holds:
    /// kept out of line so that holds on hot paths need no saved registers.
    void dropUnheld() noexcept;
};

}  // namespace kad
