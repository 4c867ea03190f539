// KaDatabase_test.cpp - clients, the transaction stack with its events, and the database registry.
#include "kad/instances/KaDatabase.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaDatabaseManager.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/kad.h"
#include "kad/transactions/KaTransaction.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/NodeFixtures.hpp"
#include "support/TestClasses.hpp"
#include "testing/AllocationFailure.hpp"

namespace kad {
namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addAccessEnvironment();

/// A database without package, released at the end of the test.
class DatabaseTest : public ::testing::Test {
protected:
    // The initializers rely on db being declared before dbNode. The listener is subscribed in the
    // body, when every member exists, and from then on the names of the three transaction events
    // collect in events in the order they are sent.
    DatabaseTest() : db(new KaDatabase("db", nullptr)), dbNode(db->getInterface()) {
        for (KaEventInfo* info :
             {KaDatabase::transactionBegunEvent(), KaDatabase::transactionCommittedEvent(),
              KaDatabase::transactionRolledBackEvent()})
            dbNode->addListener(&listener, dbNode, info);
    }
    // The body runs before the members are destroyed, so the listener is still alive while the
    // database goes. A test that has already let go of the database sets dbNode to null, and null
    // is then what gets released here.
    ~DatabaseTest() override { KaInterface::releaseReference(dbNode); }

