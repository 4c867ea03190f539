// Ref.hpp - owning handles on nodes: Ref (one external reference) and WeakRef.
//
// A Ref keeps its node's memory alive, not the node's life: the node may be
// destroyed under it (by its tree, a listener, the host), after which the
// Ref reads as not alive and its accesses throw InvalidHandleObjectException
// instead of touching freed memory. Moving a Ref moves the reference.
#pragma once

#include <utility>

#include "kad/cpp/Object.hpp"
#include "kad/instances/WeakKaInterfaceRef.hpp"

namespace kad {

class [[nodiscard]] Ref : public Object {
public:
    Ref() = default;
    /// Takes over the creation reference of a node just made (createObject,
    /// copy): it becomes the Ref's external reference.
    static Ref adopt(KaInterface* created, KaDatabaseClient* client = nullptr) noexcept {
        if (created) created->internalToExternal();
        return Ref(created, client);
    }
    /// Takes a new external reference on `node`.
    static Ref share(KaInterface* node, KaDatabaseClient* client = nullptr) noexcept {
        if (node) node->getExternalReference();
        return Ref(node, client);
    }
    static Ref share(const Object& o) noexcept { return share(o.node(), o.client()); }
    /// A new instance of `cls` below `parent` (none: a root), made for the
    /// client of `parent` or the internal client.
    static Ref create(KaClass* cls, const Object& parent = {}) {
        KaDatabaseClient* client = parent ? parent.client() : nullptr;
        return adopt(cls->createObject(client ? client : KaDatabaseClient::getInternalClient(),
                                       parent.node()),
                     client);
    }

    ~Ref() { reset(); }
    Ref(Ref&& other) noexcept : Object(std::exchange(other.node_, nullptr), other.client_) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            reset();
            node_ = std::exchange(other.node_, nullptr);
            client_ = other.client_;
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    /// Another Ref on the same node.
    Ref share() const noexcept { return share(node_, client_); }
    /// Gives up the reference; the caller releases it from now on.
    [[nodiscard]] KaInterface* release() noexcept { return std::exchange(node_, nullptr); }
    /// Drops the reference (which may free a destroyed node's memory).
    void reset() noexcept {
        if (KaInterface* n = std::exchange(node_, nullptr)) n->releaseExternalReference();
    }

private:
    Ref(KaInterface* node, KaDatabaseClient* client) noexcept : Object(node, client) {}
};

/// A reference that reads null once its node is destroyed and keeps nothing alive.
class WeakRef {
public:
    WeakRef() = default;
    explicit WeakRef(const Object& o) : ref_(o.node()), client_(o.client()) {}
    WeakRef(const WeakRef& other) : ref_(other.ref_.get()), client_(other.client_) {}
    WeakRef& operator=(const WeakRef& other) {
        ref_ = other.ref_.get();
        client_ = other.client_;
        return *this;
    }
    WeakRef& operator=(const Object& o) {
        ref_ = o.node();
        client_ = o.client();
        return *this;
    }

    /// The node while it is not destroyed, else a null Object.
    Object get() const noexcept { return Object(ref_.get(), client_); }
    /// A Ref on the node, or an empty Ref once it is destroyed.
    Ref lock() const noexcept { return Ref::share(ref_.get(), client_); }
    bool expired() const noexcept { return ref_.get() == nullptr; }

private:
    WeakKaInterfaceRef ref_;
    KaDatabaseClient* client_ = nullptr;
};

}  // namespace kad
