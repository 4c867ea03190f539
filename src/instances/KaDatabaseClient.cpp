// KaDatabaseClient.cpp - the access clients and the three shared ones.
#include "kad/instances/KaDatabaseClient.hpp"

#include <new>

#include "instances/CoreLoad.hpp"
#include "instances/NodeUpcalls.hpp"
#include "kad/foundation/Exception.hpp"

namespace kad {

namespace {

// The shared clients are constant-initialised: they exist before any code
// runs, cannot fail to be made, and cost nothing to reach.
constinit KaDatabaseClient gInternalClient(true);
constinit KaDatabaseClient gExternalClient(false);
constinit KaDatabaseClient gListenerClient(true);

KaDatabaseClient& listenerClient() { return gListenerClient; }

}  // namespace

// Nodes and events reach the internal client through their upcall table.
void loading::installInternalClient() {
    nodeUpcalls().internalClient = &KaDatabaseClient::getInternalClient;
}

KaDatabaseClient::~KaDatabaseClient() = default;

bool KaDatabaseClient::isInternalClient(KaClass*) { return internal; }

bool KaDatabaseClient::isExternalClient() { return !internal; }

bool KaDatabaseClient::isListenerClient() { return this == &listenerClient(); }

KaDatabaseClient* KaDatabaseClient::copy() {
    auto* c = new (std::nothrow) KaDatabaseClient(internal);
    OutOfMemoryException::check(c == nullptr);
    return c;
}

KaDatabaseClient* KaDatabaseClient::getInternalClient() { return &gInternalClient; }

KaDatabaseClient* KaDatabaseClient::getExternalClient() { return &gExternalClient; }

KaDatabaseClient* KaDatabaseClient::getListenerClient() { return &listenerClient(); }

}  // namespace kad
