// KaDeleteOp.cpp - recorded destructions: capture, revival, re-insertion and the per-instance count.
#include "kad/transactions/KaDeleteOp.hpp"

#include <cstdint>

#include "instances/NodeUpcalls.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"
#include "transactions/OperationSupport.hpp"

namespace kad {

namespace {

int sDeleteOpTypeIndex = 0;  // 0 until the first getTypeIndex()

/// What an instance carries, under its own attachment key, while delete
/// operations refer to it.
struct DeleteOpCount {
    std::uint32_t count;  // the delete operations that refer to the instance
    bool retainPending;   // captured before its destruction reached it
};

int countKey() {
    static const int key = KaInterface::nextUniqueAttachmentKey();
    return key;
}

DeleteOpCount* countOf(KaInterface* instance) {
    return static_cast<DeleteOpCount*>(instance->getAttachment(countKey()));
}

/// The destruction of a node asks here whether a delete operation captured
/// it before the destruction began, as happens to the inner nodes of a
/// destroyed subtree: they hear of their destruction before their children
/// go, but are destroyed after them.
bool takePendingRetention(KaInterface* node) {
    DeleteOpCount* c = countOf(node);
    if (!c || !c->retainPending) return false;
    c->retainPending = false;
    return true;
}

bool isRetained(KaInterface* n) { return n->getState() == KaInterface::kDestroyedButRetained; }

/// Runs `insert` with `parent` open for insertion: a parent that is itself
/// retained (its own destruction was recorded, and it comes back when that
/// is undone) takes children back while it waits, so that undoing the
/// destruction of a subtree rebuilds it whatever order the revivals come in.
template <typename Insert>
void withParentOpen(KaInterface* parent, Insert&& insert) {
    if (!parent || !isRetained(parent)) {
        insert();
        return;
    }
    parent->setState(KaInterface::kRetainedByDelete);
    FirstFailure failure;
    failure.run(insert);
    if (parent->getState() == KaInterface::kRetainedByDelete)
        parent->setState(KaInterface::kDestroyedButRetained);
    failure.rethrow();
}

/// Marks the descendants of `top` that delete operations refer to, so that
/// destroying `top` keeps them too: redoing the destruction of a subtree
/// destroys the whole subtree with its top, before the delete operations of
/// the inner nodes come to be redone, and those must find their instances
/// kept as the first destruction kept them.
void retainReferencedDescendants(KaInterface* top) {
    KaInterface* n = top->getFirstDown();
    while (n) {
        if (DeleteOpCount* c = countOf(n); c && c->count > 0) c->retainPending = true;
        if (KaInterface* down = n->getFirstDown()) {
            n = down;
            continue;
        }
        while (n && n != top && !n->getRight()) n = n->getUp();
        n = n && n != top ? n->getRight() : nullptr;
    }
}

/// Destroys a retained instance for good once nothing can revive it. Nodes
/// revived below it in the meantime go with it, as any subtree does.
void destroyRetained(KaInterface* instance) noexcept {
    ExternalRefHold hold(instance);
    instance->setState(KaInterface::kBeingDestroyed);
    FirstFailure failure;
    failure.run([&] { instance->destroyTree(); });
    failure.run([&] { instance->destroyInternals(); });
    failure.run([&] { instance->disconnect(); });
    failure.drop();
}

}  // namespace

KaDeleteOp::KaDeleteOp(KaDatabaseClient* c, KaInterface* i) {
    try {
        client = RecordedClient(c);
        instance = NodeRef::share(i);
        // An instance destroyed for good can never come back: it gets no
        // count (and a destroyed node must not be given attachments).
        if (i && (!i->isDestroyed() || isRetained(i))) {
            auto* shared = countOf(i);
            if (!shared) {
                shared = static_cast<DeleteOpCount*>(allocateZeroedOrThrow(sizeof(DeleteOpCount)));
                try {
                    i->setAttachment(countKey(), shared);
                } catch (...) {
                    releaseAllocated(shared);
                    throw;
                }
            }
            ++shared->count;
            count = shared;
            nodeUpcalls().retainOnDestruction = takePendingRetention;
            if (i->getState() >= KaInterface::kBeingDestroyed) capture();
        }
    } catch (...) {
        abandonNode();
        throw;
    }
}

KaDeleteOp::~KaDeleteOp() {
    left.reset();
    right.reset();
    parent.reset();
    // The count is reached through this operation, not the instance: an
    // instance destroyed for good has lost its attachments.
    auto* shared = static_cast<DeleteOpCount*>(count);
    KaInterface* i = instance.get();
    if (!shared || --shared->count != 0) return;
    FirstFailure failure;
    if (countOf(i) == shared) failure.run([&] { i->setAttachment(countKey(), nullptr); });
    releaseAllocated(shared);
    if (isRetained(i)) destroyRetained(i);
    failure.drop();
}

void KaDeleteOp::capture() {
    KaInterface* i = instance.get();
    if (!i || i->isDestroyed()) return;
    left = NodeRef::share(i->getLeft());
    right = NodeRef::share(i->getRight());
    parent = NodeRef::share(i->getUp());
    if (i->getState() >= KaInterface::kBeingDestroyed) {
        i->setState(KaInterface::kRetainedByDelete);
    } else if (count) {
        static_cast<DeleteOpCount*>(count)->retainPending = true;
    }
    switchAllListeners(i, false);
}

void KaDeleteOp::apply(KaErrorStatus* status) {
    KaInterface* i = instance.get();
    if (!i || i->getState() >= KaInterface::kBeingDestroyed) return;
    // The destruction runs listeners, which may destroy this operation: the
    // listener names it by its node and is removed on every way out.
    ExternalRefHold hold(i);
    DeleteOpListener listener(this);
    FirstFailure failure;
    failure.run([&] {
        i->addListener(&listener, i, KaInterface::objectBeingDestroyedEvent());
        retainReferencedDescendants(i);
        i->destroy(client.get());
    });
    failure.record(status);
}

void KaDeleteOp::applyInverse(KaErrorStatus* status) {
    // Only a retained instance comes back; one destroyed for good has no
    // object or class left to revive.
    KaInterface* i = instance.get();
    if (!i || !isRetained(i)) return;
    ExternalRefHold hold(i);
    ExternalRefHold holdLeft(left.get());
    ExternalRefHold holdRight(right.get());
    ExternalRefHold holdParent(parent.get());
    KaInterface* l = left.get();
    KaInterface* r = right.get();
    KaInterface* p = parent.get();
    i->setState(KaInterface::kActive);
    FirstFailure failure;
    failure.run([&] {
        if (l && !l->isDestroyed() && l->getUp()) {
            withParentOpen(l->getUp(), [&] { i->addRight(l); });
        } else if (r && !r->isDestroyed() && r->getUp()) {
            withParentOpen(r->getUp(), [&] { i->addLeft(r); });
        } else if (p && (!p->isDestroyed() || isRetained(p))) {
            withParentOpen(p, [&] { i->addBelow(p); });
        }
    });
    failure.run([&] { switchAllListeners(i, true); });
    failure.record(status);
}

int KaDeleteOp::getTypeIndex() {
    if (sDeleteOpTypeIndex == 0) sDeleteOpTypeIndex = getNextTypeIndex();
    return sDeleteOpTypeIndex;
}

unsigned KaDeleteOp::getDeleteOperationCount(KaInterface* i) {
    DeleteOpCount* count = i ? countOf(i) : nullptr;
    return count ? count->count : 0;
}

bool DeleteOpListener::handleEvent(KaEvent*) {
    if (auto* op = static_cast<KaDeleteOp*>(operationOf(operationNode));
        op && !operationNode->isDestroyed())
        op->capture();
    return true;
}

}  // namespace kad
