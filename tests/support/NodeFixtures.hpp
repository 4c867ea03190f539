// NodeFixtures.hpp - small helpers for tests that build trees of nodes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "instances/NodeUpcalls.hpp"
#include "kad/events/KaChildEvent.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/events/KaParentEvent.hpp"
#include "kad/instances/KaInterface.hpp"
#include "support/ScopedTable.hpp"

namespace kad::test {

/// A new node whose object is its name; the caller holds the creation reference.
inline KaInterface* newNode(const char* name = "") {
    return new KaInterface(const_cast<char*>(name), nullptr, nullptr, kSubTypeLibrary);
}

/// A new named node (as newNode) that is already active.
inline KaInterface* activeNode(const char* name) {
    KaInterface* n = newNode(name);
    n->setState(KaInterface::kActive);
    return n;
}

/// A node whose object is its name, holding the creation reference until the
/// owner goes (or release() hands it to the tree).
class OwnedNode {
public:
    explicit OwnedNode(const char* name = "") : node_(newNode(name)) {}
    ~OwnedNode() { KaInterface::releaseReference(node_); }
    OwnedNode(const OwnedNode&) = delete;
    OwnedNode& operator=(const OwnedNode&) = delete;

    KaInterface* get() const { return node_; }
    KaInterface* operator->() const { return node_; }
    operator KaInterface*() const { return node_; }
    /// Drops the creation reference: the node lives as long as its tree.
    KaInterface* release() {
        KaInterface* n = node_;
        node_ = nullptr;
        KaInterface::releaseReference(n);
        return n;
    }

private:
    KaInterface* node_;
};

inline const char* nameOf(KaInterface* n) {
    return n && n->getObject() ? static_cast<const char*>(n->getObject()) : "-";
}

/// A listener that runs a callback, by default logging "<tag>:<event type>".
class RecordingListener final : public KaListener {
public:
    explicit RecordingListener(std::vector<std::string>* log, std::string tag = "",
                               std::int16_t allowance = 0)
        : log_(log),
          tag_(std::move(tag)) {
        recursionAllowance = allowance;
    }
    bool handleEvent(KaEvent* event) override {
        ++calls;
        if (log_) log_->push_back(tag_ + (event && event->getType() ? event->getType() : ""));
        return onEvent ? onEvent(event) : true;
    }

    std::function<bool(KaEvent*)> onEvent;
    int calls = 0;

private:
    std::vector<std::string>* log_;
    std::string tag_;
};

/// Installs entries in the upcall table for the scope of a test.
using ScopedUpcalls = ScopedTable<NodeUpcalls, nodeUpcalls>;

}  // namespace kad::test
