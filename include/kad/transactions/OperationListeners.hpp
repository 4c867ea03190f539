// OperationListeners.hpp - the database listeners through which a transaction records changes.
//
// A database whose transactions record has one listener of each kind on its
// listener host, owned by its root transaction: property writes become set
// operations, creations new operations and destructions delete operations
// of the current transaction, while that transaction listens. They always
// let notification go on to the other listeners.
#pragma once

#include "kad/Export.hpp"
#include "kad/events/KaListener.hpp"

namespace kad {

class KaDatabase;
class KaTransaction;

/// The common part: the database and the owning (root) transaction, neither owned.
class KAD_API OperationsListener : public KaListener {
public:
    OperationsListener(KaDatabase* database, KaTransaction* transaction)
        : database(database),
          transaction(transaction) {}

protected:
    /// The database's current transaction when it listens, else null.
    KaTransaction* recordingTransaction() const;

    KaDatabase* database;
    KaTransaction* transaction;
};

/// "PropertyPreSet" of any instance: a set operation (with the old value
/// under inverse persistence), compressed into earlier ones when asked.
class KAD_API PersistentOperationsListener final : public OperationsListener {
public:
    using OperationsListener::OperationsListener;
    bool handleEvent(KaEvent* event) override;
};

/// "ClassInstanceCreated": a new operation.
class KAD_API NewOperationsListener final : public OperationsListener {
public:
    using OperationsListener::OperationsListener;
    bool handleEvent(KaEvent* event) override;
};

/// "ClassInstanceBeingDestroyed": a delete operation that captures the
/// instance's place in the tree at once.
class KAD_API DeleteOperationsListener final : public OperationsListener {
public:
    using OperationsListener::OperationsListener;
    bool handleEvent(KaEvent* event) override;
};

}  // namespace kad
