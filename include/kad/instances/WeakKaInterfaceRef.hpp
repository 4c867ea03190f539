// WeakKaInterfaceRef.hpp - a reference to a node that reads null once the node is destroyed.
//
// A weak reference changes no count: it does not keep its node alive. The
// weak references to one node form a singly linked list whose head is stored
// in the node's weak-reference attachment; destroying the node's internals
// clears every reference on the list. A weak reference must not be copied,
// because the list points at it; it leaves the list when it is destroyed or
// retargeted.
#pragma once

#include <cstddef>

#include "kad/Export.hpp"

namespace kad {

class KaInterface;

class KAD_API WeakKaInterfaceRef {
public:
    /// Refers to `node` (none for null or a destroyed node).
    explicit WeakKaInterfaceRef(KaInterface* node = nullptr);
    /// Leaves the target's list.
    virtual ~WeakKaInterfaceRef();
    WeakKaInterfaceRef(const WeakKaInterfaceRef&) = delete;
    WeakKaInterfaceRef& operator=(const WeakKaInterfaceRef&) = delete;
    /// Leaves the current target's list and refers to `node` instead.
    WeakKaInterfaceRef& operator=(KaInterface* node);

    /// Hooks run right before and after the node's destruction clears this
    /// reference; they do nothing here.
    virtual void preCallback();
    virtual void postCallback();

    /// Refers to `node` and joins its list at the head. A null or destroyed
    /// node leaves the reference empty. Throws OutOfMemoryException* when the
    /// node's attachment table cannot be made; the reference is empty then.
    void acquireReference(KaInterface* node);
    /// Leaves the target's list; the target itself is kept. Needs no memory.
    void releaseReference() noexcept;
    /// Forgets the target, between the two callbacks; run by the node's destruction.
    void clearReference();

    /// The node, or null after its destruction.
    KaInterface* get() const { return target; }
    /// The next reference to the same node (the node's list).
    WeakKaInterfaceRef* getNext() const { return next; }

    /// Heap instances come zero-filled from the host allocator.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

private:
    friend class KaInterface;  // its destruction takes references off the list

    KaInterface* target = nullptr;       // the referenced node, or null
    WeakKaInterfaceRef* next = nullptr;  // next reference to the same node
};

}  // namespace kad
