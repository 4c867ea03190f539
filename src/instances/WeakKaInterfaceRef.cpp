// WeakKaInterfaceRef.cpp - weak references and the per-node list that clears them.
#include "kad/instances/WeakKaInterfaceRef.hpp"

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

namespace {

WeakKaInterfaceRef* headOf(const KaInterface* node) {
    return static_cast<WeakKaInterfaceRef*>(node->getAttachment(KaInterface::getWeakRefKey()));
}

}  // namespace

WeakKaInterfaceRef::WeakKaInterfaceRef(KaInterface* node) { acquireReference(node); }

WeakKaInterfaceRef::~WeakKaInterfaceRef() { releaseReference(); }

WeakKaInterfaceRef& WeakKaInterfaceRef::operator=(KaInterface* node) {
    releaseReference();
    acquireReference(node);
    return *this;
}

void WeakKaInterfaceRef::preCallback() {}

void WeakKaInterfaceRef::postCallback() {}

void WeakKaInterfaceRef::acquireReference(KaInterface* node) {
    // A reference still on a list leaves it first, so that the list never
    // points at a reference that has moved on.
    if (target) releaseReference();
    target = nullptr;
    if (!node || node->isDestroyed()) return;
    WeakKaInterfaceRef* head = headOf(node);
    node->setAttachment(KaInterface::getWeakRefKey(), this);  // may throw; nothing changed yet
    next = head;
    target = node;
}

void WeakKaInterfaceRef::releaseReference() noexcept {
    if (!target) {
        next = nullptr;
        return;
    }
    WeakKaInterfaceRef* head = headOf(target);
    if (head == this) {
        // Replacing or removing the head's entry needs no memory, so this
        // cannot fail (destructors run it).
        target->setAttachment(KaInterface::getWeakRefKey(), next);
    } else {
        for (WeakKaInterfaceRef* r = head; r; r = r->next) {
            if (r->next == this) {
                r->next = next;
                break;
            }
        }
    }
    next = nullptr;
}

void WeakKaInterfaceRef::clearReference() {
    preCallback();
    target = nullptr;
    postCallback();
}

void* WeakKaInterfaceRef::operator new(std::size_t size) { return allocateZeroedOrThrow(size); }

void WeakKaInterfaceRef::operator delete(void* p) noexcept { hostRelease(p); }

}  // namespace kad
