// OperationListeners.hpp - the database listeners through which a transaction records changes.
//
// A transaction that records installs one listener of each kind on its
// database's listener host: property writes become set operations,
// creations new operations and destructions delete operations. Each
// listener records only while its transaction is the database's current
// one, and always lets notification go on to the other listeners.
#pragma once

#include "kad/Export.hpp"
#include "kad/events/KaListener.hpp"

namespace kad {

class KaDatabase;
class KaTransaction;

/// The common part: the database and the transaction, neither owned.
class KAD_API OperationsListener : public KaListener {
public:
    OperationsListener(KaDatabase* database, KaTransaction* transaction)
        : database(database), transaction(transaction) {}

protected:
    /// Whether the transaction is its database's current one.
    bool isRecording() const;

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
