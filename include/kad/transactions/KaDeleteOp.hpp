// KaDeleteOp.hpp - the operation that records the destruction of an instance.
//
// A delete operation keeps its instance alive: when the instance is
// destroyed while the operation watches (it is captured), its destruction
// ends in the state "destroyed but retained", with its object, values and
// class kept. Undo brings it back to life and puts it back where it was:
// next to the neighbour it had on its left, else on its right, else as the
// last child of its old parent. Every instance counts the delete operations
// that refer to it; when the last one goes, a retained instance is destroyed
// for good.
#pragma once

#include <memory>

#include "kad/Export.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/transactions/KaOperation.hpp"
#include "kad/transactions/RecordedClient.hpp"

namespace kad {

class KAD_API KaDeleteOp : public KaOperation {
public:
    /// Refers to `instance`; an instance that is being destroyed already is
    /// captured at once. Throws OutOfMemoryException*.
    KaDeleteOp(KaDatabaseClient* client, KaInterface* instance);
    /// Releases the neighbours; the last delete operation of a retained
    /// instance destroys it for good.
    ~KaDeleteOp() override;

    /// Destroys the instance (as its client may), capturing it.
    void apply(KaErrorStatus* status) override;
    /// Revives a retained instance and puts it back in its place.
    void applyInverse(KaErrorStatus* status) override;
    int getTypeIndex() override;
    bool isReversible() override { return true; }

    /// Remembers the instance's place in the tree and makes its destruction
    /// keep it. For an instance whose destruction has not reached it yet (an
    /// inner node of a subtree, which hears of its destruction before its
    /// children go), the retention takes effect when its destruction does.
    void capture();

    KaInterface* getInstance() const { return instance.get(); }
    KaInterface* getLeftNeighbour() const { return left.get(); }
    KaInterface* getRightNeighbour() const { return right.get(); }
    KaInterface* getParent() const { return parent.get(); }

    /// The number of delete operations that refer to `instance`.
    static unsigned getDeleteOperationCount(KaInterface* instance);

private:
    RecordedClient client;  // copy of the destroyer's client
    NodeRef instance;
    NodeRef left;  // the neighbours and the parent at capture, or empty
    NodeRef right;
    NodeRef parent;
    void* count = nullptr;  // the instance's count, shared by its delete operations
};

/// Captures the instance of a delete operation when the instance hears
/// "ObjectBeingDestroyed". It names the operation by its node, so that it
/// does nothing once the operation has gone.
class KAD_API DeleteOpListener final : public KaListener {
public:
    explicit DeleteOpListener(KaDeleteOp* op) : operationNode(op->getInterface()) {}
    bool handleEvent(KaEvent* event) override;

private:
    KaInterface* operationNode;  // not owned; the caller holds it
};

}  // namespace kad
