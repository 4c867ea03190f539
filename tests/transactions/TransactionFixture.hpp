// TransactionFixture.hpp - a database with a class of counted values, for the operation tests.
//
// The fixture's class "Item" has two counted properties, "Value" and
// "Other", kept in the instance. Its instances belong to the fixture's
// database, below a container node "root" made before any transaction.
// Nodes made through the fixture are held until it goes; the node count and
// the live values return to where they started.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/transactions/KaSetOp.hpp"
#include "kad/transactions/KaTransaction.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/CountingType.hpp"
#include "support/TestClasses.hpp"

namespace kad::test {

/// Makes the library's own classes of operation nodes (and their tables)
/// before the first test, which would otherwise be charged for their nodes.
class TransactionEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        static bool done = false;
        if (done) return;
        done = true;
        KaClass* setOp = KaSetOp::getSetOpClass();
        setOp->getInterface();
        for (KaInterface* p = setOp->getProperties(); p; p = p->getRight())
            static_cast<KaPropInfo*>(p->getObject())->getInterface();
        instanceUpcalls().operationClass()->getMethod("apply");
        setOp->getMethod("apply");
    }
};

/// Adds the environments; call from a namespace-scope initializer of each test file.
inline ::testing::Environment* addTransactionEnvironment() {
    addAccessEnvironment();
    return ::testing::AddGlobalTestEnvironment(new TransactionEnvironment);
}

inline KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }

/// Runs a callback for every event it hears and logs its type.
class HookListener final : public KaListener {
public:
    explicit HookListener(std::vector<std::string>* log = nullptr) : log_(log) {}
    bool handleEvent(KaEvent* event) override {
        if (log_) log_->push_back(event->getType());
        if (onEvent) onEvent(event);
        return true;
    }
    std::function<void(KaEvent*)> onEvent;

private:
    std::vector<std::string>* log_;
};

/// The ids of the errors a status holds, oldest first.
inline std::vector<std::string> errorIds(KaErrorStatus& status) {
    std::vector<std::string> ids;
    for (int i = 0; i < status.getNumberOfErrors(); ++i) {
        auto* e = dynamic_cast<ErrorIdException*>(status.getError(i));
        ids.push_back(e ? e->getId() : "?");
    }
    return ids;
}

class TransactionTest : public ::testing::Test {
protected:
    TransactionTest() {
        cls = TestClassBuilder("Item").property("Value", &type).property("Other", &type).build();
        cls->database = db;
        value = static_cast<KaPropInfo*>(cls->getProperty("Value", true)->getObject());
        other = static_cast<KaPropInfo*>(cls->getProperty("Other", true)->getObject());
        root = make(nullptr);
    }
    ~TransactionTest() override {
        // Transactions first: their operations hold instances.
        while (db->getCurrentTransaction() != db->getRootTransaction()) db->endTransaction();
        KaTransaction* rootTransaction = db->getRootTransaction();
        rootTransaction->setOperationPersistence(false);
        rootTransaction->setInversePersistence(false);
        while (KaInterface* c = rootTransaction->getInterface()->getFirstDown())
            c->destroy(internal());
        held.clear();
        for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i)
            if (!nodes[i]->get()->isDestroyed()) nodes[i]->get()->destroy(internal());
        nodes.clear();
        KaInterface::releaseReference(rootCreation);
        cls.reset();
        KaInterface::releaseReference(dbNode);
        EXPECT_EQ(type.live(), 0) << "a value leaked or was destroyed twice";
    }

    /// A new instance below `parent` (or without parent), held by the fixture.
    KaInterface* make(KaInterface* parent, int v = 0) {
        KaInterface* n = cls->createObject(internal(), parent);
        nodes.push_back(std::make_unique<ExternalRefHold>(n));
        if (parent)
            KaInterface::releaseReference(n);  // the tree keeps it
        else if (!rootCreation)
            rootCreation = n;
        else
            KaInterface::releaseReference(n);  // the fixture's hold keeps it
        if (v) set(n, v);
        return n;
    }
    void set(KaInterface* n, int v, KaPropInfo* prop = nullptr) {
        void* cell = type.make(v);
        n->set(internal(), prop ? prop : value, cell);
        type.destroy(cell);
    }
    int get(KaInterface* n, KaPropInfo* prop = nullptr) {
        if (n->isDestroyed()) return -100;
        void* cell = n->get(internal(), prop ? prop : value);
        const int v = CountingType::valueOf(cell);
        n->release(internal(), prop ? prop : value, cell);
        return v;
    }
    /// Begins a transaction with the given flags and returns it.
    KaTransaction* begin(bool inverse = true, bool operations = false, bool compression = false) {
        db->beginTransaction();
        KaTransaction* t = db->getCurrentTransaction();
        t->compression = compression;
        t->setOperationPersistence(operations);
        t->setInversePersistence(inverse);
        return t;
    }
    /// Holds `t`'s node (as the host's transaction handle does) and commits it.
    KaTransaction* commitHeld(KaTransaction* t) {
        hold(t);
        t->commit(nullptr);
        return t;
    }
    void hold(KaOperation* op) {
        held.push_back(std::make_unique<ExternalRefHold>(op->getInterface()));
    }
    /// The names of the children of `n`, by their index in `nodes`.
    std::string shape(KaInterface* n) {
        std::string s;
        for (KaInterface* c = n->getFirstDown(); c; c = c->getRight()) {
            s += s.empty() ? "" : " ";
            s += std::to_string(indexOf(c));
            if (c->getFirstDown()) s += "(" + shape(c) + ")";
        }
        return s;
    }
    int indexOf(KaInterface* n) {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i]->get() == n) return static_cast<int>(i);
        return -1;
    }
    static int childCount(KaOperation* op) {
        int count = 0;
        for (KaInterface* c = op->getInterface()->getFirstDown(); c; c = c->getRight()) ++count;
        return count;
    }
    template <typename Op>
    static Op* child(KaOperation* op, int index) {
        KaInterface* c = op->getInterface()->getFirstDown();
        for (int i = 0; c && i < index; ++i) c = c->getRight();
        return c ? dynamic_cast<Op*>(static_cast<KaOperation*>(c->getObject())) : nullptr;
    }

    ScopedTestMetaClasses meta;
    CountingType type;
    KaDatabase* db = new KaDatabase("undo", nullptr);
    KaInterface* dbNode = db->getInterface();
    std::unique_ptr<TestClass> cls;
    KaPropInfo* value = nullptr;
    KaPropInfo* other = nullptr;
    KaInterface* rootCreation = nullptr;
    KaInterface* root = nullptr;
    std::vector<std::unique_ptr<ExternalRefHold>> held;   // transaction and operation nodes
    std::vector<std::unique_ptr<ExternalRefHold>> nodes;  // instances, in order of creation
};

}  // namespace kad::test
