// The host's function slots and their wrappers, and the frame record of the host's stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kad/classmodel/FunctionExecutionFrame.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/kad.h"

namespace kad {
namespace {

/// Empties the three slots again after each test.
class HostHooksTest : public ::testing::Test {
protected:
    // The slots outlive a single test, so a function left in one would answer in the next test
    // that expects it to be empty.
    ~HostHooksTest() override {
        kaSetCallTarselConstructorFcn(nullptr);
        kaSetFindPackageOnPathFcn(nullptr);
        kaSetBuiltInMethodCaller(nullptr);
    }
};

// Only its address matters, as a target that can be recognised. Being global, it can be used in
// lambdas that capture nothing.
int gTarget = 0;

TEST_F(HostHooksTest, WrappersAnswerNullOrNothingWhileNoFunctionIsRegistered) {
    EXPECT_EQ(kaCallTarselConstructor(&gTarget, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(kaFindPackageOnPath("pkg", nullptr), nullptr);
    // There is no result to compare; the call simply has to come back with an empty slot.
    kaCallBuiltInMethod("plot", 0, nullptr, 0, nullptr, nullptr);
}

TEST_F(HostHooksTest, ConstructorGetsAUsableStatusWhenTheCallerGivesNone) {
    // Static because the lambda below must not capture anything if it is to become a plain
    // function pointer.
    static KaErrorStatus* seen = nullptr;
    kaSetCallTarselConstructorFcn([](void* target, int n, void*, KaErrorStatus* status) -> void* {
        seen = status;
        // Record an error: the temporary status must take it and free it.
        status->setLastError(new InvalidHandleObjectException);
        // The target comes back only for a count of 2, so the expected result shows that both
        // arguments arrived.
        return n == 2 ? target : nullptr;
    });
    EXPECT_EQ(kaCallTarselConstructor(&gTarget, 2, nullptr, nullptr), &gTarget);
    // Compared with null and not followed, because the temporary status no longer exists after the
    // call.
    EXPECT_NE(seen, nullptr);

    KaErrorStatus mine;
    EXPECT_EQ(kaCallTarselConstructor(&gTarget, 2, nullptr, &mine), &gTarget);
    // The caller's own status is handed through, not a copy. It holds one error, because that of
    // the first call went to the temporary status.
    EXPECT_EQ(seen, &mine);
    EXPECT_EQ(mine.getNumberOfErrors(), 1);
}

TEST_F(HostHooksTest, RegisteringAgainReplacesTheFunction) {
    // This one would answer &gTarget for any name, so both checks below would fail if it were
    // still in the slot.
    kaSetFindPackageOnPathFcn([](const char*, void*) -> void* { return &gTarget; });
    kaSetFindPackageOnPathFcn([](const char* name, void* context) -> void* {
        return std::string(name) == "found" ? context : nullptr;
    });
    int context = 0;
    EXPECT_EQ(kaFindPackageOnPath("found", &context), &context);
    EXPECT_EQ(kaFindPackageOnPath("other", &context), nullptr);
}

TEST_F(HostHooksTest, PackageFinderThatRaisesFindsNothing) {
    kaSetFindPackageOnPathFcn([](const char*, void*) -> void* {
        throw new InvalidHandleObjectException;  // freed by the wrapper (ASan checks)
    });
    EXPECT_EQ(kaFindPackageOnPath("pkg", nullptr), nullptr);
}

TEST_F(HostHooksTest, BuiltInMethodCallerGetsTheArgumentsUnchanged) {
    static std::vector<std::string> calls;
    // The static vector keeps its content when the test is repeated in one process, so it is
    // emptied first.
    calls.clear();
    kaSetBuiltInMethodCaller([](const char* name, int nOut, HostArray** outputs, int nIn,
                                const HostArray** inputs, KaErrorStatus* status) {
        // Packs one call into a line of text, here "plot 1 2 all given". The pointers are only
        // tested for null, so the null elements of the arrays below do no harm.
        calls.push_back(std::string(name) + " " + std::to_string(nOut) + " " + std::to_string(nIn) +
                        (outputs && inputs && status ? " all given" : " missing"));
    });
    HostArray* outputs[1] = {nullptr};
    const HostArray* inputs[2] = {nullptr, nullptr};
    KaErrorStatus status;
    kaCallBuiltInMethod("plot", 1, outputs, 2, inputs, &status);
    EXPECT_EQ(calls, (std::vector<std::string>{"plot 1 2 all given"}));
}

/// A guard that says when the host's stack would pop the frame.
struct CountingGuard final : ExecutionFrameGuard {
    // The initialiser sets the member from the parameter of the same name. The counter lives
    // outside the guard, as it is read after the guard has gone.
    explicit CountingGuard(int* popped) : popped(popped) {}
    ~CountingGuard() override { ++*popped; }
    int* popped;
};

struct RecordingVisitor final : ExecutionFrameVisitor {
    // Keeps the address, not a copy, so an entry is usable only while its frame exists.
    void visit(const IExecutionFrame& frame) override { visited.push_back(&frame); }
    std::vector<const IExecutionFrame*> visited;
};

TEST(FunctionExecutionFrame, AcceptVisitsTheFrameAndDestructionPopsIt) {
    int popped = 0;
    int function = 0;
    RecordingVisitor visitor;
    {
        // The frame takes over the guard and deletes it in its own destructor; the count of 1
        // after the block depends on that.
        FunctionExecutionFrame frame(new CountingGuard(&popped), &function);
        // Going through a const reference to the interface shows that a visitor needs neither the
        // concrete type nor write access.
        const IExecutionFrame& asFrame = frame;
        asFrame.accept(visitor);
        EXPECT_EQ(visitor.visited, (std::vector<const IExecutionFrame*>{&frame}));
        EXPECT_EQ(frame.getFunction(), &function);
        // Being visited does not pop the frame; only the end of the block does.
        EXPECT_EQ(popped, 0);
    }
    EXPECT_EQ(popped, 1);
}

}  // namespace
}  // namespace kad
