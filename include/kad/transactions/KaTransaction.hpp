// KaTransaction.hpp - an operation whose children are the operations of one database's changes.
//
// A database keeps its open transactions as a chain of transaction nodes:
// each transaction opened while another was current is a child of that one's
// node, with the database's root transaction at the bottom. The children of
// a transaction's node are its operations, oldest first; the tree owns them.
// Recording changes as operations is not done yet: a transaction records
// only the operations added to it with addOperation.
#pragma once

#include "kad/Export.hpp"
#include "kad/transactions/KaOperation.hpp"

namespace kad {

class KaDatabase;

class KAD_API KaTransaction : public KaOperation {
public:
    /// A transaction of `database` whose node becomes the last child of
    /// `parent`, which then keeps it; with a null `parent` (the root
    /// transaction) the transaction keeps its node's creation reference.
    /// Throws OutOfMemoryException*; a node below `parent` may run listeners.
    KaTransaction(KaDatabase* database, KaInterface* parent);

    /// Redoes every operation, first to last.
    void apply(KaErrorStatus* status) override;
    /// Undoes every reversible operation, last to first.
    void applyInverse(KaErrorStatus* status) override;
    /// Commits through the database when the transaction is still current.
    ~KaTransaction() override;
    int getTypeIndex() override;
    /// True when every operation is reversible.
    bool isReversible() override;

    /// Appends `op` as the last child; the transaction's node takes over the
    /// creation reference of `op`'s node.
    virtual void addOperation(KaOperation* op);

    /// The database, or null once the database has gone.
    KaDatabase* getDatabase() const { return database; }

private:
    friend class KaDatabase;  // a dying database detaches its open transactions

    /// Enters / leaves the database's list of its transactions.
    void joinDatabase() noexcept;
    void leaveDatabase() noexcept;

    KaDatabase* database;                         // not owned; null once the database has gone
    KaTransaction* previousInDatabase = nullptr;  // the database's list of its transactions
    KaTransaction* nextInDatabase = nullptr;
};

}  // namespace kad
