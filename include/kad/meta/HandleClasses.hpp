// HandleClasses.hpp - "handle.Operation", "handle.transaction" and "handle.Database".
//
// The nodes of operations, transactions and databases have these classes;
// each node owns its object, which its class deletes with the node. An
// operation made from host code runs the methods "apply" and "invert" of
// its class; constructing a transaction with a database (or an instance of
// one) begins a transaction there; constructing a database with a package
// registers a new database in the package. Their methods ("undo", "redo",
// "commit", "rollback") throw the last error the operation recorded.
#pragma once

#include "kad/classmodel/KaClass.hpp"

namespace kad {

class KaEventInfo;

class KAD_API OperationKaClass : public KaClass {
public:
    static OperationKaClass* getInstance();

    /// A new KaRuntimeOperation, below `parent` when one is given; its node
    /// with the creation reference. The argument form ignores the arguments.
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return false; }
    /// Deletes the operation behind the node.
    void destroyObject(KaInterface* node) override;

protected:
    /// The subclass's constructor: named `literalName`, below this class.
    explicit OperationKaClass(const char* literalName);

private:
    OperationKaClass();
};

class KAD_API TransactionKaClass final : public OperationKaClass {
public:
    static TransactionKaClass* getInstance();

    /// Throws ConstructorMissingArgException* (class name, "database handle").
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    /// (database or instance node): begins a transaction in that database; a
    /// new reference to the node of the current transaction afterwards, or
    /// null without database.
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    /// A transaction holds operations.
    bool canThisClassContainOtherClass(KaClass* other) override;

private:
    TransactionKaClass();
};

class KAD_API DatabaseKaClass final : public KaClass {
public:
    static DatabaseKaClass* getInstance();

    /// Throws ConstructorMissingArgException* (class name, "package handle and database name").
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    /// (package node, name): a new database registered in the package; a new
    /// reference to its node. Throws ConstructorMissingArgException* without
    /// a package node or name, InvalidArgumentException* for a node that is
    /// not a package, DatabaseRedefinedException* for a taken name.
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    bool canOtherClassContainThisClass(KaClass*) override { return false; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }
    /// Deletes the database behind the node.
    void destroyObject(KaInterface* node) override;

private:
    DatabaseKaClass();
};

}  // namespace kad