    KaDatabase* db;
    KaInterface* dbNode;
    std::vector<std::string> events;
    // Declared after events, so it is destroyed before the vector it writes to.
    test::RecordingListener listener{&events};
};

using Events = std::vector<std::string>;

// The listener client counts as internal too. Being the listener client is a matter of identity
// rather than of kind: its copy still answers true for internal but false for listener.
TEST(KaDatabaseClient, SharedClientsGrantWhatTheirKindAllows) {
    struct Case {
        const char* name;
        KaDatabaseClient* client;
        bool internal, external, listener;
    } cases[] = {
        {"internal", KaDatabaseClient::getInternalClient(), true, false, false},
        {"external", KaDatabaseClient::getExternalClient(), false, true, false},
        {"listener", KaDatabaseClient::getListenerClient(), true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.client->isInternalClient(nullptr), c.internal);
        EXPECT_EQ(c.client->isExternalClient(), c.external);
        EXPECT_EQ(c.client->isListenerClient(), c.listener);
        // The copy belongs to the caller, hence the unique_ptr; the shared clients themselves are
        // not deleted here.
        std::unique_ptr<KaDatabaseClient> copy(c.client->copy());
        EXPECT_NE(copy.get(), c.client);
        EXPECT_EQ(copy->isInternalClient(nullptr), c.internal);
        EXPECT_FALSE(copy->isListenerClient())
            << "only the shared listener client is the listener client";
    }
    EXPECT_EQ(KaDatabaseClient::getInternalClient(), KaDatabaseClient::getInternalClient());
}

TEST_F(DatabaseTest, StartsWithTransactionLogOnUndoOffAndTheRootCurrent) {
    EXPECT_STREQ(db->getName(), "db");
    EXPECT_EQ(dbNode->getObject(), db);
    EXPECT_EQ(dbNode->getDatabase(), db);
    EXPECT_TRUE(db->isTransactionLog());
    EXPECT_FALSE(db->isUndo());
    EXPECT_EQ(db->getCurrentTransaction(), db->getRootTransaction());
    EXPECT_EQ(db->getApplication(), nullptr);
    db->setUndo(true);
    db->setTransactionLog(false);
    EXPECT_TRUE(db->isUndo());
    EXPECT_FALSE(db->isTransactionLog());
}

// The stack is a chain of nodes, root > outer > inner, with the current transaction at its lower
// end. The commit takes inner off and the rollback takes outer off, which leaves the root current
// again; each of the four calls sends one event.
TEST_F(DatabaseTest, NestedTransactionsPushAndPopOneAtATime) {
    KaTransaction* root = db->getRootTransaction();
    db->beginTransaction();
    KaTransaction* outer = db->getCurrentTransaction();
    db->beginTransaction();
    KaTransaction* inner = db->getCurrentTransaction();
    ASSERT_NE(outer, root);
    ASSERT_NE(inner, outer);
    EXPECT_EQ(outer->getInterface()->getUp(), root->getInterface());
    EXPECT_EQ(inner->getInterface()->getUp(), outer->getInterface());
    EXPECT_EQ(outer->getDatabase(), db);

    db->commitTransaction();
    EXPECT_EQ(db->getCurrentTransaction(), outer);
    EXPECT_EQ(outer->getInterface()->getFirstDown(), nullptr)
        << "the committed transaction is detached";
    db->rollbackTransaction();
    EXPECT_EQ(db->getCurrentTransaction(), root);
    EXPECT_EQ(root->getInterface()->getFirstDown(), nullptr);
    EXPECT_EQ(events, (Events{"TransactionBegun", "TransactionBegun", "TransactionCommitted",
                              "TransactionRolledBack"}));
}

// The root transaction is the floor of the stack: ending it in any of these ways leaves it
// current, sends no event and reports no error, even when a status object is there to take one.
TEST_F(DatabaseTest, CommitAndRollbackAtTheRootDoNothing) {
    KaErrorStatus status;
    db->commitTransaction();
    db->rollbackTransaction();
    db->rollbackTransaction(&status);
    db->endTransaction();
    EXPECT_EQ(db->getCurrentTransaction(), db->getRootTransaction());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(status.getNumberOfErrors(), 0);
}

// Begin events and commit events need not pair up. The second begin sends its event but pushes
// nothing, so the first commit already returns to the root and the second one finds nothing to
// pop: two begins, one commit.
TEST_F(DatabaseTest, WithTheLogOffBeginOnlySendsItsEvent) {
    db->beginTransaction();
    KaTransaction* open = db->getCurrentTransaction();
    db->setTransactionLog(false);
    db->beginTransaction();
    EXPECT_EQ(db->getCurrentTransaction(), open) << "nothing was pushed";
    db->commitTransaction();  // pops the transaction opened while the log was on
    EXPECT_EQ(db->getCurrentTransaction(), db->getRootTransaction());
    db->commitTransaction();  // at the root: nothing
    EXPECT_EQ(events, (Events{"TransactionBegun", "TransactionBegun", "TransactionCommitted"}));
}

TEST_F(DatabaseTest, EndTransactionPopsWithoutAnEvent) {
    db->beginTransaction();
    // Drops the event of the begin above, so that an empty list later speaks for endTransaction
    // alone.
    events.clear();
    db->endTransaction();
    EXPECT_EQ(db->getCurrentTransaction(), db->getRootTransaction());
    EXPECT_TRUE(events.empty());
}

// The transaction is popped before the committed event goes out. A throwing listener therefore
// cannot leave the finished transaction current, and the caller still gets the exception.
TEST_F(DatabaseTest, ListenerExceptionPropagatesAfterThePop) {
    db->beginTransaction();
    listener.onEvent = [](KaEvent*) -> bool { throw new GenericException("listener failed"); };
    try {
        db->commitTransaction();
        ADD_FAILURE() << "the listener's exception was lost";
    } catch (Exception* e) {
        // Exceptions are thrown as pointers, so whoever catches one has to delete it.
        std::unique_ptr<Exception> owned(e);
        EXPECT_STREQ(e->getMessage(), "listener failed");
    }
    EXPECT_EQ(db->getCurrentTransaction(), db->getRootTransaction());
}

TEST_F(DatabaseTest, HeldTransactionOutlivesItsEndAndItsDatabase) {
    // Two levels are opened on purpose: the commit ends the inner one, which the hold keeps alive,
    // while the outer one is still open when the database is released.
    db->beginTransaction();
    db->beginTransaction();
    KaInterface* held = db->getCurrentTransaction()->getInterface();
    // This reference lasts to the end of the test body, past the release of the database, so the
    // transaction node is let go when its database is no longer held by the test.
    ExternalRefHold hold(held);
    db->commitTransaction();
    EXPECT_FALSE(held->isDestroyed());
    EXPECT_EQ(held->getUp(), nullptr);
    // The database goes with one transaction still open; neither the open
    // one nor the held one may call back into it afterwards.
    KaInterface::releaseReference(std::exchange(dbNode, nullptr));
}

// ---- The registry ---------------------------------------------------------------------------

/// Makes a KaDatabaseManager play the package: registration hooks forward to it.
class PackageDatabaseTest : public ::testing::Test {
protected:
    // The manager comes first because the node is built around it. The hooks are lambdas without
    // captures: they find the manager through the application pointer they are given, and the
    // package node through a static member.
    PackageDatabaseTest()
        : manager(new KaDatabaseManager),
          packageNode(new KaInterface(manager, nullptr, nullptr, kSubTypeLibrary)) {
        sPackageNode = packageNode;
        upcalls->addDatabase = [](KaApplication* app, KaDatabase* d) {
            managerOf(app)->addDatabase(d);
        };
        upcalls->removeDatabase = [](KaApplication* app, KaDatabase* d) {
            managerOf(app)->removeDatabase(d);
        };
        upcalls->applicationNode = [](KaApplication*) { return sPackageNode; };
    }
    // The registry goes before the package node, so databases that are still registered are
    // released while the node that the applicationNode hook hands out exists. Tests that delete
    // the manager themselves must put a new one in its place.
    ~PackageDatabaseTest() override {
        delete manager;
        KaInterface::releaseReference(packageNode);
    }

