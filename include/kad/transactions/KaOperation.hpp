// KaOperation.hpp - one undoable change, owned by its node.
//
// Every operation has a node whose object it is; the node's class deletes the
// operation when the node is destroyed, so operations are never deleted
// directly. The operation holds its node's creation reference until it hands
// the node to a parent (a transaction's node) or its creator releases it.
//
// undo and redo run listeners ("OperationUndone", "OperationRedone" and
// whatever the change itself sends), which may destroy anything, the
// operation's own node included: once the node is destroyed the operation
// object is gone, so nothing touches it afterwards.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KaClass;
class KaErrorStatus;
class KaEventInfo;
class KaInterface;

class KAD_API KaOperation {
public:
    /// Performs the change; failures go to `status`.
    virtual void apply(KaErrorStatus* status) = 0;
    /// Reverts the change; failures go to `status`.
    virtual void applyInverse(KaErrorStatus* status) = 0;
    /// Frees the name; the node is not touched.
    virtual ~KaOperation();
    KaOperation(const KaOperation&) = delete;
    KaOperation& operator=(const KaOperation&) = delete;

    /// The kind of the operation: equal exactly for operations of one class.
    virtual int getTypeIndex() = 0;
    /// Absorbs `later`, an operation of the same kind; false here.
    virtual bool compressWith(KaOperation* later);
    virtual bool isReversible() = 0;

    /// applyInverse(status), then "OperationUndone" from the node (when the
    /// node still exists). Listeners' exceptions propagate.
    void undo(KaErrorStatus* status);
    /// apply(status), then "OperationRedone" from the node.
    void redo(KaErrorStatus* status);

    /// Frees the old name and stores a copy. Throws OutOfMemoryException*.
    void setName(const char* newName);
    const char* getName() const { return name; }
    KaInterface* getInterface() const { return node; }

    /// The next value of the process-wide type-index counter; the first is 1.
    static int getNextTypeIndex();

    /// The events of operation nodes: created on first use, never freed.
    static KaEventInfo* operationUndoneEvent();
    static KaEventInfo* operationRedoneEvent();

protected:
    /// Creates the active node with this operation as object and the
    /// operation class of the handle package (none while it is missing).
    /// Throws OutOfMemoryException*.
    KaOperation();
    /// The same with `nodeClass` as the node's class from the start (the
    /// operation class when null), for operations whose nodes have a class
    /// of their own: the node is counted once, in its final class.
    explicit KaOperation(KaClass* nodeClass);

    /// For a constructor that fails after the node was made: the node forgets
    /// this operation and its creation reference is released.
    void abandonNode() noexcept;

    char* name = nullptr;  // owned copy, host allocator; null until set
    KaInterface* node;     // owns this operation
};

}  // namespace kad
