// CApiSupport.hpp - what the C functions share: the client choice and handle checks.
#pragma once

#include "foundation/Precondition.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad::capi {

/// The shared client a C caller's internal flag selects.
inline KaDatabaseClient* clientFor(bool internal) {
    return internal ? KaDatabaseClient::getInternalClient() : KaDatabaseClient::getExternalClient();
}

/// A node that stands for an instance: not null and not a stop node.
inline bool checkInstance(KaInterface* node, const char* function) {
    return kadCheck(node != nullptr, function, "node != NULL") &&
           kadCheck(!node->isStopNode(), function, "node is not a stop node");
}

/// An instance that may still change: checkInstance, and not destroyed.
inline bool checkLiveInstance(KaInterface* node, const char* function) {
    return checkInstance(node, function) &&
           kadCheck(!node->isDestroyed(), function, "!kaiIsDestroyed(node)");
}

}  // namespace kad::capi
