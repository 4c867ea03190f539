// CListeners.cpp - the C listeners and the functions that make and destroy them.
#include "capi/CListeners.hpp"

#include <memory>
#include <new>

#include "foundation/Precondition.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaPropertyEvent.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

// A null event makes no callback but still answers true. The source and data_ are both read as
// arguments before control leaves, and the constant return needs no member, so the callback may
// delete this listener.
bool CDestroyListener::handleEvent(KaEvent* event) {
    if (event) callback_(event->getSourceInterface(), data_);
    return true;
}

// The dynamic_cast gives null for a null event as well as for one of another kind, so both are
// dropped without a callback and still answer true.
bool CPropertyListener::handleEvent(KaEvent* event) {
    // Only property events carry an instance and a descriptor.
    if (auto* propertyEvent = dynamic_cast<KaPropertyEvent*>(event))
        callback_(propertyEvent->getObject(), propertyEvent->getProperty(), data_);
    return true;
}

}  // namespace kad

using kad::kadCheck;

namespace {

/// A new listener; OutOfMemoryException* instead of std::bad_alloc.
template <typename Listener>
Listener* newListener(auto callback, void* data) {
    // The nothrow form yields null when the allocation fails, which lets check() raise the
    // library's own exception before the pointer reaches a caller.
    auto* listener = new (std::nothrow) Listener(callback, data);
    kad::OutOfMemoryException::check(listener == nullptr);
    return listener;
}

}  // namespace

extern "C" {

// Registers one listener object once per entry of props, for the post-set event. With n below 1 it
// still returns a listener, registered nowhere, that the caller must destroy.
KAD_C_API KaListener* kaiCreatePropertyListener(KaInterface* node, KaPropInfo** props, int n,
                                                KaiPropertyCallback callback, void* data) {
    // The checks stop at the first failure, so isDestroyed() is not called on a null node. A null
    // props passes with n = 0 but gives a null result with n = 2.
    if (!kadCheck(node != nullptr, "kaiCreatePropertyListener", "node != NULL") ||
        !kadCheck(!node->isDestroyed(), "kaiCreatePropertyListener", "!kaiIsDestroyed(node)") ||
        !kadCheck(callback != nullptr, "kaiCreatePropertyListener", "callback != NULL") ||
        !kadCheck(n < 1 || props != nullptr, "kaiCreatePropertyListener", "n < 1 || props != NULL"))
        return nullptr;
    // Owned here until every registration is done: a failed one leaves nothing registered.
    std::unique_ptr<kad::CPropertyListener> listener(
        newListener<kad::CPropertyListener>(callback, data));
    // If the third of three registrations throws, the unique_ptr deletes the listener, which takes
    // it out of the two lists it had already joined.
    for (int i = 0; i < n; ++i)
        node->addListener(listener.get(), props[i], kad::KaPropInfo::propertyPostSetEvent());
    // From here the C caller is the owner.
    return listener.release();
}

KAD_C_API KaListener* kaiCreateDestroyListener(KaInterface* node, KaiDestroyCallback callback,
                                               void* data) {
    if (!kadCheck(node != nullptr, "kaiCreateDestroyListener", "node != NULL") ||
        !kadCheck(!node->isDestroyed(), "kaiCreateDestroyListener", "!kaiIsDestroyed(node)") ||
        !kadCheck(callback != nullptr, "kaiCreateDestroyListener", "callback != NULL"))
        return nullptr;
    std::unique_ptr<kad::CDestroyListener> listener(
        newListener<kad::CDestroyListener>(callback, data));
    // The node itself goes where the property variant passes a descriptor, so the listener waits
    // for the destruction of this node.
    node->addListener(listener.get(), node, KaInterface::objectBeingDestroyedEvent());
    return listener.release();
}

// Passing null does nothing.
KAD_C_API void kaiDestroyListener(KaListener* listener) { delete listener; }

}  // extern "C"
