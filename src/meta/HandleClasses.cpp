// HandleClasses.cpp - "handle.Operation", "handle.transaction" and "handle.Database": their properties, methods and construction.
#include "kad/meta/HandleClasses.hpp"

#include <initializer_list>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/transactions/KaOperation.hpp"
#include "kad/transactions/KaRuntimeOperation.hpp"
#include "kad/transactions/KaTransaction.hpp"
#include "kad/types/HandleTypes.hpp"
#include "kad/types/NumberTypes.hpp"
#include "kad/types/StringTypes.hpp"
#include "meta/MetaDescriptors.hpp"

namespace kad {

namespace {

using meta::ComputedMetaPropInfo;
using meta::MetaMethodInfo;
using meta::MetaPropInfo;
using meta::NoNodesPropInfo;
using Flag = KaPropInfoTemplate::StandardFlag;

// Set in their classes' constructors. Building the transaction class first asks for the operation
// class as its superclass, so this pointer is filled before gClassOfTransaction is.
OperationKaClass* gClassOfOperation = nullptr;
TransactionKaClass* gClassOfTransaction = nullptr;
DatabaseKaClass* gClassOfDatabase = nullptr;

// Does not check the node's class; OperationCallMI tests it beforehand, and the property accessors
// count on being given operation nodes.
KaOperation* operationOf(KaInterface* node) {
    return node ? static_cast<KaOperation*>(node->getObject()) : nullptr;
}

/// The transaction behind a node of the transaction class, else null.
KaTransaction* transactionOf(KaInterface* node) {
    // A plain operation node has no KaTransaction behind it, so the class is tested before the
    // cast; the flag properties then treat such a node as having no value.
    if (!node || !meta::isKindOf(node->getDatabaseClass(), gClassOfTransaction)) return nullptr;
    return static_cast<KaTransaction*>(node->getObject());
}

// ---- Operation -------------------------------------------------------------------------------

class OperationNamePI final : public MetaPropInfo {
public:
    OperationNamePI() : MetaPropInfo("Name", StringType::getType(), {Flag::kInit}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaOperation* op = operationOf(node);
        return op ? const_cast<char*>(op->getName()) : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        if (KaOperation* op = operationOf(node)) op->setName(static_cast<const char*>(value));
    }
};

class OperationParentPI final : public NoNodesPropInfo<MetaPropInfo> {
public:
    OperationParentPI() : NoNodesPropInfo("Parent", KaInterfaceType::getType(), {Flag::kInit}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        // The parent is not stored in the operation: it is the node above this one in the tree,
        // which is also what setValue changes.
        return node ? node->getUp() : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        // The last child of the new parent; no parent detaches the node.
        if (node) node->addBelow(static_cast<KaInterface*>(value));
    }
};

/// "undo", "redo", "commit" and "rollback": the operation's call with an
/// error status whose last error, if any, is thrown.
class OperationCallMI final : public MetaMethodInfo {
public:
    enum class Call { kUndo, kRedo, kCommit, kRollback };
    OperationCallMI(const char* literalName, Call call)
        : MetaMethodInfo(literalName, kPublic),
          call_(call) {}
    // The four methods share one path: find the node, check its class, make the call, then turn a
    // recorded error into an exception. A null node ends the call quietly, while a node of the
    // wrong class raises an error that names the class wanted.
    void invokeMethod(KaMethodSignature*, int*, void**, int nIn, void** inputs) override {
        KaInterface* node = meta::nodeArg(inputs, nIn, 0);
        if (!node) return;
        // commit and rollback cast the operation down to KaTransaction, so they insist on a
        // transaction node. undo and redo need only an operation, and accept transactions too
        // because that class derives from the operation class.
        const bool onTransaction = call_ == Call::kCommit || call_ == Call::kRollback;
        KaClass* required =
            onTransaction ? static_cast<KaClass*>(gClassOfTransaction) : gClassOfOperation;
        if (!meta::isKindOf(node->getDatabaseClass(), required))
            throw meta::firstArgumentError(onTransaction ? "handle.transaction"
                                                         : "handle.operation");
        KaOperation* op = operationOf(node);
        if (!op) return;
        ExternalRefHold hold(node);  // listeners of the call may release it
        // Collects what goes wrong during the call. Afterwards the last error is taken out of it
        // before being thrown, so that the exception does not depend on this local object. With
        // three errors, n is 3 and the one at index 2 is thrown.
        KaErrorStatus status;
        switch (call_) {
            case Call::kUndo:
                op->undo(&status);
                break;
            case Call::kRedo:
                op->redo(&status);
                break;
            case Call::kCommit:
                static_cast<KaTransaction*>(op)->commit(&status);
                break;
            case Call::kRollback:
                static_cast<KaTransaction*>(op)->rollback(&status);
                break;
        }
        // The host hears of the last failure; earlier ones go with the status.
        if (const int n = status.getNumberOfErrors(); n > 0)
            if (Exception* last = status.removeError(n - 1)) throw last;
    }

private:
    Call call_;
};

// ---- Transaction -----------------------------------------------------------------------------

/// "OperationStore", "InverseOperationStore" and "Compression".
class TransactionFlagPI final : public ComputedMetaPropInfo {
public:
    // Each value needs an arm in getValue and a case in setValue. kCompression is the fallback arm
    // in getValue, so a new value without an arm of its own would read the compression flag.
    enum class Which { kOperations, kInverses, kCompression };
    TransactionFlagPI(const char* literalName, Which which)
        : ComputedMetaPropInfo(literalName, OnOffBooleanType::getType(), {Flag::kInit}),
          which_(which) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaTransaction* t = transactionOf(node);
        if (!t) return nullptr;
        // The two persistence settings go through accessors, while compression is a plain member
        // of the transaction that is read and written directly.
        bool on = which_ == Which::kOperations ? t->getOperationPersistence()
                  : which_ == Which::kInverses ? t->getInversePersistence()
                                               : t->compression;
        return meta::newFlagValue(dataType, on);
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        // Writing to a node that is no transaction does nothing, just as reading one gives null.
        KaTransaction* t = transactionOf(node);
        if (!t) return;
        const bool on = meta::flagOf(value);
        switch (which_) {
            case Which::kOperations:
                t->setOperationPersistence(on);
                break;
            case Which::kInverses:
                t->setInversePersistence(on);
                break;
            case Which::kCompression:
                t->compression = on;
                break;
        }
    }

private:
    Which which_;
};

// The value is the first child node, so it follows the tree and not a separate list; setting an
// operation's Parent to the transaction puts it among these children.
class TransactionOperationsPI final : public NoNodesPropInfo<MetaPropInfo> {
public:
    TransactionOperationsPI()
        : NoNodesPropInfo("Operations", KaInterfaceArrayType::getType(),
                          {Flag::kPublicSet, Flag::kInit}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        return node ? node->getFirstDown() : nullptr;
    }
};

// ---- Database --------------------------------------------------------------------------------

KaDatabase* databaseOf(KaInterface* node) {
    // An unchecked cast: the transaction constructor tests the node's class before it comes here,
    // because its argument may be an instance of some other class.
    return node ? static_cast<KaDatabase*>(node->getObject()) : nullptr;
}

class DatabaseNamePI final : public MetaPropInfo {
public:
    DatabaseNamePI()
        : MetaPropInfo("Name", StringType::getType(), {Flag::kPublicSet, Flag::kInit}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaDatabase* db = databaseOf(node);
        return db ? const_cast<char*>(db->getName()) : nullptr;
    }
};

class DatabasePackagePI final : public NoNodesPropInfo<MetaPropInfo> {
public:
    DatabasePackagePI()
        : NoNodesPropInfo("Package", KaInterfaceType::getType(), {Flag::kPublicSet, Flag::kInit}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaDatabase* db = databaseOf(node);
        return db ? db->getApplication() : nullptr;
    }
};

// Taking KaPropInfo pointers lets one braced list mix properties of different types; they are
// added in the order written.
void addPropertyList(KaClass* cls, std::initializer_list<KaPropInfo*> list) {
    for (KaPropInfo* p : list) cls->addProperty(p);
}

// The signature accepts a handle of unspecified class, so checking the node's class is left to
// invokeMethod, which can name the class it wanted.
void addCallMethod(KaClass* cls, OperationCallMI* m) {
    m->addSignature({KaInterfaceType::getType()}, nullptr);
    meta::addOwnedMethod(cls, m);
}

}  // namespace

