// KaTransaction.cpp - transaction nodes: recording, compression, commit, rollback, undo and redo.
#include "kad/transactions/KaTransaction.hpp"

#include <new>
#include <typeinfo>

#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/KaClassEvent.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaListenerManager.hpp"
#include "kad/events/KaPropertyEvent.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/host/MessageId.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/transactions/KaDeleteOp.hpp"
#include "kad/transactions/KaNewOp.hpp"
#include "kad/transactions/KaSetOp.hpp"
#include "kad/transactions/OperationListeners.hpp"
#include "transactions/OperationSupport.hpp"

namespace kad {

namespace {

int sTransactionTypeIndex = 0;  // 0 until the first getTypeIndex()

void recordRefusal(KaErrorStatus* status, const char* key) {
    if (!status) return;
    FirstFailure failure;
    failure.run(
        [&] { recordError(status, new ErrorIdException(makeMessageId(kClassComponent, key))); });
    failure.record(status);
}

void refuseNonCurrent(KaErrorStatus* status) {
    if (!status) return;
    FirstFailure failure;
    failure.run([&] { recordError(status, new NonCurrentCommitException); });
    failure.record(status);
}

/// Appends a new operation made by `make` to `t`, which takes over its node.
template <typename Make>
void record(KaTransaction* t, Make&& make) {
    KaOperation* op = nullptr;
    try {
        op = make();
    } catch (const std::bad_alloc&) {
        throw new OutOfMemoryException;
    }
    NodeRef created = NodeRef::adopt(op->getInterface());  // until the transaction has it
    t->compress(op);
    (void)created.release();
    t->addOperation(op);
}

/// A database whose last listener has gone keeps an empty listener manager,
/// and a host with a manager builds an event for every write. Dropping it
/// makes the database's writes cost nothing for listeners again. Safe while
/// a delivery on the database runs: its list is already gone, and the
/// delivery touches only the list's token once it is.
void dropEmptyListenerManager(KaDatabase* db) noexcept {
    KaListenerManager* manager = db->getListenerManager();
    if (manager && manager->isEmpty()) db->removeListenerManager(manager);
}

/// The set event that `event` is, or null. Property access sends exactly a
/// KaPropertySetEvent: the exact test spares the cast its walk.
KaPropertySetEvent* setEventOf(KaEvent* event) {
    if (event && typeid(*event) == typeid(KaPropertySetEvent))
        return static_cast<KaPropertySetEvent*>(event);
    return dynamic_cast<KaPropertySetEvent*>(event);
}

KaClass* transactionNodeClass() {
    auto transactionClass = instanceUpcalls().transactionClass;
    return transactionClass ? transactionClass() : nullptr;
}

}  // namespace

// ---- Construction and the database's list ------------------------------------------------

KaTransaction::KaTransaction(KaDatabase* db, KaInterface* parent)
    : KaOperation(transactionNodeClass()),
      database(db) {
    joinDatabase();
    try {
        if (parent) node->addBelow(parent);
    } catch (...) {
        // The transaction is never finished. The node may be in the tree
        // already (a listener of the parent threw), which owns it from then
        // on, but it must no longer point at this transaction.
        leaveDatabase();
        node->setDatabaseClass(nullptr);
        abandonNode();
        throw;
    }
    if (parent) KaInterface::releaseReference(node);  // the parent's children keep the node now
}

KaTransaction::~KaTransaction() {
    removeListeners();
    dropRecorders();
    if (!database) return;
    if (database->getCurrentTransaction() == this) {
        FirstFailure failure;
        failure.run([&] { database->commitTransaction(); });
        failure.drop();  // a listener of the commit threw; a destructor cannot pass it on
    }
    // The commit may have run listeners that destroyed the database.
    leaveDatabase();
}

void KaTransaction::joinDatabase() noexcept {
    if (!database) return;
    nextInDatabase = database->transactions;
    if (nextInDatabase) nextInDatabase->previousInDatabase = this;
    database->transactions = this;
}

void KaTransaction::leaveDatabase() noexcept {
    if (!database) return;
    // The recording listeners live on the database's listener host.
    removeListeners();
    dropRecorders();
    if (previousInDatabase)
        previousInDatabase->nextInDatabase = nextInDatabase;
    else
        database->transactions = nextInDatabase;
    if (nextInDatabase) nextInDatabase->previousInDatabase = previousInDatabase;
    previousInDatabase = nextInDatabase = nullptr;
    database = nullptr;
}

bool KaTransaction::isCurrent() const {
    return database && database->getCurrentTransaction() == this;
}

// ---- Recording ---------------------------------------------------------------------------

void KaTransaction::setOperationPersistence(bool on) {
    operationPersistence = on;
    updateListeners();
}

void KaTransaction::setInversePersistence(bool on) {
    inversePersistence = on;
    updateListeners();
}

void KaTransaction::updateListeners() {
    if (!operationPersistence && !inversePersistence) {
        removeListeners();
        return;
    }
    if (isCurrent()) addListeners();
}

void KaTransaction::addListeners() {
    if (!database || listening) return;
    KaTransaction* owner = database->getRootTransaction();
    if (!owner) return;
    if (!owner->registered) {
        // The listener objects are made once; each is stored before it is
        // registered, so that a failure leaves nothing registered that the
        // root transaction does not own.
        if (!owner->persistentListener)
            owner->persistentListener.reset(new (std::nothrow)
                                                PersistentOperationsListener(database, owner));
        if (!owner->newListener)
            owner->newListener.reset(new (std::nothrow) NewOperationsListener(database, owner));
        if (!owner->deleteListener)
            owner->deleteListener.reset(new (std::nothrow)
                                            DeleteOperationsListener(database, owner));
        OutOfMemoryException::check(!owner->persistentListener || !owner->newListener ||
                                    !owner->deleteListener);
        owner->registered = true;
        database->addListener(owner->persistentListener.get(), nullptr,
                              KaPropInfo::propertyPreSetEvent());
        database->addListener(owner->newListener.get(), nullptr,
                              KaClass::classInstanceCreatedEvent());
        database->addListener(owner->deleteListener.get(), nullptr,
                              KaClass::classInstanceBeingDestroyedEvent());
    }
    ++owner->listeners;
    listening = true;
}

void KaTransaction::removeListeners() noexcept {
    if (!listening) return;
    listening = false;
    // The recording listeners stay registered until they next hear an event
    // while nobody listens (retireRecorders).
    if (KaTransaction* owner = database ? database->getRootTransaction() : nullptr)
        --owner->listeners;
}

void KaTransaction::retireRecorders() noexcept {
    if (!registered || listeners > 0 || !database) return;
    registered = false;
    FirstFailure failure;
    failure.run([&] {
        database->removeListener(persistentListener.get(), nullptr,
                                 KaPropInfo::propertyPreSetEvent());
        database->removeListener(newListener.get(), nullptr, KaClass::classInstanceCreatedEvent());
        database->removeListener(deleteListener.get(), nullptr,
                                 KaClass::classInstanceBeingDestroyedEvent());
    });
    if (failure.failed()) dropRecorders();  // destroyed listeners leave every list
    failure.drop();
    dropEmptyListenerManager(database);
}

void KaTransaction::dropRecorders() noexcept {
    registered = false;
    // A listener takes itself out of every list when it is destroyed, also
    // while a delivery walks the list.
    persistentListener.reset();
    newListener.reset();
    deleteListener.reset();
}

void KaTransaction::recordSet(KaPropertySetEvent* event) {
    KaInterface* object = event->getObject();
    KaPropInfo* prop = event->getProperty();
    // Values written while an instance is being built are not recorded.
    if (!object || !prop || object->getState() == KaInterface::kConstructed) return;
    if (!inversePersistence && !operationPersistence) return;
    KaDatabaseClient* client = event->getClient();
    void* newValue = event->getNewValue();
    if (compression) {
        // When the write that would absorb this one is the last operation,
        // the merged operation would take its place: it absorbs the new
        // value where it stands, and no operation is made.
        const int kind = KaSetOp::staticTypeIndex();
        for (KaInterface* c = node->getFirstDown(); c; c = c->getRight()) {
            KaOperation* op = operationOf(c);
            if (!op || op->getTypeIndex() != kind) continue;
            auto* earlier = static_cast<KaSetOp*>(op);
            if (!earlier->records(object, prop, inversePersistence)) continue;
            if (c == node->getLastDown()) {
                earlier->replaceNewValue(newValue);
                return;
            }
            break;
        }
    }
    if (inversePersistence) {
        KaDatabaseClient* internal = KaDatabaseClient::getInternalClient();
        struct OldValue {
            KaPropInfo* prop;
            KaInterface* object;
            void* value;
            ~OldValue() {
                if (value) prop->releaseValue(KaDatabaseClient::getInternalClient(), object, value);
            }
        } old{prop, object, prop->getValue(internal, object)};
        record(this, [&] { return new KaSetOp(client, object, prop, newValue, old.value); });
    } else if (operationPersistence) {
        record(this, [&] { return new KaSetOp(client, object, prop, newValue); });
    }
}

void KaTransaction::compress(KaOperation* op) {
    if (!compression || !op) return;
    const int kind = op->getTypeIndex();
    KaInterface* n = node;
    ExternalRefHold next(n->getFirstDown());
    ExternalRefHold current;
    while (KaInterface* child = next.get()) {
        current.reset(child);
        next.reset(child->getRight());
        KaOperation* earlier = operationOf(child);
        if (!earlier || earlier == op || earlier->getTypeIndex() != kind) continue;
        if (earlier->compressWith(op)) {
            child->destroy(KaDatabaseClient::getInternalClient());
            return;
        }
    }
}

void KaTransaction::addOperation(KaOperation* op) {
    // The creation reference goes on every way out, so that the node ends up
    // owned by the tree alone also when a listener of the attachment throws.
    KaInterface* opNode = op->getInterface();
    NodeRef created = NodeRef::adopt(opNode);
    opNode->addBelow(node);
}

KaTransaction* OperationsListener::recordingTransaction() const {
    KaTransaction* t = database->getCurrentTransaction();
    if (t && t->isListening() && t->getDatabase() == database) return t;
    // Nobody records now: the database's writes stop paying for these
    // listeners until a transaction listens again.
    transaction->retireRecorders();
    return nullptr;
}

bool PersistentOperationsListener::handleEvent(KaEvent* event) {
    KaTransaction* t = recordingTransaction();
    if (!t) return true;
    if (auto* setEvent = setEventOf(event)) t->recordSet(setEvent);
    return true;
}

bool NewOperationsListener::handleEvent(KaEvent* event) {
    KaTransaction* t = recordingTransaction();
    if (!t || !(t->getOperationPersistence() || t->getInversePersistence())) return true;
    auto* classEvent = dynamic_cast<KaClassEvent*>(event);
    KaInterface* instance = classEvent ? classEvent->getInstance() : nullptr;
    if (!instance) return true;
    KaDatabaseClient* client = event->getClient();
    record(t, [&] { return new KaNewOp(client, instance); });
    return true;
}

bool DeleteOperationsListener::handleEvent(KaEvent* event) {
    KaTransaction* t = recordingTransaction();
    if (!t || !(t->getOperationPersistence() || t->getInversePersistence())) return true;
    auto* classEvent = dynamic_cast<KaClassEvent*>(event);
    KaInterface* instance = classEvent ? classEvent->getInstance() : nullptr;
    if (!instance || instance->isDestroyed()) return true;
    KaDatabaseClient* client = event->getClient();
    record(t, [&] {
        auto* op = new KaDeleteOp(client, instance);
        // An inner node of a destroyed subtree hears of its destruction
        // before that reaches it: capture it now all the same.
        if (instance->getState() < KaInterface::kBeingDestroyed) op->capture();
        return op;
    });
    return true;
}

// ---- Ending ------------------------------------------------------------------------------

void KaTransaction::sendFrom(KaInterface* n, KaEventInfo* info) {
    if (n->isDestroyed() || !anyoneListensTo(n)) return;
    KaEvent event(n, info);
    n->sendE(KaDatabaseClient::getInternalClient(), info, &event, nullptr);
}

void KaTransaction::commit(KaErrorStatus* status) {
    // The commit runs listeners, which may destroy this transaction: only
    // the held node is used afterwards.
    KaInterface* n = node;
    ExternalRefHold hold(n);
    if (isCurrent()) {
        removeListeners();
        database->commitTransaction();
    } else {
        refuseNonCurrent(status);
    }
    sendFrom(n, KaDatabase::transactionCommittedEvent());
}

void KaTransaction::rollback(KaErrorStatus* status) {
    KaInterface* n = node;
    ExternalRefHold hold(n);
    if (isCurrent()) {
        removeListeners();
        // The undo's failures go to the caller's status.
        database->rollbackTransaction(status);
    } else {
        refuseNonCurrent(status);
    }
    sendFrom(n, KaDatabase::transactionRolledBackEvent());
}

void KaTransaction::undoForRollback(KaErrorStatus* status) {
    // Nothing the undo does is recorded: this transaction's listeners go
    // first, and the others ignore what happens while this one is current.
    removeListeners();
    KaInterface* n = node;
    ExternalRefHold hold(n);
    rollingBack = true;
    FirstFailure failure;
    failure.run([&] { undo(status); });
    if (!n->isDestroyed()) rollingBack = false;
    failure.rethrow();
}

// ---- Undo and redo -------------------------------------------------------------------------

void KaTransaction::apply(KaErrorStatus* status) {
    if (isCurrent()) {
        recordRefusal(status, "MustCommitBeforeRedo");
        return;
    }
    // Operations run listeners that may change the children or destroy this
    // transaction: hold the successor, take it before the child runs, and
    // stop once the node is destroyed. The child's redo holds the child.
    KaInterface* n = node;
    ExternalRefHold hold(n);
    ExternalRefHold next(n->getFirstDown());
    while (KaInterface* child = next.get()) {
        ExternalRefHold current;
        current.swap(next);
        next.reset(child->getRight());
        // One operation's failure, or its listeners', does not stop the others.
        FirstFailure failure;
        if (KaOperation* op = operationOf(child); op && !child->isDestroyed())
            failure.run([&] { op->redo(status); });
        if (failure.failed()) failure.record(status);
        if (n->isDestroyed()) return;
    }
}

void KaTransaction::applyInverse(KaErrorStatus* status) {
    if (isCurrent() && !rollingBack) {
        recordRefusal(status, "MustCommitBeforeUndo");
        return;
    }
    KaInterface* n = node;
    ExternalRefHold hold(n);
    ExternalRefHold next(n->getLastDown());
    while (KaInterface* child = next.get()) {
        ExternalRefHold current;
        current.swap(next);
        next.reset(child->getLeft());
        KaOperation* op = operationOf(child);
        FirstFailure failure;
        if (op && !child->isDestroyed() && op->isReversible())
            failure.run([&] { op->undo(status); });
        if (failure.failed()) failure.record(status);
        if (n->isDestroyed()) return;
    }
}

int KaTransaction::getTypeIndex() {
    if (sTransactionTypeIndex == 0) sTransactionTypeIndex = getNextTypeIndex();
    return sTransactionTypeIndex;
}

bool KaTransaction::isReversible() {
    for (KaInterface* child = node->getFirstDown(); child; child = child->getRight()) {
        KaOperation* op = operationOf(child);
        if (op && !op->isReversible()) return false;
    }
    return true;
}

}  // namespace kad
