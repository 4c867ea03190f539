// KaDatabase.cpp - database nodes, package registration and the transaction stack.
#include "kad/instances/KaDatabase.hpp"

#include <new>

#include "classmodel/ClassModelUpcalls.hpp"
#include "instances/CoreLoad.hpp"
#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/events/InternalEventInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/transactions/KaTransaction.hpp"

namespace kad {

namespace {

KaEventInfo* makeEvent(const char* name) {
    auto* info = new (std::nothrow) InternalEventInfo(name, "");
    OutOfMemoryException::check(info == nullptr);
    return info;
}

/// The transaction whose node `n` is, or null when `n` is not a transaction's
/// node (a host may have moved a transaction node below any node).
KaTransaction* transactionOf(KaInterface* n) {
    void* object = n ? n->getObject() : nullptr;
    if (!object) return nullptr;
    auto transactionClass = instanceUpcalls().transactionClass;
    if (!transactionClass || n->getDatabaseClass() != transactionClass()) return nullptr;
    return static_cast<KaTransaction*>(static_cast<KaOperation*>(object));
}

/// Sends `info` from the database node `n` with the internal client. A
/// destroyed node sends nothing and reports nothing; listeners' exceptions
/// propagate after the references are released.
void sendFrom(KaInterface* n, KaEventInfo* info) {
    if (!n) return;
    // Nobody listens (the common case): build no event.
    bool heard = n->getListenerManager() != nullptr;
    for (KaClass* c = n->getDatabaseClass(); c && !heard; c = c->getSuperClass())
        heard = c->getListenerManager() != nullptr;
    if (!heard) return;
    ExternalRefHold hold(n);
    KaEvent event(n, info);
    if (!n->isDestroyed()) n->send(KaDatabaseClient::getInternalClient(), info, &event);
}

/// Whether the transaction whose node is `t` is on the stack that ends in `top`.
bool isOnStack(KaTransaction* top, KaInterface* t) {
    for (KaInterface* n = top ? top->getInterface() : nullptr; n; n = n->getUp())
        if (n == t) return true;
    return false;
}

}  // namespace

// Classes tell the database of an instance about its creation and destruction.
void loading::installDatabaseAnswers() {
    classModelUpcalls().notifyDatabase = [](KaDatabase* db, KaDatabaseClient* client,
                                            const KaEventInfo* info, KaEvent* event) {
        db->notifyEvent(client, nullptr, info, event);
    };
}

InstanceUpcalls& instanceUpcalls() {
    static InstanceUpcalls table;
    return table;
}

KaDatabase::KaDatabase(const char* dbName, KaApplication* app)
    : name(hostDuplicateString(dbName ? dbName : "")),
      node(nullptr),
      application(nullptr),
      current(nullptr),
      root(nullptr),
      transactionLog(kOn),
      undo(kOff) {
    OutOfMemoryException::check(name == nullptr);
    try {
        node = new KaInterface(this, nullptr, this, kSubTypeLibrary);
        // The root transaction is made before the package sees the database,
        // so that a failure leaves no registration to take back.
        root = new (std::nothrow) KaTransaction(this, nullptr);
        OutOfMemoryException::check(root == nullptr);
        current = root;
        if (app) {
            if (auto addDatabase = instanceUpcalls().addDatabase) addDatabase(app, this);
            KaInterface::releaseReference(node);  // the registry's reference keeps the node now
            if (auto applicationNode = instanceUpcalls().applicationNode)
                application = applicationNode(app);
        }
    } catch (...) {
        if (root) {
            root->leaveDatabase();
            KaInterface::releaseReference(root->getInterface());
        }
        if (node) {
            // The node must not delete this half-made database.
            node->setDatabaseClass(nullptr);
            node->setObject(nullptr);
            node->setDatabase(nullptr);
            KaInterface::releaseReference(node);
        }
        hostRelease(name);
        throw;
    }
}

KaDatabase::~KaDatabase() {
    FirstFailure failure;
    if (application) {
        auto removeDatabase = instanceUpcalls().removeDatabase;
        auto* app = static_cast<KaApplication*>(application->getObject());
        // Another database holding the name leaves nothing of ours to take back.
        if (removeDatabase && app) failure.run([&] { removeDatabase(app, this); });
    }
    setListenerManager(nullptr);
    // The node outlives the database; it must not count itself out of it later.
    node->setDatabase(nullptr);
    // Transactions may outlive this database when someone holds their nodes
    // (an ended one, or an open one below the root); they must not call back
    // into it.
    while (KaTransaction* t = transactions) t->leaveDatabase();
    KaInterface::releaseReference(root->getInterface());
    hostRelease(name);
    failure.drop();
}

bool KaDatabase::forgetInstance(KaDatabase* db, KaInterface* instance) noexcept {
    if (instance == db->node) return true;
    if (--db->instanceCount > 0 || !db->orphaned) return true;
    delete db;
    return false;
}

void KaDatabase::dispose(KaDatabase* db) noexcept {
    if (!db) return;
    if (db->instanceCount <= 0) {
        delete db;
        return;
    }
    // Instances still point at the database: it leaves its package's
    // registry now and lives on until they are gone, keeping its node's
    // memory so that getInterface() reads as destroyed.
    FirstFailure failure;
    db->keptNode = NodeRef::share(db->node);
    if (db->application) {
        auto removeDatabase = instanceUpcalls().removeDatabase;
        auto* app = static_cast<KaApplication*>(db->application->getObject());
        if (removeDatabase && app) failure.run([&] { removeDatabase(app, db); });
        db->application = nullptr;
    }
    db->orphaned = true;
    failure.drop();
}

const char* KaDatabase::getName() { return name; }

KaInterface* KaDatabase::getInterface() {
    if (!node->getDatabaseClass() && !node->isDestroyed()) {
        if (auto databaseClass = instanceUpcalls().databaseClass) {
            if (KaClass* cls = databaseClass()) node->setDatabaseClass(cls);
        }
    }
    return node;
}

void KaDatabase::beginTransaction() {
    KaInterface* n = getInterface();
    if (isTransactionLog()) {
        // Attaching the new transaction runs listeners, which may destroy
        // this database; its node tells.
        ExternalRefHold hold(n);
        auto* t = new (std::nothrow) KaTransaction(this, current->getInterface());
        OutOfMemoryException::check(t == nullptr);
        if (n->isDestroyed()) return;
        current = t;
    }
    sendFrom(n, transactionBegunEvent());
}

void KaDatabase::endTransaction() {
    if (current == root) return;
    KaInterface* ended = current->getInterface();
    ExternalRefHold hold(ended);
    // A transaction node that was taken out of the stack leaves the root on top.
    KaTransaction* parent = transactionOf(ended->getUp());
    current = parent && parent->getDatabase() == this ? parent : root;
    ended->addBelow(nullptr);  // unless someone holds it, the hold's release deletes it
}

KaTransaction* KaDatabase::getCurrentTransaction() { return current; }

void KaDatabase::commitTransaction() {
    if (current == root) return;
    KaInterface* n = getInterface();
    ExternalRefHold hold(n);
    endTransaction();
    sendFrom(n, transactionCommittedEvent());
}

void KaDatabase::rollbackTransaction(KaErrorStatus* status) {
    if (current == root) return;
    KaInterface* n = getInterface();
    ExternalRefHold hold(n);
    // The undo runs listeners, which may end transactions, begin new ones
    // (below this one) or destroy this one: hold its node and pop exactly
    // what is above it, and it, if it is still open afterwards.
    KaTransaction* t = current;
    KaInterface* rolledBack = t->getInterface();
    ExternalRefHold transactionHold(rolledBack);
    FirstFailure failure;
    failure.run([&] { t->undoForRollback(status); });
    // Listeners of the undone operations may have destroyed the database.
    if (n->isDestroyed()) {
        failure.rethrow();
        return;
    }
    if (!rolledBack->isDestroyed() && isOnStack(current, rolledBack)) {
        // endTransaction() moves current before it runs listeners, so each
        // call pops one transaction even when a listener throws.
        while (current != root && current->getInterface() != rolledBack)
            failure.run([&] { endTransaction(); });
        if (current != root) failure.run([&] { endTransaction(); });
    }
    failure.run([&] { sendFrom(n, transactionRolledBackEvent()); });
    failure.rethrow();
}

void KaDatabase::rollbackTransaction() {
    KaErrorStatus status;
    rollbackTransaction(&status);
}

void KaDatabase::setUndo(bool on) { undo = on ? kOn : kOff; }
bool KaDatabase::isUndo() { return undo > 0; }
void KaDatabase::setTransactionLog(bool on) { transactionLog = on ? kOn : kOff; }
bool KaDatabase::isTransactionLog() { return transactionLog > 0; }

KaEventInfo* KaDatabase::transactionBegunEvent() {
    static KaEventInfo* info = makeEvent("TransactionBegun");
    return info;
}

KaEventInfo* KaDatabase::transactionCommittedEvent() {
    static KaEventInfo* info = makeEvent("TransactionCommitted");
    return info;
}

KaEventInfo* KaDatabase::transactionRolledBackEvent() {
    static KaEventInfo* info = makeEvent("TransactionRolledBack");
    return info;
}

}  // namespace kad