// ---- OperationKaClass ------------------------------------------------------------------------

OperationKaClass* OperationKaClass::getInstance() {
    if (!gClassOfOperation) new OperationKaClass;  // the constructor stores itself
    return gClassOfOperation;
}

OperationKaClass::OperationKaClass() {
    // Set first, so that a request for the operation class during the rest of this constructor
    // finds it.
    gClassOfOperation = this;
    setName("Operation", false);
    addPropertyList(this, {new OperationNamePI, new OperationParentPI});
    addEvent(KaOperation::operationUndoneEvent());
    addEvent(KaOperation::operationRedoneEvent());
    addCallMethod(this, new OperationCallMI("undo", OperationCallMI::Call::kUndo));
    addCallMethod(this, new OperationCallMI("redo", OperationCallMI::Call::kRedo));
    // An empty signature, as an operation can be created without arguments; transactions and
    // databases need at least one.
    addConstructorSignature(new KaMethodSignature);
}

// For derived classes. It sets the name and superclass but no global pointer, which the derived
// constructor must do itself. getInstance here means the one of OperationKaClass, so the operation
// class is created first if it does not exist yet.
OperationKaClass::OperationKaClass(const char* literalName) {
    setName(literalName, false);
    setSuperClass(getInstance());
}

KaInterface* OperationKaClass::createClassSpecificObject(KaInterface* parent) {
    auto* op = new KaRuntimeOperation;
    // Dropping the creation reference on a failure deletes the operation.
    NodeRef created = NodeRef::adopt(op->getInterface());
    // The new node may carry a different class from the one this hook was called on, for instance
    // when a derived class is being instantiated, so it is put right before the node enters the
    // tree.
    if (created->getDatabaseClass() != this) created->setDatabaseClass(this);
    // If this throws, created still owns the reference and the operation goes with it. Without a
    // parent the node simply stays unattached.
    if (parent) created->addBelow(parent);
    return created.release();  // the caller's
}

