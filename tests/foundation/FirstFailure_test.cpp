// FirstFailure: every step runs, the first failure is kept, the rest dropped with a warning.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/host/Warnings.hpp"

using namespace kad;

namespace {
// The warning log is shared between tests, so it is emptied before the test, to make its counts
// exact, and after it, to leave nothing for later tests.
struct WarningsCleared {
    WarningsCleared() { warningLog().clear(); }
    ~WarningsCleared() { warningLog().clear(); }
};
}  // namespace

TEST(FirstFailure, EveryStepRunsAndTheFirstFailureIsRethrownAsCaught) {
    WarningsCleared cleared;
    int steps = 0;
    FirstFailure failure;
    failure.run([&] {
        ++steps;
        throw std::runtime_error("first");
    });
    failure.run([&] {
        ++steps;
        throw new GenericException("second");
    });
    failure.run([&] { ++steps; });
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(failure.failed());
    // The one warning is for "second", which is dropped as soon as it arrives, while "first" is
    // still held.
    EXPECT_EQ(warningLog().count("KAD:core:FailureDropped"), 1u);
    try {
        failure.rethrow();
        FAIL() << "nothing rethrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    // Rethrowing gives the failure away, which empties the object.
    EXPECT_FALSE(failure.failed());
    failure.rethrow();  // nothing kept: no throw
}

TEST(FirstFailure, RecordTurnsEveryKindOfFailureIntoAKaDErrorWithItsText) {
    struct Case {
        // Lambdas without captures convert to this plain pointer type, which lets throwers of
        // different kinds share one array.
        void (*thrower)();
        const char* text;
    } cases[] = {
        {[] { throw new GenericException("kad failure"); }, "kad failure"},
        {[] { throw std::runtime_error("foreign failure"); }, "foreign failure"},
        {[] { throw std::bad_alloc(); }, "Out of memory"},
        {[] { throw 42; }, "Unknown exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KaErrorStatus status;
        FirstFailure failure;
        failure.run(c.thrower);
        EXPECT_TRUE(failure.record(&status));
        ASSERT_EQ(status.getNumberOfErrors(), 1);
        EXPECT_STREQ(status.getLastMessage(), c.text);
        // The first record took the failure, so there is nothing left to report.
        EXPECT_FALSE(failure.record(&status));
    }
}

TEST(FirstFailure, AFailureNobodyTakesIsDroppedWithAWarning) {
    WarningsCleared cleared;
    {
        // The inner block ends this object's life before the log is read, because the warning is
        // due when it is destroyed.
        FirstFailure failure;
        failure.run([] { throw std::logic_error("lost"); });
    }
    ASSERT_EQ(warningLog().count("KAD:core:FailureDropped"), 1u);
}

TEST(FirstFailure, ARethrownKaDExceptionKeepsItsThrownType) {
    FirstFailure failure;
    failure.run([] { throw new OutOfMemoryException; });
    try {
        // A handler for OutOfMemoryException* would not match a pointer to a base class, so the
        // rethrow has to keep the type as thrown.
        failure.rethrow();
        FAIL() << "nothing rethrown";
    } catch (OutOfMemoryException* e) {
        delete e;
    }
}
