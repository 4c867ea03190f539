// NodeRef.hpp - owning references on nodes, and handing a new node to its parent.
//
// A NodeRef owns one internal reference on a node: the members through which
// KaD objects own nodes (an event's node, a class's node, a registry's
// packages) and the creation reference of a node being built are NodeRefs,
// so that no path, exceptional or not, forgets a release or releases twice.
#pragma once

#include <utility>

#include "kad/instances/KaInterface.hpp"

namespace kad {

/// One internal reference on a node (or nothing). Move-only.
class [[nodiscard]] NodeRef {
public:
    NodeRef() = default;
    /// Takes over a reference the caller already holds (a creation reference).
    static NodeRef adopt(KaInterface* node) noexcept { return NodeRef(node); }
    /// Takes a new internal reference on `node` (null gives an empty NodeRef).
    static NodeRef share(KaInterface* node) noexcept {
        if (node) node->getReference();
        return NodeRef(node);
    }

    ~NodeRef() { KaInterface::releaseReference(node_); }
    NodeRef(NodeRef&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    NodeRef& operator=(NodeRef&& other) noexcept {
        if (this != &other) reset(std::exchange(other.node_, nullptr));
        return *this;
    }
    NodeRef(const NodeRef&) = delete;
    NodeRef& operator=(const NodeRef&) = delete;

    KaInterface* get() const noexcept { return node_; }
    KaInterface* operator->() const noexcept { return node_; }
    explicit operator bool() const noexcept { return node_ != nullptr; }

    /// Gives the reference up to the caller, who releases it from now on.
    [[nodiscard]] KaInterface* release() noexcept { return std::exchange(node_, nullptr); }
    /// Owns `node` (a reference the caller held) instead; the old one is
    /// released after the new one is stored.
    void reset(KaInterface* node = nullptr) noexcept {
        KaInterface* old = std::exchange(node_, node);
        KaInterface::releaseReference(old);
    }

private:
    explicit NodeRef(KaInterface* node) noexcept : node_(node) {}
    KaInterface* node_ = nullptr;
};

/// Puts a new node below `parent` as its last child and gives up the creation
/// reference `child` owns: on success the parent's children keep the node; when
/// the insertion or one of its listeners throws, the reference is released all
/// the same (a node that never reached the parent is freed) and the failure
/// propagates. A null parent only releases.
inline void handToParent(NodeRef child, KaInterface* parent) {
    if (parent && child) child->addBelow(parent);
}

}  // namespace kad