// The qualified name switches off virtual dispatch, so this form builds a KaRuntimeOperation even
// where a derived class overrides the shorter one. The arguments are ignored.
KaInterface* OperationKaClass::createClassSpecificObject(KaInterface* parent, void**, int) {
    return OperationKaClass::createClassSpecificObject(parent);
}

void OperationKaClass::destroyObject(KaInterface* node) { delete operationOf(node); }

// ---- TransactionKaClass ----------------------------------------------------------------------

TransactionKaClass* TransactionKaClass::getInstance() {
    if (!gClassOfTransaction) new TransactionKaClass;  // the constructor stores itself
    return gClassOfTransaction;
}

// The base constructor runs before the body, so the operation class exists and is linked as
// superclass before gClassOfTransaction is set.
TransactionKaClass::TransactionKaClass() : OperationKaClass("transaction") {
    gClassOfTransaction = this;
    using Which = TransactionFlagPI::Which;
    addPropertyList(this, {new TransactionFlagPI("OperationStore", Which::kOperations),
                           new TransactionFlagPI("InverseOperationStore", Which::kInverses),
                           new TransactionFlagPI("Compression", Which::kCompression),
                           new TransactionOperationsPI});
    // The undo and redo events are not repeated here, since the operation class declares them.
    addEvent(KaDatabase::transactionCommittedEvent());
    addEvent(KaDatabase::transactionRolledBackEvent());
    addCallMethod(this, new OperationCallMI("commit", OperationCallMI::Call::kCommit));
    addCallMethod(this, new OperationCallMI("rollback", OperationCallMI::Call::kRollback));
    // The argument type is a handle of unspecified class because either a database node or an
    // instance living in a database will do; createClassSpecificObject sorts out which one it got.
    auto* signature = new KaMethodSignature;
    signature->addArgument(KaInterfaceType::getType(), nullptr);
    addConstructorSignature(signature);
}

// Always throws, as a transaction cannot be opened without knowing its database.
KaInterface* TransactionKaClass::createClassSpecificObject(KaInterface*) {
    throw new ConstructorMissingArgException(getName(), "database handle");
}

