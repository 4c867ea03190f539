// KaDatabaseClient.cpp - the access clients and the three shared ones.
#include "kad/instances/KaDatabaseClient.hpp"

#include <new>

#include "kad/foundation/Exception.hpp"
#include "kad/instances/NodeUpcalls.hpp"

namespace kad {

namespace {

// The shared clients live in static storage: created on first use, never
// freed, and they cannot fail to be made.
KaDatabaseClient& listenerClient() {
    static KaDatabaseClient client(true);
    return client;
}

// Nodes and events reach the internal client through their upcall table.
[[maybe_unused]] const bool kInternalClientInstalled = [] {
    nodeUpcalls().internalClient = &KaDatabaseClient::getInternalClient;
    return true;
}();

}  // namespace

KaDatabaseClient::~KaDatabaseClient() = default;

bool KaDatabaseClient::isInternalClient(KaClass*) {
    return internal;
}

bool KaDatabaseClient::isExternalClient() {
    return !internal;
}

bool KaDatabaseClient::isListenerClient() {
    return this == &listenerClient();
}

KaDatabaseClient* KaDatabaseClient::copy() {
    auto* c = new (std::nothrow) KaDatabaseClient(internal);
    OutOfMemoryException::check(c == nullptr);
    return c;
}

KaDatabaseClient* KaDatabaseClient::getInternalClient() {
    static KaDatabaseClient client(true);
    return &client;
}

KaDatabaseClient* KaDatabaseClient::getExternalClient() {
    static KaDatabaseClient client(false);
    return &client;
}

KaDatabaseClient* KaDatabaseClient::getListenerClient() {
    return &listenerClient();
}

}  // namespace kad
