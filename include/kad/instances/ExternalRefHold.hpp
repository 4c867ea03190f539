// ExternalRefHold.hpp - scoped references on nodes.
//
// Code that runs listeners holds the nodes it still uses afterwards, because
// a listener may release them; iterators hold the node they returned last,
// the node they return next and the nodes that bound their walk, so that the
// caller may detach or destroy the returned node. The holds release on every
// way out, also when a listener's exception passes. Null nodes are allowed
// and ignored.
#pragma once

#include "kad/instances/KaInterface.hpp"

namespace kad {

/// An external reference for as long as the hold lives (or until reset).
class ExternalRefHold {
public:
    ExternalRefHold() = default;
    explicit ExternalRefHold(KaInterface* node) noexcept : node_(node) {
        if (node_) node_->getExternalReference();
    }
    ~ExternalRefHold() {
        if (node_) node_->releaseExternalReference();
    }
    ExternalRefHold(const ExternalRefHold&) = delete;
    ExternalRefHold& operator=(const ExternalRefHold&) = delete;

    /// Holds `node` instead; the previous node is released after the new one
    /// is taken, so resetting to the same node is safe.
    void reset(KaInterface* node = nullptr) noexcept {
        KaInterface* old = node_;
        node_ = node;
        if (node_) node_->getExternalReference();
        if (old) old->releaseExternalReference();
    }
    KaInterface* get() const { return node_; }
    /// One step of a walk: holds `successor` first, then makes this hold's
    /// node the one in `next` and `next`'s node `successor`, then drops the
    /// node this hold had. Taking before dropping keeps `successor` alive
    /// when the drop destroys nodes (the caller may have detached the
    /// dropped one).
    void advance(ExternalRefHold& next, KaInterface* successor) noexcept {
        if (successor) successor->getExternalReference();
        KaInterface* old = node_;
        node_ = next.node_;
        next.node_ = successor;
        if (old) old->releaseExternalReference();
    }
    /// Exchanges the held nodes; no count changes.
    void swap(ExternalRefHold& other) noexcept {
        KaInterface* n = node_;
        node_ = other.node_;
        other.node_ = n;
    }

private:
    KaInterface* node_ = nullptr;
};

/// An internal reference for as long as the hold lives.
class InternalRefHold {
public:
    explicit InternalRefHold(KaInterface* node) noexcept : node_(node) {
        if (node_) node_->getReference();
    }
    ~InternalRefHold() { KaInterface::releaseReference(node_); }
    InternalRefHold(const InternalRefHold&) = delete;
    InternalRefHold& operator=(const InternalRefHold&) = delete;
    KaInterface* get() const { return node_; }

private:
    KaInterface* node_;
};

}  // namespace kad