// Allocates no transaction itself: it finds the database, has it begin a transaction, and returns
// the node of whichever transaction is then current, with a reference for the caller.
KaInterface* TransactionKaClass::createClassSpecificObject(KaInterface* parent, void** args,
                                                           int nargs) {
    auto* given = nargs > 0 && args ? static_cast<KaInterface*>(args[0]) : nullptr;
    // No arguments and a null first argument end up alike, in the shorter form's error about the
    // missing database handle.
    if (!given) return createClassSpecificObject(parent);
    // An instance stands for its database.
    KaDatabase* db = meta::isKindOf(given->getDatabaseClass(), DatabaseKaClass::getInstance())
                         ? databaseOf(given)
                         : given->getDatabase();
    // Reached with an instance that reports no database; the caller gets null rather than an
    // error.
    if (!db) return nullptr;
    // The listeners of "TransactionBegun" may destroy the database.
    ExternalRefHold hold(db->getInterface());
    // Remembered so that the handler can tell whether a new transaction was opened. Suppose T1 is
    // already current: if beginTransaction fails early, T1 is still current and is left alone; if
    // a listener throws once T2 is open, the two differ and T2 is closed. A test against null
    // could not tell these cases apart.
    KaTransaction* before = db->getCurrentTransaction();
    try {
        db->beginTransaction();
    } catch (...) {
        // A listener raised after the transaction opened: the caller gets no
        // handle to it, so it is closed again rather than left open for good.
        if (!hold.get()->isDestroyed() && db->getCurrentTransaction() != before)
            db->endTransaction();
        // Passes on the original exception once the database is back in order.
        throw;
    }
    // Has to be asked of the held node before db is used again, because db may point to a deleted
    // database by now.
    if (hold.get()->isDestroyed()) return nullptr;
    KaTransaction* current = db->getCurrentTransaction();
    // Listeners may also have ended the transaction already, so null is a possible result here
    // too.
    return current ? current->getInterface()->getReference() : nullptr;
}

// Since the transaction class derives from the operation class, this lets transactions nest as
// well as hold plain operations.
bool TransactionKaClass::canThisClassContainOtherClass(KaClass* other) {
    return meta::isKindOf(other, OperationKaClass::getInstance());
}

// ---- DatabaseKaClass -------------------------------------------------------------------------

DatabaseKaClass* DatabaseKaClass::getInstance() {
    if (!gClassOfDatabase) new DatabaseKaClass;  // the constructor stores itself
    return gClassOfDatabase;
}

DatabaseKaClass::DatabaseKaClass() {
    // Set before the properties and events are added; the transaction constructor later compares
    // its argument's class with this one.
    gClassOfDatabase = this;
    setName("Database", false);
    addPropertyList(this, {new DatabaseNamePI, new DatabasePackagePI});
    addEvent(KaDatabase::transactionBegunEvent());
    // Sent by databases and by their transactions alike: the transaction
    // class declares them, this class shares them.
    addExistingEvent(KaDatabase::transactionCommittedEvent());
    addExistingEvent(KaDatabase::transactionRolledBackEvent());
    // Package handle first, then the name, as createClassSpecificObject reads them.
    auto* signature = new KaMethodSignature;
    signature->addArgument(KaInterfaceType::getType(), nullptr);
    signature->addArgument(StringType::getType(), nullptr);
    addConstructorSignature(signature);
}

// Always throws, as both the package and the name are required.
KaInterface* DatabaseKaClass::createClassSpecificObject(KaInterface*) {
    throw new ConstructorMissingArgException(getName(), "package handle and database name");
}

// The package is checked before the name, so a call with a valid package alone gets as far as the
// error about the name. Only a null name is refused here; an empty string goes on to the
// KaDatabase constructor.
KaInterface* DatabaseKaClass::createClassSpecificObject(KaInterface*, void** args, int nargs) {
    auto* packageNode = nargs > 0 && args ? static_cast<KaInterface*>(args[0]) : nullptr;
    if (!packageNode) throw new ConstructorMissingArgException(getName(), "package handle");
    if (!meta::isKindOf(packageNode->getDatabaseClass(), SchemaUtil::getClassOfSchemaApp()) ||
        !packageNode->getObject())
        throw meta::firstArgumentError("schema.package");
    auto* name = nargs > 1 ? static_cast<const char*>(args[1]) : nullptr;
    if (!name)
        throw new ConstructorMissingArgException(getName(), "package handle and database name");
    auto* db = new KaDatabase(name, static_cast<KaApplication*>(packageNode->getObject()));
    // The reference is counted for the caller, who has to release it.
    return db->getInterface()->getReference();
}

void DatabaseKaClass::destroyObject(KaInterface* node) {
    // Goes through KaDatabase::dispose, not delete as for operations, so how and when the database
    // ends is decided there.
    if (KaDatabase* db = databaseOf(node)) KaDatabase::dispose(db);
}

}  // namespace kad
