// KaDatabase.hpp - the container of instances with its listeners and transaction stack.
//
// Every instance node belongs to a database. The database has its own node
// (the object the host sees), a listener host on which database-wide
// listeners hear the property events of all its instances, and the stack of
// open transactions: a chain of transaction nodes, each opened below the one
// that was current, with the root transaction at the bottom.
//
// Ownership: the database's node owns the database; destroying the node (or
// releasing its last reference) deletes the database through the node's
// class, unless instances still live in it: then the database leaves its
// package's registry and lives on, holding its destroyed node, until its last
// instance has gone (see Lifetime below). A database registered with a package is kept by the package's
// registry; one made without a package keeps its node's creation reference,
// which its creator releases. Transaction operations send events and so run
// listeners, which may destroy anything, this database included.
#pragma once

#include <cstdint>

#include "kad/Export.hpp"
#include "kad/events/KaListenerManagerHost.hpp"
#include "kad/instances/NodeRef.hpp"

namespace kad {

class KaApplication;
class KaErrorStatus;
class KaEventInfo;
class KaInterface;
class KaTransaction;

class KAD_API KaDatabase : public KaListenerManagerHost {
public:
    /// Copies `name` and creates the database's node and root transaction.
    /// With a package, registers the database in the package's registry,
    /// which then keeps the node. Throws DatabaseRedefinedException* when the
    /// package holds another database of that name, OutOfMemoryException*
    /// when memory runs out; nothing is left behind then.
    KaDatabase(const char* name, KaApplication* app);
    /// Unregisters from the package (unless the package is being torn down),
    /// destroys the listeners and releases the root transaction.
    virtual ~KaDatabase();
    KaDatabase(const KaDatabase&) = delete;
    KaDatabase& operator=(const KaDatabase&) = delete;

    virtual const char* getName();
    /// The database's node; its class becomes the database class on the
    /// first call that finds one.
    virtual KaInterface* getInterface();
    /// Opens a transaction below the current one when the transaction log is
    /// on; sends "TransactionBegun" either way.
    virtual void beginTransaction();
    /// Pops the current transaction without an event; nothing at the root.
    virtual void endTransaction();
    virtual KaTransaction* getCurrentTransaction();
    /// Pops the current transaction and sends "TransactionCommitted";
    /// nothing at the root.
    virtual void commitTransaction();
    /// Undoes the current transaction (failures go to `status`), pops it and
    /// sends "TransactionRolledBack"; nothing at the root.
    virtual void rollbackTransaction(KaErrorStatus* status);
    /// As above; the failures of the undo are dropped.
    virtual void rollbackTransaction();
    virtual void setUndo(bool on);
    virtual bool isUndo();
    virtual void setTransactionLog(bool on);
    virtual bool isTransactionLog();

    KaTransaction* getRootTransaction() const { return root; }
    /// The node of the package the database is registered with, or null.
    KaInterface* getApplication() const { return application; }
    /// Forgets the package, so that the destructor does not call back into a
    /// package that is being torn down.
    void clearApplication() { application = nullptr; }

    // ---- Lifetime ---------------------------------------------------------------
    // Instances point at their database, so the database outlives its node
    // while instances live in it: destroying the node (or its package's
    // teardown releasing it) leaves the database registered nowhere, holding
    // its destroyed node, until the last instance leaves; then it is deleted.

    /// The live instances (nodes with a class) that belong to the database,
    /// its own node not counted.
    std::int32_t getInstanceCount() const { return instanceCount; }
    /// True for a database whose node is gone while instances still use it.
    bool isOrphaned() const { return orphaned; }
    /// `instance` joins the database. Called by the node when it gets a
    /// class or changes database.
    static void countInstance(KaDatabase* db, KaInterface* instance) noexcept {
        if (instance != db->node) ++db->instanceCount;
    }
    /// `instance` leaves the database; false when that deleted the database.
    static bool forgetInstance(KaDatabase* db, KaInterface* instance) noexcept;
    /// Called by the class of the database's node when the node is destroyed:
    /// deletes the database now, or when its last instance leaves.
    static void dispose(KaDatabase* db) noexcept;

    /// The event descriptors of the transaction stack: created on first use,
    /// never freed.
    static KaEventInfo* transactionBegunEvent();
    static KaEventInfo* transactionCommittedEvent();
    static KaEventInfo* transactionRolledBackEvent();

private:
    friend class KaTransaction;  // transactions enter and leave `transactions`

    static constexpr std::int32_t kOn = 2;  // flags read as on when greater than 0
    static constexpr std::int32_t kOff = 0;

    char* name;                      // owned copy, host allocator
    KaInterface* node;               // the database's own node; its object is this database
    KaInterface* application;        // the package's node, or null
    KaTransaction* current;          // the innermost open transaction; root when none is open
    KaTransaction* root;             // never popped
    std::int32_t transactionLog;     // kOn or kOff; on at construction
    std::int32_t undo;               // kOn or kOff; off at construction
    NodeRef keptNode;                // an orphaned database keeps its destroyed node readable
    std::int32_t instanceCount = 0;  // live instances that belong to this database
    bool orphaned = false;           // the node is gone; deleted with the last instance
    KaTransaction* transactions = nullptr;  // every live transaction of this database, ended ones
        // included (linked through the transactions); told when it goes
};

}  // namespace kad
