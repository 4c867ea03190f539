// WalkHold.hpp - the external reference a walk keeps on the nodes it passes.
//
// An iterator holds the node it returned last, the node it returns next and
// the nodes that bound its walk, so that the caller may detach or destroy
// the returned node. Each step takes one hold and drops one, in an order
// that keeps the next node alive.
#pragma once

#include "kad/instances/KaInterface.hpp"

namespace kad {

class WalkHold {
public:
    WalkHold() = default;
    explicit WalkHold(KaInterface* node) noexcept : node_(node) {
        if (node_) node_->getExternalReference();
    }
    ~WalkHold() {
        if (node_) node_->releaseExternalReference();
    }
    WalkHold(const WalkHold&) = delete;
    WalkHold& operator=(const WalkHold&) = delete;

    KaInterface* get() const { return node_; }

    /// One step: holds `successor` first, then makes this hold's node the
    /// one in `next` and `next`'s node `successor`, then drops the node this
    /// hold had. Taking before dropping keeps `successor` alive when the
    /// drop destroys nodes (the caller may have detached the dropped one).
    void advance(WalkHold& next, KaInterface* successor) noexcept {
        if (successor) successor->getExternalReference();
        KaInterface* old = node_;
        node_ = next.node_;
        next.node_ = successor;
        if (old) old->releaseExternalReference();
    }

private:
    KaInterface* node_ = nullptr;
};

}  // namespace kad
