// DescriptorNode.hpp - what a descriptor deleted directly does with its node.
//
// A descriptor's node owns the descriptor: destroying the node deletes it.
// A descriptor can also be deleted directly (its creator gives up before
// adding it, or host code deletes it); property, method and event
// descriptors then all follow this one rule, so that the node neither leaks
// nor keeps pointing at the freed descriptor.
#pragma once

#include "kad/foundation/FirstFailure.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

/// Called from a descriptor's destructor with its node. Nothing when the
/// node is what deletes the descriptor. Otherwise a node in a container
/// leaves it first (its class forgets the name while the descriptor can
/// still tell it), the node forgets the descriptor, and the creation
/// reference the descriptor held before it joined a container is dropped.
/// Listeners of the container cannot stop this; their failure is dropped.
inline void releaseDescriptorNode(KaInterface* node) noexcept {
    if (!node || node->getState() >= KaInterface::kBeingDestroyed) return;
    ExternalRefHold hold(node);
    const bool heldByDescriptor = !node->getUp();  // a container took the reference over
    if (!heldByDescriptor) {
        FirstFailure failure;
        failure.run([&] { node->disconnect(); });
    }
    node->setObject(nullptr);
    if (heldByDescriptor) KaInterface::releaseReference(node);
}

}  // namespace kad
