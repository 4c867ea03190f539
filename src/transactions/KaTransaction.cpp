// KaTransaction.cpp - transaction nodes and the walk over their operations.
#include "kad/transactions/KaTransaction.hpp"

#include "instances/InstanceUpcalls.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

namespace {

int sTransactionTypeIndex = 0;  // 0 until the first getTypeIndex()

KaOperation* operationOf(KaInterface* n) {
    return static_cast<KaOperation*>(n->getObject());
}

}  // namespace

KaTransaction::KaTransaction(KaDatabase* db, KaInterface* parent) : database(db) {
    joinDatabase();
    try {
        if (auto transactionClass = instanceUpcalls().transactionClass)
            node->setDatabaseClass(transactionClass());
        if (parent) node->addBelow(parent);
    } catch (...) {
        // The transaction is never finished. The node may be in the tree
        // already (a listener of the parent threw), which owns it from then
        // on, but it must no longer point at this transaction.
        leaveDatabase();
        node->setDatabaseClass(nullptr);
        node->setObject(nullptr);
        KaInterface::releaseReference(node);
        throw;
    }
    if (parent) KaInterface::releaseReference(node);  // the parent's children keep the node now
}

KaTransaction::~KaTransaction() {
    if (!database) return;
    if (database->getCurrentTransaction() == this) {
        try {
            database->commitTransaction();
        } catch (Exception* e) {
            delete e;  // a listener of the commit threw; a destructor cannot pass it on
        }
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
    if (previousInDatabase)
        previousInDatabase->nextInDatabase = nextInDatabase;
    else
        database->transactions = nextInDatabase;
    if (nextInDatabase) nextInDatabase->previousInDatabase = previousInDatabase;
    previousInDatabase = nextInDatabase = nullptr;
    database = nullptr;
}

void KaTransaction::apply(KaErrorStatus* status) {
    // Operations may run listeners that change the children: hold the current
    // child and its successor, and take the successor before the child runs.
    ExternalRefHold next(node->getFirstDown());
    ExternalRefHold current;
    while (KaInterface* child = next.get()) {
        current.reset(child);
        next.reset(child->getRight());
        if (KaOperation* op = operationOf(child)) op->redo(status);
    }
}

void KaTransaction::applyInverse(KaErrorStatus* status) {
    ExternalRefHold next(node->getLastDown());
    ExternalRefHold current;
    while (KaInterface* child = next.get()) {
        current.reset(child);
        next.reset(child->getLeft());
        KaOperation* op = operationOf(child);
        if (op && op->isReversible()) op->undo(status);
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

void KaTransaction::addOperation(KaOperation* op) {
    // The hold replaces the creation reference, so that the node ends up
    // owned by the tree alone also when a listener of the attachment throws.
    KaInterface* opNode = op->getInterface();
    InternalRefHold hold(opNode);
    KaInterface::releaseReference(opNode);
    opNode->addBelow(node);
}

}  // namespace kad
