// KaTransaction.hpp - an operation whose children are the operations of one database's changes.
//
// A database keeps its open transactions as a chain of transaction nodes:
// each transaction opened while another was current is a child of that one's
// node, with the database's root transaction at the bottom. The children of
// a transaction's node are its operations, oldest first; the tree owns them.
//
// A transaction records once one of its persistence flags is on and it is
// current: then the database's three recording listeners turn every write,
// creation and destruction in the database into an operation of it. The
// listeners belong to the database's root transaction. They are registered
// on the database when a transaction starts to listen, and stay registered
// until they hear an event while none does: a run of recording transactions
// registers them once, and a database nobody records in any more costs its
// property writes nothing again after its first write (the database's
// listener manager goes with them when nothing else is registered on it). Operation
// persistence records writes without the old value (they cannot be undone);
// inverse persistence records the old value too. With compression a write
// absorbs an earlier one of the same object and property.
//
// Every operation here may run listeners, which may destroy anything, this
// transaction's node (and so the transaction) included.
#pragma once

#include <memory>

#include "kad/Export.hpp"
#include "kad/transactions/KaOperation.hpp"

namespace kad {

class KaDatabase;
class KaEventInfo;
class KaPropertySetEvent;
class DeleteOperationsListener;
class NewOperationsListener;
class PersistentOperationsListener;

class KAD_API KaTransaction : public KaOperation {
public:
    /// A transaction of `database` whose node becomes the last child of
    /// `parent`, which then keeps it; with a null `parent` (the root
    /// transaction) the transaction keeps its node's creation reference.
    /// Throws OutOfMemoryException*; a node below `parent` may run listeners.
    KaTransaction(KaDatabase* database, KaInterface* parent);

    /// Redoes every operation, first to last. The current transaction
    /// refuses ("TARSEL:class:MustCommitBeforeRedo" in `status`).
    void apply(KaErrorStatus* status) override;
    /// Undoes every reversible operation, last to first. The current
    /// transaction refuses ("TARSEL:class:MustCommitBeforeUndo") unless it
    /// is being rolled back.
    void applyInverse(KaErrorStatus* status) override;
    /// Removes the listeners; commits through the database when the
    /// transaction is still current.
    ~KaTransaction() override;
    int getTypeIndex() override;
    /// True when every operation is reversible.
    bool isReversible() override;

    /// Ends the current transaction through the database, then sends
    /// "TransactionCommitted" from this node. A transaction that is not
    /// current ends nothing and records "TARSEL:class:NonCurrentCommit".
    virtual void commit(KaErrorStatus* status);
    /// As commit, undoing the transaction's reversible operations first;
    /// sends "TransactionRolledBack".
    virtual void rollback(KaErrorStatus* status);
    /// Appends `op` as the last child; the transaction's node takes over the
    /// creation reference of `op`'s node, also when the attachment throws.
    virtual void addOperation(KaOperation* op);

    /// With compression on, lets the earlier set operation on the same
    /// object and property absorb `op` (it is destroyed).
    void compress(KaOperation* op);

    void setOperationPersistence(bool on);
    void setInversePersistence(bool on);
    bool getOperationPersistence() const { return operationPersistence; }
    bool getInversePersistence() const { return inversePersistence; }
    /// Written directly by the transaction's "Compression" property.
    bool compression = false;

    /// Starts listening when a persistence flag is on and the transaction is
    /// current; stops when both flags are off.
    void updateListeners();
    /// Starts listening (registering the database's recording listeners if
    /// they are not yet). Throws OutOfMemoryException*.
    void addListeners();
    void removeListeners() noexcept;
    /// Whether the transaction hears the recording listeners (it records
    /// while it is also current).
    bool isListening() const { return listening; }

    /// The database, or null once the database has gone.
    KaDatabase* getDatabase() const { return database; }
    /// Whether this is its database's current transaction.
    bool isCurrent() const;

    /// Records the write a pre-set event announces (the persistent-operations
    /// listener's work).
    void recordSet(KaPropertySetEvent* event);

private:
    friend class KaDatabase;  // the stack, rollback, and a dying database

    /// Enters / leaves the database's list of its transactions.
    void joinDatabase() noexcept;
    void leaveDatabase() noexcept;
    /// Undoes this transaction while it is still current: the rollback of
    /// the database. Nothing it does is recorded.
    void undoForRollback(KaErrorStatus* status);
    /// Sends `info` from the node (nothing when it is destroyed).
    static void sendFrom(KaInterface* n, KaEventInfo* info);

    bool operationPersistence = false;
    bool inversePersistence = false;
    bool rollingBack = false;  // undoForRollback is running
    bool listening = false;    // the recording listeners are switched on for this transaction
    int listeners = 0;         // root: the database's transactions that listen
    bool registered = false;   // root: the recording listeners are on the database
    /// Root: unregisters the recording listeners when no transaction listens.
    void retireRecorders() noexcept;
    friend class OperationsListener;
    // The database's recording listeners; only the root transaction has them.
    std::unique_ptr<PersistentOperationsListener> persistentListener;
    std::unique_ptr<NewOperationsListener> newListener;
    std::unique_ptr<DeleteOperationsListener> deleteListener;
    /// Destroys the recording listeners, which takes them out of the database.
    void dropRecorders() noexcept;

    KaDatabase* database;                         // not owned; null once the database has gone
    KaTransaction* previousInDatabase = nullptr;  // the database's list of its transactions
    KaTransaction* nextInDatabase = nullptr;
};

}  // namespace kad
