// KaOperation.cpp - the node, name and type-index counter of operations.
#include "kad/transactions/KaOperation.hpp"

#include "instances/InstanceUpcalls.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

namespace {

KaClass* operationClass() {
    auto lookup = instanceUpcalls().operationClass;
    return lookup ? lookup() : nullptr;
}

int sTypeIndexCounter = 0;  // the last type index handed out

}  // namespace

KaOperation::KaOperation()
    : node(new KaInterface(this, operationClass(), nullptr, kSubTypeLibrary)) {
    node->setState(KaInterface::kActive);
}

KaOperation::~KaOperation() {
    hostRelease(name);
}

bool KaOperation::compressWith(KaOperation*) {
    return false;
}

void KaOperation::undo(KaErrorStatus* status) {
    applyInverse(status);
}

void KaOperation::redo(KaErrorStatus* status) {
    apply(status);
}

void KaOperation::setName(const char* newName) {
    char* copy = duplicateOrThrow(newName);
    hostRelease(name);
    name = copy;
}

int KaOperation::getNextTypeIndex() {
    return ++sTypeIndexCounter;
}

}  // namespace kad
