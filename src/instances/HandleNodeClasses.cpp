// HandleNodeClasses.cpp - plain classes for the nodes of databases, operations and transactions.
//
// The node of a database, an operation or a transaction owns its object: the
// node's class deletes the object when the node is destroyed. Until the
// handle package installs its own classes for these nodes, these plain ones
// do that job; they have no properties and cannot be constructed.
#include <new>

#include "instances/CoreLoad.hpp"
#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/transactions/KaOperation.hpp"

namespace kad {

namespace {

enum class Owned { kDatabase, kOperation };

class OwningNodeClass final : public KaClass {
public:
    OwningNodeClass(const char* className, Owned what, KaClass* super, bool containsOthers)
        : owned(what), containsOthers(containsOthers) {
        setName(className, false);
        if (super) setSuperClass(super);
    }

    KaInterface* createClassSpecificObject(KaInterface*) override { return nullptr; }
    KaInterface* createClassSpecificObject(KaInterface*, void**, int) override { return nullptr; }
    bool canOtherClassContainThisClass(KaClass*) override { return owned == Owned::kOperation; }
    bool canThisClassContainOtherClass(KaClass*) override { return containsOthers; }
    void destroyObject(KaInterface* instance) override {
        void* object = instance->getObject();
        if (!object) return;
        if (owned == Owned::kDatabase)
            KaDatabase::dispose(static_cast<KaDatabase*>(object));
        else
            delete static_cast<KaOperation*>(object);
    }

private:
    Owned owned;
    bool containsOthers;
};

KaClass* makeClass(const char* className, Owned what, KaClass* super, bool containsOthers) {
    auto* cls = new (std::nothrow) OwningNodeClass(className, what, super, containsOthers);
    OutOfMemoryException::check(cls == nullptr);
    return cls;
}

KaClass* operationNodeClass() {
    static KaClass* cls = makeClass("Operation", Owned::kOperation, nullptr, false);
    return cls;
}

KaClass* transactionNodeClass() {
    static KaClass* cls = makeClass("transaction", Owned::kOperation, operationNodeClass(), true);
    return cls;
}

KaClass* databaseNodeClass() {
    static KaClass* cls = makeClass("Database", Owned::kDatabase, nullptr, true);
    return cls;
}

}  // namespace

// Installed unless the handle package has put its classes in already.
void loading::installHandleNodeClasses() {
    InstanceUpcalls& up = instanceUpcalls();
    if (!up.databaseClass) up.databaseClass = databaseNodeClass;
    if (!up.operationClass) up.operationClass = operationNodeClass;
    if (!up.transactionClass) up.transactionClass = transactionNodeClass;
}

}  // namespace kad
