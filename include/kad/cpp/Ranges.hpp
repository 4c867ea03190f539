// Ranges.hpp - range-for over a node's children, its subtree and its ancestors.
//
// The iterators hold the node they stand on and the one they would move to
// if that node went away, each with an external reference. So the loop body
// may destroy the element just returned (and its subtree): the walk goes on
// with the next node that is still there. Nodes added during the walk are
// reached when they come after the current position.
#pragma once

#include <cstddef>
#include <iterator>

#include "kad/cpp/Object.hpp"
#include "kad/instances/ExternalRefHold.hpp"

namespace kad {

namespace cpp_detail {

/// The next node after `n` in pre-order within the subtree of `root`,
/// skipping n's own subtree when `skipChildren`; `depth` follows the move.
inline KaInterface* preorderNext(KaInterface* n, KaInterface* root, bool skipChildren, int& depth) {
    if (!skipChildren) {
        if (KaInterface* c = n->getFirstDown()) {
            ++depth;
            return c;
        }
    }
    for (KaInterface* at = n; at && at != root; at = at->getUp(), --depth)
        if (KaInterface* r = at->getRight()) return r;
    return nullptr;
}

inline bool usable(KaInterface* n) { return n && !n->isDestroyed(); }

}  // namespace cpp_detail

class ChildRange {
public:
    class iterator {
    public:
        using value_type = Object;
        using difference_type = std::ptrdiff_t;
        iterator(KaInterface* parent, KaInterface* first, KaDatabaseClient* client)
            : parent_(parent),
              client_(client) {
            moveTo(first);
        }
        iterator(const iterator&) = delete;  // returned from begin() without a copy
        Object operator*() const { return Object(cur_.get(), client_); }
        iterator& operator++() {
            KaInterface* cur = cur_.get();
            // Still a child here: its right sibling now. Gone or moved: the one remembered.
            moveTo(cpp_detail::usable(cur) && cur->getUp() == parent_ ? cur->getRight()
                                                                      : next_.get());
            return *this;
        }
        bool operator==(std::default_sentinel_t) const { return cur_.get() == nullptr; }

    private:
        void moveTo(KaInterface* n) {
            if (!cpp_detail::usable(n) || n->getUp() != parent_) n = nullptr;
            cur_.reset(n);
            next_.reset(n ? n->getRight() : nullptr);
        }
        KaInterface* parent_ = nullptr;
        KaDatabaseClient* client_ = nullptr;
        ExternalRefHold cur_;
        ExternalRefHold next_;
    };

    ChildRange(KaInterface* parent, KaDatabaseClient* client) : parent_(parent), client_(client) {}
    iterator begin() const {
        return iterator(parent_, cpp_detail::usable(parent_) ? parent_->getFirstDown() : nullptr,
                        client_);
    }
    std::default_sentinel_t end() const { return {}; }

private:
    KaInterface* parent_;
    KaDatabaseClient* client_;
};

/// An element of a subtree walk: the node and its depth below the walk's root.
struct SubtreeEntry {
    Object node;
    int depth;
};

class SubtreeRange {
public:
    class iterator {
    public:
        using value_type = SubtreeEntry;
        using difference_type = std::ptrdiff_t;
        iterator(KaInterface* root, KaDatabaseClient* client) : root_(root), client_(client) {
            moveTo(cpp_detail::usable(root) ? root : nullptr, 0);
        }
        iterator(const iterator&) = delete;  // returned from begin() without a copy
        SubtreeEntry operator*() const { return {Object(cur_.get(), client_), depth_}; }
        iterator& operator++() {
            KaInterface* cur = cur_.get();
            if (cpp_detail::usable(cur) && cur->getUp() == curParent_) {
                int depth = depth_;
                KaInterface* n = cpp_detail::preorderNext(cur, root_, false, depth);
                moveTo(n, depth);
            } else {
                // The current node went, or moved: go on after where it was.
                KaInterface* n = skip_.get();
                moveTo(cpp_detail::usable(n) ? n : nullptr, skipDepth_);
            }
            return *this;
        }
        bool operator==(std::default_sentinel_t) const { return cur_.get() == nullptr; }

    private:
        void moveTo(KaInterface* n, int depth) {
            cur_.reset(n);
            curParent_ = n ? n->getUp() : nullptr;
            depth_ = depth;
            skipDepth_ = depth;
            skip_.reset(n && n != root_ ? cpp_detail::preorderNext(n, root_, true, skipDepth_)
                                        : nullptr);
        }
        KaInterface* root_;
        KaDatabaseClient* client_;
        ExternalRefHold cur_;
        ExternalRefHold skip_;              // the node after cur's subtree, for when cur goes
        KaInterface* curParent_ = nullptr;  // cur's parent when the walk reached it
        int depth_ = 0;
        int skipDepth_ = 0;
    };

    SubtreeRange(KaInterface* root, KaDatabaseClient* client) : root_(root), client_(client) {}
    iterator begin() const { return iterator(root_, client_); }
    std::default_sentinel_t end() const { return {}; }

private:
    KaInterface* root_;
    KaDatabaseClient* client_;
};

class AncestorRange {
public:
    class iterator {
    public:
        using value_type = Object;
        using difference_type = std::ptrdiff_t;
        iterator(KaInterface* first, KaDatabaseClient* client) : client_(client) {
            cur_.reset(first);
        }
        iterator(const iterator&) = delete;  // returned from begin() without a copy
        Object operator*() const { return Object(cur_.get(), client_); }
        iterator& operator++() {
            KaInterface* cur = cur_.get();
            cur_.reset(cpp_detail::usable(cur) ? cur->getUp() : nullptr);
            return *this;
        }
        bool operator==(std::default_sentinel_t) const { return cur_.get() == nullptr; }

    private:
        KaDatabaseClient* client_;
        ExternalRefHold cur_;
    };

    AncestorRange(KaInterface* node, KaDatabaseClient* client) : node_(node), client_(client) {}
    iterator begin() const { return iterator(node_ ? node_->getUp() : nullptr, client_); }
    std::default_sentinel_t end() const { return {}; }

private:
    KaInterface* node_;
    KaDatabaseClient* client_;
};

inline ChildRange Object::children() const { return ChildRange(node_, client_); }
inline SubtreeRange Object::subtree() const { return SubtreeRange(node_, client_); }
inline AncestorRange Object::ancestors() const { return AncestorRange(node_, client_); }

}  // namespace kad
