// KaOperation_test.cpp - set, new and delete operations: replay, revival, re-insertion and retention.
#include "kad/transactions/KaOperation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instances/InstanceUpcalls.hpp"
#include "kad/transactions/KaDeleteOp.hpp"
#include "kad/transactions/KaNewOp.hpp"
#include "kad/transactions/KaSetOp.hpp"
#include "transactions/TransactionFixture.hpp"

namespace kad {
namespace {

// Builds set, new and delete operations, some directly and some by recording in a transaction, and
// replays them with undo and redo. Checks follow the node an operation acts on: its state, its
// value and its place among its siblings. A destroyed instance stays revivable while a delete
// operation refers to it, so the tests hold a transaction before committing it; otherwise its
// operations go at commit and take the instance with them. Undo must precede redo for a creation,
// and redo must precede undo for a deletion made by hand.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addTransactionEnvironment();

using test::internal;
using OperationTest = test::TransactionTest;

/// An operation made by the test, released with the test.
template <typename Op>
struct Owned {
    // The node reference takes over the one the new operation comes with, so the operation is
    // released when this object leaves scope. The raw pointer beside it is good for calls just as
    // long.
    explicit Owned(Op* op) : op(op), node(NodeRef::adopt(op->getInterface())) {}
    Op* operator->() const { return op; }
    Op* op;
    NodeRef node;
};

// The index belongs to the class, not the object: two set operations on different properties share
// one, while set, new, delete and transaction are compared along a chain and must differ from
// their neighbour.
TEST_F(OperationTest, EachOperationClassKeepsOneTypeIndex) {
    KaInterface* item = make(root);
    Owned<KaSetOp> set1(new KaSetOp(internal(), item, value, nullptr));
    Owned<KaSetOp> set2(new KaSetOp(internal(), item, other, nullptr));
    Owned<KaNewOp> create(new KaNewOp(internal(), item));
    Owned<KaDeleteOp> remove(new KaDeleteOp(internal(), item));
    EXPECT_GT(set1->getTypeIndex(), 0);
    EXPECT_EQ(set1->getTypeIndex(), set2->getTypeIndex());
    EXPECT_EQ(set1->getTypeIndex(), set1->getTypeIndex());
    EXPECT_NE(set1->getTypeIndex(), create->getTypeIndex());
    EXPECT_NE(create->getTypeIndex(), remove->getTypeIndex());
    EXPECT_NE(remove->getTypeIndex(), db->getRootTransaction()->getTypeIndex());
}

TEST_F(OperationTest, SetOperationWritesNewAndOldValues) {
    KaInterface* item = make(root, 1);
    void* newV = type.make(2);
    void* oldV = type.make(1);
    Owned<KaSetOp> reversible(new KaSetOp(internal(), item, value, newV, oldV));
    Owned<KaSetOp> forwardOnly(new KaSetOp(internal(), item, value, newV));
    // The test gives up its values before any replay, so redo and undo must work from what the
    // constructors kept for themselves.
    type.destroy(newV);
    type.destroy(oldV);
    EXPECT_TRUE(reversible->isReversible());
    EXPECT_FALSE(forwardOnly->isReversible());
    reversible->redo(nullptr);
    EXPECT_EQ(get(item), 2);
    reversible->undo(nullptr);
    EXPECT_EQ(get(item), 1);
    forwardOnly->redo(nullptr);
    forwardOnly->undo(nullptr);
    EXPECT_EQ(get(item), 2) << "without an old value undo leaves the value";
    item->destroy(internal());
    KaErrorStatus status;
    reversible->undo(&status);
    EXPECT_EQ(status.getNumberOfErrors(), 0) << "a destroyed object is skipped silently";
}

TEST_F(OperationTest, SetOperationNodesShowWhatWasRecordedAndCannotBeWritten) {
    KaInterface* item = make(root, 1);
    void* newV = type.make(2);
    void* oldV = type.make(1);
    Owned<KaSetOp> op(new KaSetOp(internal(), item, value, newV, oldV));
    KaInterface* n = op->getInterface();
    KaClass* cls = KaSetOp::getSetOpClass();
    EXPECT_EQ(n->getDatabaseClass(), cls);
    EXPECT_EQ(cls->getSuperClass(), instanceUpcalls().operationClass());
    // The expected pointers are the very ones the operation returns or was built with, so the
    // comparison is by identity and not by value.
    struct Case {
        const char* name;
        void* expected;
    } cases[] = {{"OldValue", op->getOldValue()},
                 {"NewValue", op->getNewValue()},
                 {"Object", item},
                 {"Property", value->getInterface()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* prop = static_cast<KaPropInfo*>(cls->getProperty(c.name, true)->getObject());
        void* got = n->get(internal(), prop);
        EXPECT_EQ(got, c.expected);
        // A get locks the node until the matching release, so the value is given back before the
        // writes are tried.
        n->release(internal(), prop, got);
        KaErrorStatus status;
        // The first letter picks what is written: "OldValue", "NewValue" and "Object" get newV,
        // "Property" gets null. Both ways of writing, through the node and through the property,
        // must leave the recorded pointer alone.
        n->setE(internal(), prop, c.name[0] == 'O' || c.name[0] == 'N' ? newV : nullptr, &status);
        prop->setValue(internal(), n, nullptr);
        got = n->get(internal(), prop);
        EXPECT_EQ(got, c.expected) << "writes change nothing";
        n->release(internal(), prop, got);
    }
    EXPECT_EQ(test::thrownId([&] { (void)cls->createObject(internal(), nullptr); }),
              "TARSEL:class:SetOpNoConstruct");
    type.destroy(newV);
    type.destroy(oldV);
}

// The operation remembers parent and neighbours from the time of the deletion, and undo has to
// find a place from whichever of them are still there.
TEST_F(OperationTest, UndoOfADeletionPutsTheInstanceBackInItsPlace) {
    struct Case {
        const char* name;
        // The values 2 and 4 are the numbers of left and right in shape(), and -2 destroys both.
        // With 4, for example, right is gone, so item 3 goes back beside 2 and the shape is "2 3".
        int destroyAlso;  // -1, or a sibling destroyed for good before the undo
        bool destroyParent;
        const char* expected;
    } cases[] = {
        {"between its neighbours", -1, false, "2 3 4"},
        {"right of the left neighbour", 4, false, "2 3"},
        {"left of the right neighbour", 2, false, "3 4"},
        {"last below the parent", -2, false, "3"},
        {"without parent", -2, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        held.clear();
        // Keeps the entry at index 0 and drops the rest, so the nodes of each case are numbered
        // from 1 again and the expected shapes fit all cases.
        nodes.resize(1);
        KaInterface* parent = make(root);     // 1
        KaInterface* left = make(parent);     // 2
        KaInterface* item = make(parent, 7);  // 3
        KaInterface* right = make(parent);    // 4
        KaTransaction* t = begin();
        item->destroy(internal());
        hold(t);
        t->commit(nullptr);
        EXPECT_EQ(item->getState(), KaInterface::kDestroyedButRetained);
        EXPECT_EQ(KaDeleteOp::getDeleteOperationCount(item), 1u);
        // These destructions come after the commit, so no transaction records them and the undo
        // below cannot bring the siblings back.
        if (c.destroyAlso == 2 || c.destroyAlso == -2) left->destroy(internal());
        if (c.destroyAlso == 4 || c.destroyAlso == -2) right->destroy(internal());
        if (c.destroyParent) parent->destroy(internal());
        t->undo(nullptr);
        EXPECT_EQ(item->getState(), KaInterface::kActive);
        EXPECT_EQ(get(item), 7) << "the retained instance keeps its values";
        if (!c.destroyParent)
            EXPECT_EQ(shape(parent), c.expected);
        else
            EXPECT_EQ(item->getUp(), nullptr);
        t->redo(nullptr);
        EXPECT_TRUE(item->isDestroyed());
        parent->destroy(internal());
    }
}

TEST_F(OperationTest, UndoingASubtreeDestructionRebuildsItsShapeAndValues) {
    KaInterface* top = make(root, 1);  // 1
    KaInterface* a = make(top, 2);     // 2
    KaInterface* q = make(top, 3);     // 3
    make(q, 4);                        // 4
    KaInterface* deep = make(q, 5);    // 5
    make(deep, 6);                     // 6
    make(top, 7);                      // 7
    KaInterface* after = make(root);   // 8
    const std::string before = shape(root);
    ASSERT_EQ(before, "1(2 3(4 5(6)) 7) 8");
    // Destroying top alone takes nodes 1 to 7 with it; node 8 is outside the subtree and must stay
    // throughout.
    KaTransaction* t = begin();
    top->destroy(internal());
    hold(t);
    t->commit(nullptr);
    EXPECT_EQ(shape(root), "8");
    for (size_t i = 1; i <= 7; ++i)
        EXPECT_EQ(nodes[i]->get()->getState(), KaInterface::kDestroyedButRetained) << i;
    // The second pass shows that redo retains the instances again, so the same transaction can be
    // undone more than once.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        t->undo(nullptr);
        EXPECT_EQ(shape(root), before);
        // Node i was made with value i, so the index is also the expected value.
        for (size_t i = 1; i <= 7; ++i) EXPECT_EQ(get(nodes[i]->get()), static_cast<int>(i)) << i;
        t->redo(nullptr);
        EXPECT_EQ(shape(root), "8");
        for (size_t i = 1; i <= 7; ++i)
            EXPECT_EQ(nodes[i]->get()->getState(), KaInterface::kDestroyedButRetained) << i;
    }
    (void)a;
    (void)after;
}

TEST_F(OperationTest, TheLastDeleteOperationFreesTheRetainedInstance) {
    KaInterface* item = make(root, 3);
    KaTransaction* t = begin();
    item->destroy(internal());
    t->commit(nullptr);  // not held: goes now, with its operations
    // Recorded twice: the second delete operation keeps the instance alive.
    KaInterface* second = make(root, 4);
    KaTransaction* t1 = begin();
    second->destroy(internal());
    hold(t1);
    t1->commit(nullptr);
    EXPECT_EQ(item->getState(), KaInterface::kDestroyed) << "freed with its only delete operation";
    EXPECT_EQ(item->getObject(), nullptr);
    auto* op = child<KaDeleteOp>(t1, 0);
    ASSERT_NE(op, nullptr);
    Owned<KaDeleteOp> extra(new KaDeleteOp(internal(), second));
    EXPECT_EQ(KaDeleteOp::getDeleteOperationCount(second), 2u);
    // The count for second falls from 2 to 1 here. An instance is freed when its last delete
    // operation goes, as happened to item above.
    held.clear();  // t1 and its operation go
    EXPECT_EQ(second->getState(), KaInterface::kDestroyedButRetained)
        << "the other operation keeps it";
    extra->undo(nullptr);
    EXPECT_EQ(get(second), 4);
    EXPECT_EQ(second->getUp(), nullptr) << "made after the capture, it knows no place";
}

TEST_F(OperationTest, UndoOfACreationDestroysAndRedoRevivesTheSameInstance) {
    KaTransaction* t = begin();
    KaInterface* item = make(root, 5);
    hold(t);
    t->commit(nullptr);
    void* object = item->getObject();
    auto* op = child<KaNewOp>(t, 0);
    ASSERT_NE(op, nullptr);
    op->redo(nullptr);  // before any undo: the instance exists already
    EXPECT_EQ(shape(root), "1");
    t->undo(nullptr);
    EXPECT_TRUE(item->isDestroyed());
    // The inverse is set while the creation is undone and null again after redo, so it tells the
    // two states apart.
    EXPECT_NE(op->getInverse(), nullptr);
    t->redo(nullptr);
    EXPECT_FALSE(item->isDestroyed());
    EXPECT_EQ(item->getObject(), object) << "the same object comes back";
    EXPECT_EQ(get(item), 5);
    EXPECT_EQ(op->getInverse(), nullptr);
    EXPECT_EQ(shape(root), "1");
}

// A redo that meets a locked node does nothing and is not remembered as done: the undo after it
// leaves the shape alone, and a later redo, with the lock released, destroys the instance as
// usual.
TEST_F(OperationTest, ALockedInstanceIsNotDestroyedByRedo) {
    KaInterface* item = make(root, 5);
    Owned<KaDeleteOp> op(new KaDeleteOp(internal(), item));
    void* v = item->get(internal(), value);  // locks the node
    op->redo(nullptr);
    EXPECT_FALSE(item->isDestroyed());
    item->release(internal(), value, v);
    op->undo(nullptr);  // nothing to revive
    EXPECT_EQ(shape(root), "1");
    op->redo(nullptr);
    EXPECT_EQ(item->getState(), KaInterface::kDestroyedButRetained);
    op->undo(nullptr);
    EXPECT_EQ(shape(root), "1");
}

}  // namespace
}  // namespace kad
