// OperationKinds_test.cpp - operations that code builds itself: vector writes, computed writes, methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instances/InstanceUpcalls.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/transactions/KaFunctionOp.hpp"
#include "kad/transactions/KaRuntimeOperation.hpp"
#include "kad/transactions/KaVectorSetOp.hpp"
#include "transactions/TransactionFixture.hpp"

namespace kad {
namespace {

// Builds vector-set, function and runtime operations by hand, runs redo and undo on them directly,
// and compares what two nodes hold, or which methods were called, with the expected result. StepOp
// supplies the computation for the function operation, and Owned keeps an operation's node for one
// scope. Expected values depend on the order of calls, since a later step in a test may start from
// what an earlier one left. The initializer here registers the environment during static
// initialization, so its setup runs ahead of the first test.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addTransactionEnvironment();

using test::internal;
using OperationKindsTest = test::TransactionTest;

/// Adds `step` to every value; the inverse subtracts it. With two
/// properties it also swaps them.
class StepOp final : public KaFunctionOp {
public:
    StepOp(test::CountingType* type, KaInterface** objects, KaPropInfo** props, int n, int m)
        : KaFunctionOp(internal(), objects, props, n, m),
          type(type) {}
    // Returns a new cell and leaves v unchanged: 10 gives 11 here, and 11 gives 10 in the inverse.
    // The fixture's final count of live cells fails if a result is never destroyed.
    void* applyFunction(void* v) override { return type->make(test::CountingType::valueOf(v) + 1); }
    void* applyInverseFunction(void* v) override {
        return type->make(test::CountingType::valueOf(v) - 1);
    }
    // Exchanging two values twice restores them, so one helper serves both directions.
    void** applyFunctions(void** v) override { return swapped(v); }
    void** applyInverseFunctions(void** v) override { return swapped(v); }
    int getTypeIndex() override {
        // Drawn once, on the first call, so all StepOp objects report the same index.
        static int index = getNextTypeIndex();
        return index;
    }

private:
    void** swapped(void** v) {
        // Room for two pointers, so this fits operations with exactly two properties. The entries
        // are copies, which keeps the result from sharing cells with v; {9, 1} becomes {1, 9}.
        auto** out = static_cast<void**>(allocateOrThrow(2 * sizeof(void*)));
        out[0] = type->copy(v[1]);
        out[1] = type->copy(v[0]);
        return out;
    }
    // Borrowed from the fixture; it must outlive the operation.
    test::CountingType* type;
};

// Ties an operation to a scope: node adopts the operation's node, and the arrow reaches the
// operation itself. Do not use op once node has let go.
template <typename Op>
struct Owned {
    explicit Owned(Op* op) : op(op), node(NodeRef::adopt(op->getInterface())) {}
    Op* operator->() const { return op; }
    Op* op;
    NodeRef node;
};

TEST_F(OperationKindsTest, VectorSetWritesEveryRowAndCannotBeUndone) {
    KaInterface* a = make(root);
    KaInterface* b = make(root);
    KaInterface* objects[] = {a, b};
    KaPropInfo* props[] = {value, other};
    void* v1 = type.make(1);
    void* v2 = type.make(2);
    void* v3 = type.make(3);
    void* v4 = type.make(4);
    void* shared[] = {v1, v2};
    void* rowA[] = {v1, v2};
    void* rowB[] = {v3, v4};
    // rows[i] is the row for objects[i], and entry j of a row belongs to props[j].
    void** rows[] = {rowA, rowB};
    struct Case {
        const char* name;
        KaVectorSetOp* op;
        const char* expected;  // a.Value a.Other b.Value b.Other
    } cases[] = {
        {"one object", new KaVectorSetOp(internal(), a, props, shared, 2), "1 2 0 0"},
        {"one property", new KaVectorSetOp(internal(), objects, value, v3, 2), "3 0 3 0"},
        {"shared row", new KaVectorSetOp(internal(), objects, props, shared, 2, 2), "1 2 1 2"},
        {"row per object", new KaVectorSetOp(internal(), objects, props, rows, 2, 2), "1 2 3 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned<KaVectorSetOp> op(c.op);
        // Zeroes both properties of both nodes. Without it the 2 that the first case writes to a's
        // Other would show up in the second case, which writes only Value.
        for (KaInterface* n : objects)
            for (KaPropInfo* p : props) set(n, 0, p);
        op->redo(nullptr);
        const std::string got = std::to_string(get(a)) + " " + std::to_string(get(a, other)) + " " +
                                std::to_string(get(b)) + " " + std::to_string(get(b, other));
        EXPECT_EQ(got, c.expected);
        EXPECT_FALSE(op->isReversible());
        op->undo(nullptr);
        // The expected values are single digits, so the first character is a's Value as redo wrote
        // it.
        EXPECT_EQ(std::to_string(get(a)), std::string(c.expected).substr(0, 1))
            << "undo changes nothing";
    }
    // The test still owns the cells it made, after the operations have written their values.
    for (void* v : {v1, v2, v3, v4}) type.destroy(v);
}

TEST_F(OperationKindsTest, FunctionOperationComputesNewValuesBothWays) {
    KaInterface* a = make(root, 10);
    KaInterface* b = make(root, 20);
    set(a, 1, other);
    KaInterface* objects[] = {a, b};
    KaPropInfo* single[] = {value};
    KaPropInfo* pair[] = {value, other};
    Owned<StepOp> add(new StepOp(&type, objects, single, 2, 1));
    add->redo(nullptr);
    EXPECT_EQ(get(a), 11);
    EXPECT_EQ(get(b), 21);
    add->undo(nullptr);
    // A second undo goes on from the present value, 11 to 10 to 9, which shows that the inverse is
    // computed and no saved value is restored.
    add->undo(nullptr);
    EXPECT_EQ(get(a), 9);
    // a enters with Value 9 and Other 1. The object count of 1 leaves b out although the array
    // lists it.
    Owned<StepOp> swap(new StepOp(&type, objects, pair, 1, 2));
    swap->redo(nullptr);
    EXPECT_EQ(get(a), 1);
    EXPECT_EQ(get(a, other), 9);
    EXPECT_EQ(get(b), 19) << "only the first object is in the swap";
}

TEST_F(OperationKindsTest, RuntimeOperationCallsTheMethodsOfItsClass) {
    std::vector<std::string> calls;
    auto record = [&](const char* what) {
        return [&calls, what](int*, void**, int, void**) { calls.push_back(what); };
    };
    std::unique_ptr<test::TestClass> base =
        test::TestClassBuilder("Step")
            .method("apply", KaMethodInfo::kPublic, record("apply"))
            .build();
    // Declared after its superclass, so it is destroyed first.
    std::unique_ptr<test::TestClass> undoable =
        test::TestClassBuilder("UndoableStep")
            .superClass(base.get())
            .method("invert", KaMethodInfo::kPublic, record("invert"))
            .build();
    KaClass* plain = instanceUpcalls().operationClass();
    struct Case {
        const char* name;
        KaClass* cls;
        bool reversible;
        std::vector<std::string> expected;  // after redo, then undo
    } cases[] = {
        {"apply only", base.get(), false, {"apply"}},
        {"inherited apply and its own invert", undoable.get(), true, {"apply", "invert"}},
        {"no methods", plain, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        Owned<KaRuntimeOperation> op(new KaRuntimeOperation);
        KaInterface* n = op->getInterface();
        // The class set on the node decides which methods the operation finds, so it comes before
        // the question about reversibility.
        n->setDatabaseClass(c.cls);
        EXPECT_EQ(op->isReversible(), c.reversible);
        op->redo(nullptr);
        if (op->isReversible()) op->undo(nullptr);
        EXPECT_EQ(calls, c.expected);
        n->setDatabaseClass(plain);  // the test classes do not own operations
    }
    // A transaction's undo skips an operation that cannot be inverted.
    calls.clear();
    KaTransaction* t = begin();
    // Not wrapped in Owned, because it is handed to the transaction; hold(t) keeps the
    // transaction's node past the commit.
    auto* op = new KaRuntimeOperation;
    op->getInterface()->setDatabaseClass(base.get());
    t->addOperation(op);
    hold(t);
    t->commit(nullptr);
    t->undo(nullptr);
    t->redo(nullptr);
    EXPECT_EQ(calls, std::vector<std::string>{"apply"});
    op->getInterface()->setDatabaseClass(plain);
}

}  // namespace
}  // namespace kad