    // Undoes the cast made in package(). The KaApplication pointer is just a disguised manager
    // pointer, so a hook must convert it back before using it.
    static KaDatabaseManager* managerOf(KaApplication* app) {
        return reinterpret_cast<KaDatabaseManager*>(app);
    }
    KaApplication* package() { return reinterpret_cast<KaApplication*>(manager); }

    // Static because the applicationNode hook captures nothing; the constructor sets it anew for
    // every test.
    static inline KaInterface* sPackageNode = nullptr;
    test::ScopedTable<InstanceUpcalls, instanceUpcalls> upcalls;
    KaDatabaseManager* manager;
    KaInterface* packageNode;
};

// The creation reference of a database made with a package ends up with the registry, so the test
// releases nothing itself. Adding the database a second time must not take another reference, or
// the single removal would not bring the node count back to its start.
TEST_F(PackageDatabaseTest, RegisteredDatabaseIsKeptByTheRegistry) {
    const int before = kaGetInterfaceCount();
    auto* db = new KaDatabase("sales", package());
    EXPECT_EQ(manager->getDatabase("sales"), db);
    EXPECT_EQ(manager->getDatabase("Sales"), nullptr) << "names are exact";
    EXPECT_EQ(db->getApplication(), packageNode);
    std::unique_ptr<Enumeration> all(manager->getDatabases());
    ASSERT_TRUE(all->hasMoreElements());
    EXPECT_EQ(all->nextElement(), db->getInterface());
    EXPECT_FALSE(all->hasMoreElements());
    manager->addDatabase(db);  // again: harmless
    EXPECT_EQ(manager->getDatabase("sales"), db);

    manager->removeDatabase(db);  // the registry's reference was the last one
    EXPECT_EQ(manager->getDatabase("sales"), nullptr);
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST_F(PackageDatabaseTest, SecondDatabaseOfTheSameNameIsRefused) {
    auto* first = new KaDatabase("sales", package());
    // Taken after the first database exists, so an equal count later means that the refused
    // constructor gave back every node it had made.
    const int before = kaGetInterfaceCount();
    try {
        new KaDatabase("sales", package());
        ADD_FAILURE() << "a second database took the name";
    } catch (Exception* e) {
        std::unique_ptr<Exception> owned(e);
        auto* id = dynamic_cast<ErrorIdException*>(e);
        ASSERT_NE(id, nullptr);
        EXPECT_STREQ(id->getId(), "TARSEL:class:DatabaseRedefined");
        EXPECT_NE(std::string(e->getMessage()).find("sales"), std::string::npos) << e->getMessage();
    }
    EXPECT_EQ(kaGetInterfaceCount(), before) << "the refused database left nothing behind";
    EXPECT_EQ(manager->getDatabase("sales"), first);

    // A database without package that has the name is not the registered one.
    auto* other = new KaDatabase("sales", nullptr);
    // Both calls fail with the same id, because the name belongs to another database. Removal thus
    // goes by the object as well as by the name; otherwise removing this one would drop the
    // registered one.
    for (int remove = 0; remove < 2; ++remove) {
        SCOPED_TRACE(remove ? "remove" : "add");
        try {
            remove ? manager->removeDatabase(other) : manager->addDatabase(other);
            ADD_FAILURE() << "no error";
        } catch (Exception* e) {
            std::unique_ptr<Exception> owned(e);
            EXPECT_STREQ(dynamic_cast<ErrorIdException*>(e)->getId(),
                         "TARSEL:class:DatabaseRedefined");
        }
        EXPECT_EQ(manager->getDatabase("sales"), first);
    }
    // The registry refused this database and took no reference, so the creation reference is still
    // the test's to release.
    KaInterface::releaseReference(other->getInterface());
}

TEST_F(PackageDatabaseTest, DatabaseWithoutPackageIsInNoRegistry) {
    auto* db = new KaDatabase("loose", nullptr);
    EXPECT_EQ(manager->getDatabase("loose"), nullptr);
    EXPECT_EQ(db->getApplication(), nullptr);
    KaInterface::releaseReference(db->getInterface());  // the creation reference was still held
}

// One of the two databases has a transaction open, so the count returns to its start only if that
// transaction's node goes as well.
TEST_F(PackageDatabaseTest, DestroyingTheRegistryReleasesItsDatabasesWithoutCallback) {
    const int before = kaGetInterfaceCount();
    new KaDatabase("a", package());
    auto* b = new KaDatabase("b", package());
    b->beginTransaction();
    // removeDatabase on the dying registry would throw or crash; the
    // databases must have forgotten their package.
    upcalls->removeDatabase = [](KaApplication*, KaDatabase*) { FAIL() << "called back"; };
    delete manager;
    manager = new KaDatabaseManager;  // for the fixture
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST_F(PackageDatabaseTest, DestroyingARegisteredDatabaseNodeUnregistersIt) {
    auto* db = new KaDatabase("gone", package());
    KaInterface* n = db->getInterface();
    // Destroying the node also makes the registry let go of it. The hold keeps the node's memory
    // valid so that isDestroyed can still be asked.
    ExternalRefHold hold(n);
    n->destroy(KaDatabaseClient::getInternalClient());
    EXPECT_TRUE(n->isDestroyed());
    EXPECT_EQ(manager->getDatabase("gone"), nullptr);
}

TEST_F(PackageDatabaseTest, TheRegistryTearsDownWithoutMemory) {
    const int before = kaGetInterfaceCount();
    new KaDatabase("a", package());
    new KaDatabase("b", package());
    {
        // Only the teardown runs inside this scope. The replacement manager is created after the
        // scope has closed, since that does need an allocation.
        AllocationFailureScope failing(AllocationFailureScope::Kind::AllAfter, 0);
        delete manager;
        manager = nullptr;
    }
    manager = new KaDatabaseManager;  // for the fixture
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

// ---- Databases and their instances -------------------------------------------------------------

/// A class whose instances live in a database of the test's own, with one
/// double property.
class DatabaseInstancesTest : public ::testing::Test {
protected:
    // The order of the members matters: width is looked up in cls, and dbNode is taken from db.
    // Setting the database on the class is what makes createObject put new instances into db.
    DatabaseInstancesTest()
        : cls(test::TestClassBuilder("Item")
                  .property("Width", KaTypeRepository::getType("double", false))
                  .build()),
          width(static_cast<KaPropInfo*>(cls->getProperty("Width", true)->getObject())),
          db(new KaDatabase("items", nullptr)),
          dbNode(db->getInterface()) {
        cls->database = db;
    }
    ~DatabaseInstancesTest() override { KaInterface::releaseReference(dbNode); }

    void setWidth(KaInterface* instance, double d) {
        instance->set(KaDatabaseClient::getInternalClient(), width, &d);
    }

    test::ScopedTestMetaClasses meta;
    std::unique_ptr<test::TestClass> cls;
    KaPropInfo* width;
    KaDatabase* db;
    KaInterface* dbNode;  // the creation reference is the test's
};

// Two things keep a database object alive, its node and the instances in it. Destroying the node
// with one instance left turns the database into an orphan that still answers but sends no events.
// When the instance is destroyed the count falls from 1 to 0 and the object goes, so db must not
// be used after that.
TEST_F(DatabaseInstancesTest, ADatabaseOutlivesItsNodeWhileInstancesLiveInIt) {
    KaInterface* instance = cls->createObject(KaDatabaseClient::getInternalClient(), nullptr);
    EXPECT_EQ(db->getInstanceCount(), 1);
    std::vector<std::string> log;
    test::RecordingListener onDatabase(&log, "db:");
    db->addListener(&onDatabase, nullptr, KaPropInfo::propertyPostSetEvent());

    dbNode->destroy(KaDatabaseClient::getInternalClient());
    EXPECT_TRUE(dbNode->isDestroyed());
    EXPECT_TRUE(db->isOrphaned());
    ASSERT_EQ(instance->getDatabase(), db);
    setWidth(instance, 3.0);  // looks at the database: it is still there, and silent
    EXPECT_TRUE(log.empty()) << "a destroyed database sends nothing";

    instance->destroy(KaDatabaseClient::getInternalClient());  // the database goes with it
    EXPECT_EQ(instance->getDatabase(), nullptr);
    // Destroying the instance ended its life in the tree but left the creation reference, which is
    // dropped here. The database node's own reference is left to the fixture.
    KaInterface::releaseReference(instance);
}

// The listener destroys the database while a set on an instance in it is still under way, once
// before the value is stored and once after. The instance keeps the database object alive, so the
// set can finish with a valid pointer.
TEST_F(DatabaseInstancesTest, ADatabaseListenerMayDestroyItsOwnDatabaseDuringASet) {
    KaInterface* instance = cls->createObject(KaDatabaseClient::getInternalClient(), nullptr);
    double value = 0;
    for (KaEventInfo* info :
         {KaPropInfo::propertyPreSetEvent(), KaPropInfo::propertyPostSetEvent()}) {
        SCOPED_TRACE(info->getName());
        auto* other = new KaDatabase("other", nullptr);
        instance->setDatabase(other);
        // There is no log to write to; onEvent does all the work. The listener is declared inside
        // the loop and so outlives the database it is added to, which goes further down in the
        // same round.
        test::RecordingListener destroying(nullptr);
        KaInterface* otherNode = other->getInterface();
        destroying.onEvent = [&](KaEvent*) {
            otherNode->destroy(KaDatabaseClient::getInternalClient());
            return true;
        };
        other->addListener(&destroying, nullptr, info);
        // The value grows with each round, 1.0 and then 2.0, so the second set does not repeat the
        // first.
        setWidth(instance, ++value);
        EXPECT_TRUE(otherNode->isDestroyed());
        EXPECT_EQ(instance->getDatabase(), other);
        EXPECT_EQ(other->getInstanceCount(), 1);
        // Moving the instance to db takes the count of the other database from 1 to 0, which frees
        // that object. Its node is still held by the creation reference, so otherNode stays valid
        // until the release that follows.
        instance->setDatabase(db);  // the last instance leaves: the destroyed database goes
        KaInterface::releaseReference(otherNode);
    }
    instance->destroy(KaDatabaseClient::getInternalClient());
    KaInterface::releaseReference(instance);
}

}  // namespace
}  // namespace kad
