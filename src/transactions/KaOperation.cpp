// KaOperation.cpp - the node, name, events and type-index counter of operations.
#include "kad/transactions/KaOperation.hpp"

#include <new>

#include "instances/InstanceUpcalls.hpp"
#include "kad/events/InternalEventInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "transactions/OperationSupport.hpp"

namespace kad {

namespace {

// Gives each operation a node of its own and wraps the steps apply() and applyInverse() in redo()
// and undo(), which then send an event from that node. The node is created with the operation as
// its object, and abandonNode() cuts that link when a derived constructor fails. A shared counter
// hands out the type indexes.
KaClass* operationClass() {
    auto lookup = instanceUpcalls().operationClass;
    return lookup ? lookup() : nullptr;
}

KaEventInfo* makeEvent(const char* name) {
    auto* info = new (std::nothrow) InternalEventInfo(name, "");
    OutOfMemoryException::check(info == nullptr);
    return info;
}

int sTypeIndexCounter = 0;  // the last type index handed out

/// Sends `info` from the operation node `n` with the internal client; a
/// destroyed node sends nothing.
void sendFrom(KaInterface* n, KaEventInfo* info) {
    // Without a listener no event is built at all.
    if (n->isDestroyed() || !anyoneListensTo(n)) return;
    KaEvent event(n, info);
    n->sendE(KaDatabaseClient::getInternalClient(), info, &event, nullptr);
}

}  // namespace

KaOperation::KaOperation() : KaOperation(nullptr) {}

KaOperation::KaOperation(KaClass* nodeClass)
    : node(new KaInterface(this, nodeClass ? nodeClass : operationClass(), nullptr,
                           kSubTypeLibrary)) {
    node->setState(KaInterface::kActive);
}

KaOperation::~KaOperation() { hostRelease(name); }

void KaOperation::abandonNode() noexcept {
    // The link is cleared before the release, so that the node's end does not reach a half-built
    // operation.
    node->setObject(nullptr);
    KaInterface::releaseReference(node);
}

bool KaOperation::compressWith(KaOperation*) { return false; }

void KaOperation::undo(KaErrorStatus* status) {
    // applyInverse may destroy the node, and this operation with it.
    KaInterface* n = node;
    ExternalRefHold hold(n);
    applyInverse(status);
    // Uses the held local, as the member `node` may be gone along with the operation.
    sendFrom(n, operationUndoneEvent());
}

void KaOperation::redo(KaErrorStatus* status) {
    KaInterface* n = node;
    ExternalRefHold hold(n);
    apply(status);
    sendFrom(n, operationRedoneEvent());
}

void KaOperation::setName(const char* newName) {
    // Copied before the old name is freed: a failed allocation leaves the old name in place, and
    // passing the current name works.
    char* copy = duplicateOrThrow(newName);
    hostRelease(name);
    name = copy;
}

// The first index is 1, which leaves 0 to mean "not assigned yet" in the operation types.
int KaOperation::getNextTypeIndex() { return ++sTypeIndexCounter; }

KaEventInfo* KaOperation::operationUndoneEvent() {
    // Created on the first call and shared from then on; if creation throws, the next call tries
    // again.
    static KaEventInfo* info = makeEvent("OperationUndone");
    return info;
}

KaEventInfo* KaOperation::operationRedoneEvent() {
    static KaEventInfo* info = makeEvent("OperationRedone");
    return info;
}

}  // namespace kad
