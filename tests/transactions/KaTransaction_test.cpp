// KaTransaction_test.cpp - recording, compression, commit, rollback, undo and redo of transactions.
#include "kad/transactions/KaTransaction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kad/events/KaListenerManager.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/transactions/KaDeleteOp.hpp"
#include "kad/transactions/KaNewOp.hpp"
#include "kad/transactions/KaSetOp.hpp"
#include "kad/types/NumberTypes.hpp"
#include "testing/AllocationFailure.hpp"
#include "transactions/TransactionFixture.hpp"

namespace kad {
namespace {

// Records writes, creations and destructions in transactions on the fixture's database, ends them
// by commit or rollback, and checks what was recorded and what undo and redo make of it. The
// arguments of begin() switch on old values, plain operations and compression, in that order. A
// transaction must be held before commit to be replayed later, which hold() and commitHeld() do.
// Hook listeners run code in the middle of a delivery, so the last tests can destroy, begin or
// throw while a transaction is at work.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addTransactionEnvironment();

using test::internal;
using Log = std::vector<std::string>;
using TransactionTest = test::TransactionTest;

// Either flag alone is enough to record, but the old value is kept just with inverse persistence.
// With operations alone the recorded set has no old value, which makes the whole transaction
// irreversible; a transaction with no children counts as reversible.
TEST_F(TransactionTest, PersistenceFlagsDecideWhatIsRecorded) {
    struct Case {
        const char* name;
        bool operations, inverse;
        // The children come in the order of the changes: the set at 0, the creation at 1, the
        // destruction at 2.
        int recorded;  // set, creation and destruction
        bool reversible;
    } cases[] = {
        {"both off", false, false, 0, true},
        {"operations", true, false, 3, false},
        {"inverse", false, true, 3, true},
        {"both", true, true, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaInterface* item = make(root);
        KaTransaction* t = begin(c.inverse, c.operations);
        set(item, 5);
        KaInterface* created = make(root);
        created->destroy(internal());
        EXPECT_EQ(childCount(t), c.recorded);
        EXPECT_EQ(t->isReversible(), c.reversible);
        if (c.recorded) {
            auto* op = child<KaSetOp>(t, 0);
            ASSERT_NE(op, nullptr);
            EXPECT_EQ(op->getHasOldValue(), c.inverse);
            EXPECT_EQ(test::CountingType::valueOf(op->getNewValue()), 5);
            EXPECT_NE(child<KaNewOp>(t, 1), nullptr);
            EXPECT_NE(child<KaDeleteOp>(t, 2), nullptr);
        }
        t->commit(nullptr);
    }
}

// Recorders are not removed by the commit but by the first write that finds nobody recording. The
// second round shows that a new transaction installs them again after they have gone.
TEST_F(TransactionTest, ADatabaseNobodyRecordsInStopsHearingWritesAfterTheFirst) {
    KaInterface* item = make(root);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        KaTransaction* t = begin();
        set(item, 1);
        t->commit(nullptr);
        // Asserted first because the next line calls through the manager, which is null once the
        // recorders have retired.
        ASSERT_NE(db->getListenerManager(), nullptr);
        EXPECT_NE(db->getListenerManager()->getList(nullptr, KaPropInfo::propertyPreSetEvent()),
                  nullptr);
        set(item, 2);  // heard once more, by nobody who records
        EXPECT_EQ(db->getListenerManager(), nullptr)
            << "no manager left to make writes build events";
    }
}

TEST_F(TransactionTest, RetiringTheRecordersKeepsTheDatabasesOtherListeners) {
    // The recorders leave during the delivery of a write; a listener of the
    // same event on the database, ahead of them in the list or behind, still
    // hears that write and the later ones.
    enum class Added { kBefore, kWhileRecording };
    // The moment of adding decides the listener's position relative to the recorders, and removing
    // them from the list during delivery must skip it in neither position.
    for (Added added : {Added::kBefore, Added::kWhileRecording}) {
        SCOPED_TRACE(added == Added::kBefore ? "added before" : "added while recording");
        KaInterface* item = make(root);
        Log log;
        test::HookListener listener(&log);
        KaEventInfo* preSet = KaPropInfo::propertyPreSetEvent();
        if (added == Added::kBefore) db->addListener(&listener, nullptr, preSet);
        KaTransaction* t = begin();
        if (added == Added::kWhileRecording) db->addListener(&listener, nullptr, preSet);
        set(item, 1);
        t->commit(nullptr);
        log.clear();
        set(item, 2);  // the recorders retire while this write is delivered
        set(item, 3);
        // The write of 1 was cleared from the log, so the two entries are the writes of 2 and 3:
        // one during which the recorders leave, one after.
        EXPECT_EQ(log.size(), 2u);
        ASSERT_NE(db->getListenerManager(), nullptr);
        EXPECT_NE(db->getListenerManager()->getList(nullptr, preSet), nullptr);
        // The listener is a local of this round, so the database must let go of it before the
        // round ends.
        db->removeListener(&listener, nullptr, preSet);
    }
}

TEST_F(TransactionTest, OnlyTheCurrentTransactionRecords) {
    KaInterface* item = make(root);
    KaTransaction* outer = begin();
    KaTransaction* inner = begin(false);
    set(item, 1);
    // Inner records nothing, and the write is not passed up to outer either.
    EXPECT_EQ(childCount(outer), 1) << "the inner transaction is the outer one's only child";
    EXPECT_EQ(childCount(inner), 0);

    // A flag set while a nested transaction is current installs nothing.
    db->beginTransaction();
    // Inner is not current here, so the flag is stored but no recorder is installed, even after
    // the nested transaction has ended.
    inner->setInversePersistence(true);
    set(item, 2);
    db->commitTransaction();
    EXPECT_EQ(childCount(inner), 0);
    set(item, 3);
    EXPECT_EQ(childCount(inner), 0) << "nothing until a flag is set while current";
    // The flag is already on from the earlier call; setting it again while inner is current is
    // what starts the recording.
    inner->setInversePersistence(true);
    set(item, 4);
    EXPECT_EQ(childCount(inner), 1);
    hold(inner);
    inner->commit(nullptr);
    set(item, 5);
    EXPECT_EQ(childCount(outer), 1) << "the committed inner transaction left the outer one";
    // The count cannot tell the cases apart: inner's leaving takes it from 1 to 0 and the write of
    // 5 back to 1. The class of the child shows that outer has resumed recording.
    EXPECT_NE(child<KaSetOp>(outer, 0), nullptr);
    outer->commit(nullptr);
}

TEST_F(TransactionTest, ValuesSetWhileBuildingAreNotRecorded) {
    KaTransaction* t = begin();
    // The class's factory values are written before the instance is active.
    test::TestPropInfo* prop = static_cast<test::TestPropInfo*>(value);
    // Must be set before the instance is made, since creation is when factory values are written.
    prop->setFactoryValue(type.make(7));
    KaInterface* item = make(root);
    EXPECT_EQ(get(item), 7);
    ASSERT_EQ(childCount(t), 1);
    EXPECT_NE(child<KaNewOp>(t, 0), nullptr);
    // Taken back so that instances made later no longer start with 7.
    prop->setFactoryValue(nullptr);
    t->commit(nullptr);
}

TEST_F(TransactionTest, CompressionKeepsOneSetWithTheFirstOldAndTheLastNewValue) {
    KaInterface* item = make(root, 1);
    KaInterface* second = make(root, 1);
    // The lambda is called at once: it opens and fills the transaction, and commitHeld then
    // receives it, still open, to commit it and keep it alive for the replay.
    KaTransaction* t = commitHeld([&] {
        KaTransaction* open = begin(true, false, true);
        set(item, 2);
        set(second, 20);
        set(item, 3);
        set(item, 4, other);
        set(item, 5);
        return open;
    }());
    // The five sets shrink to three. The set to 3 absorbs the one to 2 and moves behind second's;
    // the set of other follows; the set to 5 absorbs the one to 3 and moves to the end. That
    // leaves second, other and value, the last going from 1 to 5.
    ASSERT_EQ(childCount(t), 3);
    auto* last = child<KaSetOp>(t, 2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getObject(), item) << "the merged operation is at the place of the last set";
    EXPECT_EQ(test::CountingType::valueOf(last->getOldValue()), 1);
    EXPECT_EQ(test::CountingType::valueOf(last->getNewValue()), 5);
    t->undo(nullptr);
    EXPECT_EQ(get(item), 1);
    EXPECT_EQ(get(second), 1);
    EXPECT_EQ(get(item, other), 0);
    t->redo(nullptr);
    EXPECT_EQ(get(item), 5);
    EXPECT_EQ(get(item, other), 4);
}

// Operations keep values of the number types in place: compression moves the
// first old value from the absorbed operation to the one that stays, and the
// bytes of every width come back exactly on undo and redo.
TEST_F(TransactionTest, NumberValuesSurviveCompressionUndoAndRedo) {
    struct Case {
        const char* name;
        KaDataType* type;
        // put and read need not be inverses; they just have to keep the tested numbers apart. For
        // 4, int16 stores -4, and double stores 4.25 and reads 17. bool stores v % 2, so a's old
        // value 1 and new value 4 still differ, as 1 and 0.
        void (*put)(void* cell, int v);
        int (*read)(const void* cell);
    } cases[] = {
        {"bool", BooleanDataType::getType(),
         [](void* c, int v) { *static_cast<std::uint8_t*>(c) = static_cast<std::uint8_t>(v % 2); },
         [](const void* c) { return static_cast<int>(*static_cast<const std::uint8_t*>(c)); }},
        {"int16", ShortDataType::getType(),
         [](void* c, int v) { *static_cast<std::int16_t*>(c) = static_cast<std::int16_t>(-v); },
         [](const void* c) { return static_cast<int>(*static_cast<const std::int16_t*>(c)); }},
        {"int32", IntDataType::getType(),
         [](void* c, int v) { *static_cast<std::int32_t*>(c) = v * 100'000; },
         [](const void* c) { return static_cast<int>(*static_cast<const std::int32_t*>(c)); }},
        {"double", DoubleDataType::getType(),
         [](void* c, int v) { *static_cast<double*>(c) = v + 0.25; },
         [](const void* c) { return static_cast<int>(*static_cast<const double*>(c) * 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto numbers = test::TestClassBuilder("Numbers").property("N", c.type).build();
        // Ties the class to the fixture's database, whose recorders have to hear the writes to its
        // instances.
        numbers->database = db;
        auto* n = static_cast<KaPropInfo*>(numbers->getProperty("N", true)->getObject());
        // Sends v through the same conversion as a stored value, so results are compared in the
        // form read returns.
        const auto expect = [&](int v) {
            // Eight aligned bytes fit the widest type in the table, double.
            alignas(8) unsigned char cell[8];
            c.put(cell, v);
            return c.read(cell);
        };
        const auto write = [&](KaInterface* node, int v) {
            alignas(8) unsigned char cell[8];
            c.put(cell, v);
            node->set(internal(), n, cell);
        };
        const auto read = [&](KaInterface* node) {
            // The value is read before the release, as the cell is just on loan between get and
            // release.
            void* value = node->get(internal(), n);
            const int v = value ? c.read(value) : -1;
            node->release(internal(), n, value);
            return v;
        };
        KaInterface* a = numbers->createObject(internal(), nullptr);
        KaInterface* b = numbers->createObject(internal(), nullptr);
        write(a, 1);
        write(b, 1);
        KaTransaction* t = commitHeld([&] {
            KaTransaction* open = begin(true, false, true);
            write(a, 2);
            write(b, 6);
            write(a, 3);  // absorbs the first set of a
            write(a, 4);  // the last operation takes the new value in place
            return open;
        }());
        // One operation for b and one for a. The third write to a finds its own operation last and
        // updates it, so no further operation appears.
        ASSERT_EQ(childCount(t), 2);
        auto* merged = child<KaSetOp>(t, 1);
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(c.read(merged->getOldValue()), expect(1));
        EXPECT_EQ(c.read(merged->getNewValue()), expect(4));
        t->undo(nullptr);
        EXPECT_EQ(read(a), expect(1));
        EXPECT_EQ(read(b), expect(1));
        t->redo(nullptr);
        EXPECT_EQ(read(a), expect(4));
        EXPECT_EQ(read(b), expect(6));
        // Lets the transaction go while the instances and the class it refers to still exist; the
        // class is a local of this round.
        held.clear();
        for (KaInterface* node : {a, b}) {
            node->destroy(internal());
            // These instances come from createObject and not from the fixture's make, so the test
            // gives back the reference itself.
            KaInterface::releaseReference(node);
        }
    }
}

// The value an undo or redo writes belongs to the set operation; a listener
// of that write that destroys the transaction, and with it the operation,
// must not pull the value from under the write. Values of a counted type
// live in cells of their own, numbers in the operation.
TEST_F(TransactionTest, DestroyingTheTransactionDuringItsWriteKeepsTheValueWritten) {
    auto numbers = test::TestClassBuilder("Numbers").property("N", IntDataType::getType()).build();
    numbers->database = db;
    auto* n = static_cast<KaPropInfo*>(numbers->getProperty("N", true)->getObject());
    const auto writeNumber = [&](KaInterface* node, std::int32_t v) {
        node->set(internal(), n, &v);
    };
    const auto readNumber = [&](KaInterface* node) {
        void* cell = node->get(internal(), n);
        const std::int32_t v = cell ? *static_cast<std::int32_t*>(cell) : -1;
        node->release(internal(), n, cell);
        return v;
    };
    KaEventInfo* preSet = KaPropInfo::propertyPreSetEvent();
    // Four combinations: a value in a cell of its own or in the operation, each written by undo
    // and by redo.
    for (bool number : {false, true}) {
        for (bool redo : {false, true}) {
            SCOPED_TRACE(std::string(number ? "number" : "counted") + (redo ? ", redo" : ", undo"));
            KaInterface* item = number ? numbers->createObject(internal(), nullptr) : make(root, 1);
            if (number) writeNumber(item, 1);
            KaTransaction* t = begin();
            if (number)
                writeNumber(item, 2);
            else
                set(item, 2);
            // Keeps the node through the commit and through its destruction by the listener, so
            // that isDestroyed can still be asked afterwards.
            ExternalRefHold transaction(t->getInterface());
            t->commit(nullptr);
            // Redo needs something undone first. This runs before the listener is added, so the
            // listener hears the write under test and not this one.
            if (redo) t->undo(nullptr);
            test::HookListener listener;
            // The event comes before the value is stored, so the operation that supplied the value
            // is destroyed in the middle of its own write.
            listener.onEvent = [&](KaEvent*) { transaction.get()->destroy(internal()); };
            db->addListener(&listener, nullptr, preSet);
            KaErrorStatus status;
            if (redo)
                t->redo(&status);
            else
                t->undo(&status);
            db->removeListener(&listener, nullptr, preSet);
            EXPECT_TRUE(transaction.get()->isDestroyed());
            // The write must still arrive in full: redo brings back 2, undo brings back 1.
            EXPECT_EQ(number ? readNumber(item) : get(item), redo ? 2 : 1);
            if (number) {
                item->destroy(internal());
                KaInterface::releaseReference(item);
            }
        }
    }
}

TEST_F(TransactionTest, SetsWithAndWithoutOldValueDoNotMerge) {
    KaInterface* item = make(root, 1);
    KaTransaction* t = begin(false, true, true);
    set(item, 2);
    // From here sets carry an old value. Merging the set to 3 into the earlier one would mix a
    // reversible change with one that cannot be undone, so the count goes to 2; the set to 4 then
    // joins the set to 3.
    t->setInversePersistence(true);
    set(item, 3);
    EXPECT_EQ(childCount(t), 2);
    set(item, 4);
    EXPECT_EQ(childCount(t), 2) << "the two reversible sets merge";
    t->commit(nullptr);
}

TEST_F(TransactionTest, CommitAndRollbackOfANonCurrentTransactionReportAndStillSendTheirEvent) {
    KaTransaction* t = begin();
    // Without this the transaction would go at the commit, and the calls on it below would have no
    // object.
    hold(t);
    t->commit(nullptr);
    Log log;
    test::HookListener listener(&log);
    KaInterface* n = t->getInterface();
    n->addListener(&listener, n, KaDatabase::transactionCommittedEvent());
    n->addListener(&listener, n, KaDatabase::transactionRolledBackEvent());
    // Makes another transaction current, so that the finished one is ended out of turn.
    KaTransaction* open = begin();
    struct Case {
        const char* name;
        void (KaTransaction::*end)(KaErrorStatus*);
        const char* event;
    } cases[] = {{"commit", &KaTransaction::commit, "TransactionCommitted"},
                 {"rollback", &KaTransaction::rollback, "TransactionRolledBack"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        KaErrorStatus status;
        (t->*c.end)(&status);
        // Rollback reports the same id as commit.
        EXPECT_EQ(test::errorIds(status),
                  std::vector<std::string>{"TARSEL:class:NonCurrentCommit"});
        EXPECT_EQ(log, Log{c.event});
        EXPECT_EQ(db->getCurrentTransaction(), open) << "nothing ended";
        (t->*c.end)(nullptr);  // without a status nothing is reported
    }
    open->commit(nullptr);
}

TEST_F(TransactionTest, CommitAndRollbackOfTheRootEndNothingAndUndoNothing) {
    KaInterface* item = make(root, 1);
    KaTransaction* rootTransaction = db->getRootTransaction();
    rootTransaction->setInversePersistence(true);
    set(item, 2);
    // The root transaction has nothing above it to return to, so both calls must leave it current,
    // and rollback must not undo the recorded write.
    for (auto end : {&KaTransaction::commit, &KaTransaction::rollback}) {
        KaErrorStatus status;
        (rootTransaction->*end)(&status);
        EXPECT_EQ(status.getNumberOfErrors(), 0);
        EXPECT_EQ(db->getCurrentTransaction(), rootTransaction);
        EXPECT_EQ(get(item), 2) << "the root's changes stay";
        EXPECT_EQ(childCount(rootTransaction), 1);
    }
    // Neither call ended the root transaction, so its recording has to be switched off by hand.
    rootTransaction->setInversePersistence(false);
}

TEST_F(TransactionTest, CommitSendsTheDatabaseEventThenTheTransactionEvent) {
    Log log;
    test::HookListener dbListener(&log);
    test::HookListener tListener(&log);
    // This listener adds no mark, so in the log the plain entry is the database's event and the
    // marked one the transaction's; their order is what is tested.
    dbNode->addListener(&dbListener, dbNode, KaDatabase::transactionCommittedEvent());
    KaTransaction* t = begin();
    hold(t);
    KaInterface* n = t->getInterface();
    tListener.onEvent = [&](KaEvent* e) {
        // Relies on the listener logging the event's name before it calls this hook; on an empty
        // log, back() would be undefined.
        log.back() += e->getSourceInterface() == n ? "@t" : "@?";
    };
    n->addListener(&tListener, n, KaDatabase::transactionCommittedEvent());
    KaErrorStatus status;
    t->commit(&status);
    EXPECT_EQ(status.getNumberOfErrors(), 0);
    EXPECT_EQ(log, (Log{"TransactionCommitted", "TransactionCommitted@t"}));
    EXPECT_EQ(db->getCurrentTransaction(), db->getRootTransaction());
    EXPECT_EQ(n->getUp(), nullptr);
}

// A transaction that is still current could record the writes of its own replay, so undo and redo
// report an error and leave value and children as they are.
TEST_F(TransactionTest, UndoAndRedoOfTheCurrentTransactionAreRefused) {
    KaInterface* item = make(root, 1);
    KaTransaction* t = begin();
    set(item, 2);
    struct Case {
        const char* name;
        void (KaOperation::*run)(KaErrorStatus*);
        const char* id;
    } cases[] = {{"undo", &KaOperation::undo, "TARSEL:class:MustCommitBeforeUndo"},
                 {"redo", &KaOperation::redo, "TARSEL:class:MustCommitBeforeRedo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaErrorStatus status;
        (t->*c.run)(&status);
        EXPECT_EQ(test::errorIds(status), std::vector<std::string>{c.id});
        EXPECT_EQ(get(item), 2);
        EXPECT_EQ(childCount(t), 1) << "nothing recorded by the refused call";
    }
    t->commit(nullptr);
}

TEST_F(TransactionTest, UndoSkipsIrreversibleSetsAndRedoAppliesEverything) {
    KaInterface* a = make(root, 1);
    KaInterface* b = make(root, 1);
    KaTransaction* t = commitHeld([&] {
        KaTransaction* open = begin(true);
        set(a, 2);
        // Switching the flags halfway gives one transaction two kinds of set: a's with an old
        // value, b's with just the new one.
        open->setInversePersistence(false);
        open->setOperationPersistence(true);
        set(b, 3);
        return open;
    }());
    EXPECT_FALSE(t->isReversible());
    Log log;
    test::HookListener listener(&log);
    // Listens on each child as well as on the transaction, so the log shows which operations were
    // really undone: b's is skipped without an event.
    for (KaInterface* c = t->getInterface()->getFirstDown(); c; c = c->getRight())
        c->addListener(&listener, c, KaOperation::operationUndoneEvent());
    KaInterface* n = t->getInterface();
    n->addListener(&listener, n, KaOperation::operationUndoneEvent());
    n->addListener(&listener, n, KaOperation::operationRedoneEvent());
    t->undo(nullptr);
    EXPECT_EQ(get(a), 1);
    EXPECT_EQ(get(b), 3) << "the write without old value stays";
    EXPECT_EQ(log, (Log{"OperationUndone", "OperationUndone"}))
        << "one operation and the transaction";
    set(b, 9);
    // Redo writes the recorded new values whatever the current ones are: a goes from 1 to 2, b
    // from 9 to 3.
    t->redo(nullptr);
    EXPECT_EQ(get(a), 2);
    EXPECT_EQ(get(b), 3);
}

TEST_F(TransactionTest, RollbackRestoresValuesAndRemovesCreatedInstancesRecordingNothing) {
    KaInterface* item = make(root, 1);
    KaTransaction* outer = begin();
    set(item, 2);
    KaTransaction* t = begin(true, true, false);
    set(item, 3);
    KaInterface* created = make(item);
    set(created, 4);
    item->destroy(internal());
    ASSERT_TRUE(item->isDestroyed());
    // Taken before the rollback and compared after it, so the check does not depend on how many
    // operations the destruction of the subtree records.
    const int recorded = childCount(t);
    hold(t);
    KaErrorStatus status;
    // Undoing runs backwards: item is revived, the creation of created is undone, and item's value
    // goes from 3 to 2. It stops at 2 because the write from 1 to 2 belongs to outer.
    t->rollback(&status);
    EXPECT_EQ(status.getNumberOfErrors(), 0);
    EXPECT_EQ(db->getCurrentTransaction(), outer);
    EXPECT_FALSE(item->isDestroyed());
    EXPECT_EQ(get(item), 2);
    EXPECT_TRUE(created->isDestroyed());
    EXPECT_EQ(shape(root), "1");
    EXPECT_EQ(childCount(t), recorded) << "the undoing changes were recorded nowhere";
    EXPECT_EQ(childCount(outer), 1);
    outer->commit(nullptr);
}

TEST_F(TransactionTest, DatabaseRollbackOfARecordingTransactionRecordsNothing) {
    KaInterface* item = make(root, 1);
    KaTransaction* t = begin(true, true);
    set(item, 2);
    make(root);
    hold(t);
    // Acts on the current transaction, here t with both flags on. The write back to 1 and the
    // removal of the new node must not be added to its two children.
    db->rollbackTransaction();
    EXPECT_EQ(get(item), 1);
    EXPECT_EQ(childCount(t), 2);
    EXPECT_EQ(db->getCurrentTransaction(), db->getRootTransaction());
}

TEST_F(TransactionTest, DestroyingTheCurrentTransactionsNodeCommitsIt) {
    Log log;
    test::HookListener listener(&log);
    dbNode->addListener(&listener, dbNode, KaDatabase::transactionCommittedEvent());
    KaTransaction* outer = begin();
    KaTransaction* t = begin();
    // Destroying the node does the work of a commit: outer becomes current again and the database
    // sends its event. The log is checked before outer's own commit, which would add a second
    // entry.
    t->getInterface()->destroy(internal());
    EXPECT_EQ(db->getCurrentTransaction(), outer);
    EXPECT_EQ(log, Log{"TransactionCommitted"});
    outer->commit(nullptr);
}

TEST_F(TransactionTest, UndoAfterTheInstanceWasDestroyedElsewhereChangesNothing) {
    KaInterface* item = make(root, 1);
    KaInterface* created = nullptr;
    KaTransaction* t = commitHeld([&] {
        KaTransaction* open = begin();
        set(item, 2);
        created = make(root);
        return open;
    }());
    // No transaction is recording by now, so no delete operation retains the instance. Undo and
    // redo of its set, and of the creation of the other instance, must pass over them without an
    // error.
    item->destroy(internal());
    created->destroy(internal());  // not recorded: gone for good
    KaErrorStatus status;
    t->undo(&status);
    t->redo(&status);
    EXPECT_EQ(status.getNumberOfErrors(), 0);
    EXPECT_TRUE(item->isDestroyed());
    EXPECT_TRUE(created->isDestroyed());
}

TEST_F(TransactionTest, RecordingSurvivesRunningOutOfMemory) {
    KaInterface* item = make(root, 1);
    // Each round fails a later allocation, so the failure moves step by step through the write,
    // the creation and the destruction.
    for (long n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        KaTransaction* t = begin();
        hold(t);
        {
            // The scope closes before the commit, so commit, undo and redo run with memory
            // available on whatever part was recorded.
            AllocationFailureScope failing(AllocationFailureScope::Kind::Nth, n);
            void* cell = type.make(static_cast<int>(n));
            try {
                item->set(internal(), value, cell);
            } catch (Exception* e) {
                // Exceptions are thrown as pointers here, so the handler that catches one has to
                // delete it.
                delete e;
            }
            type.destroy(cell);
            try {
                make(root)->destroy(internal());
            } catch (Exception* e) {
                delete e;
            }
        }
        t->commit(nullptr);
        KaErrorStatus status;
        t->undo(&status);
        // Item is just written, never destroyed, in this test, so a half-recorded transaction must
        // not make undo destroy it.
        EXPECT_FALSE(item->isDestroyed());
        t->redo(&status);
    }
}

// ---- Hostile listeners ---------------------------------------------------------------------

TEST_F(TransactionTest, ListenerDestroysTheTransactionDuringUndo) {
    KaInterface* a = make(root, 1);
    KaInterface* b = make(root, 1);
    KaTransaction* t = commitHeld([&] {
        KaTransaction* open = begin();
        set(a, 2);
        set(b, 2);
        return open;
    }());
    KaInterface* n = t->getInterface();
    test::HookListener listener;
    listener.onEvent = [&](KaEvent*) { n->destroy(internal()); };
    // Undo walks from the last child to the first. The listener sits on b's operation, so b is
    // already back at 1 when the transaction goes, and a's operation is never reached.
    KaInterface* lastOp = n->getLastDown();
    lastOp->addListener(&listener, lastOp, KaOperation::operationUndoneEvent());
    KaErrorStatus status;
    t->undo(&status);
    EXPECT_TRUE(n->isDestroyed());
    EXPECT_EQ(get(b), 1);
    EXPECT_EQ(get(a), 2) << "the walk stops with its transaction";
    EXPECT_EQ(db->getCurrentTransaction(), db->getRootTransaction());
}

TEST_F(TransactionTest, ListenerBeginsATransactionDuringRollback) {
    KaInterface* a = make(root, 1);
    KaTransaction* outer = begin();
    KaTransaction* t = begin();
    set(a, 2);
    set(a, 3);
    test::HookListener listener;
    int begun = 0;
    // Runs once for each of the two undone sets. The first undo writes 2 and opens a transaction;
    // the second writes 1, which that transaction records, and opens another.
    listener.onEvent = [&](KaEvent*) {
        ++begun;
        db->beginTransaction();
        db->getCurrentTransaction()->setInversePersistence(true);
    };
    for (KaInterface* c = t->getInterface()->getFirstDown(); c; c = c->getRight())
        c->addListener(&listener, c, KaOperation::operationUndoneEvent());
    t->rollback(nullptr);
    EXPECT_EQ(begun, 2);
    EXPECT_EQ(get(a), 1)
        << "later undoing writes are recorded by the listener's transaction, not lost";
    // Two transactions opened by the listener are still above t at this point, and the rollback
    // has to end them along with it.
    EXPECT_EQ(db->getCurrentTransaction(), outer)
        << "the rollback ends what is above the outer transaction";
    // Neither t nor the listener's transactions may stay behind as children of outer.
    EXPECT_EQ(outer->getInterface()->getFirstDown(), nullptr);
    outer->commit(nullptr);
}

TEST_F(TransactionTest, EndingATransactionMovedBelowAnotherNodeLeavesTheRootCurrent) {
    // Below the database's node the parent's object is the database, which
    // must not be taken for a transaction.
    KaTransaction* t = begin();
    hold(t);
    ASSERT_NE(db->getInterface(), nullptr);
    // Moves the open transaction away from its proper parent, where ending it would normally find
    // the transaction to return to.
    t->getInterface()->addBelow(db->getInterface());
    db->endTransaction();
    EXPECT_EQ(db->getCurrentTransaction(), db->getRootTransaction());
    EXPECT_EQ(t->getInterface()->getUp(), nullptr);
}

TEST_F(TransactionTest, ListenerThrowsDuringRedo) {
    KaInterface* a = make(root, 1);
    KaInterface* b = make(root, 1);
    KaTransaction* t = commitHeld([&] {
        KaTransaction* open = begin();
        set(a, 2);
        set(b, 2);
        return open;
    }());
    // Done before the listener is added, so that the throw hits the redo and not this undo.
    t->undo(nullptr);
    test::HookListener listener;
    listener.onEvent = [](KaEvent*) { throw std::runtime_error("listener failed"); };
    // The event comes after the value is stored, so a already holds 2 when the listener throws.
    // The redo turns the exception into one reported error and goes on to b.
    a->addListener(&listener, value, KaPropInfo::propertyPostSetEvent());
    KaErrorStatus status;
    t->redo(&status);
    EXPECT_EQ(status.getNumberOfErrors(), 1);
    EXPECT_EQ(get(a), 2);
    EXPECT_EQ(get(b), 2) << "one failing operation does not stop the others";
    EXPECT_EQ(db->getCurrentTransaction(), db->getRootTransaction());
}

}  // namespace
}  // namespace kad
