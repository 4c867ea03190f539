// KaNewOp.cpp - recorded creations: undone by a delete operation that keeps the instance.
#include "kad/transactions/KaNewOp.hpp"

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/transactions/KaDeleteOp.hpp"
#include "transactions/OperationSupport.hpp"

namespace kad {

namespace {

int sNewOpTypeIndex = 0;  // 0 until the first getTypeIndex()

}  // namespace

KaNewOp::KaNewOp(KaDatabaseClient* c, KaInterface* i) {
    try {
        client = RecordedClient(c);
        instance = NodeRef::share(i);
    } catch (...) {
        abandonNode();
        throw;
    }
}

KaNewOp::~KaNewOp() = default;

KaDeleteOp* KaNewOp::getInverse() const {
    return static_cast<KaDeleteOp*>(operationOf(inverse.get()));
}

void KaNewOp::apply(KaErrorStatus* status) {
    // The inverse is taken out first: its undo runs listeners, which may
    // destroy this operation. Releasing its node afterwards deletes it.
    NodeRef taken = std::move(inverse);
    if (KaOperation* op = operationOf(taken.get())) op->undo(status);
}

void KaNewOp::applyInverse(KaErrorStatus* status) {
    if (inverse) return;
    KaInterface* i = instance.get();
    if (!i) return;
    KaDeleteOp* op = nullptr;
    FirstFailure failure;
    failure.run([&] { op = new KaDeleteOp(client.get(), i); });
    if (failure.record(status)) return;
    inverse = NodeRef::adopt(op->getInterface());
    // The redo runs listeners: hold the inverse's node, not this operation.
    ExternalRefHold hold(op->getInterface());
    op->redo(status);
}

int KaNewOp::getTypeIndex() {
    if (sNewOpTypeIndex == 0) sNewOpTypeIndex = getNextTypeIndex();
    return sNewOpTypeIndex;
}

}  // namespace kad
