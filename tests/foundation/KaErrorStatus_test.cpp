// KaErrorStatus: ownership of recorded errors and the C functions.
#include <gtest/gtest.h>

#include <memory>

#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/kad.h"
#include "testing/AllocationFailure.hpp"

using namespace kad;

namespace {
// Counts destructions so a test can see who destroyed what.
struct CountedException final : Exception {
    // The counter is borrowed and written by the destructor, so it has to outlive the exceptions
    // that point at it. The tests declare it before the status for that reason.
    explicit CountedException(int* deaths) : deaths_(deaths) {}
    ~CountedException() override { ++*deaths_; }
    const char* getMessage() const override { return "counted"; }
    int* deaths_;
};
}  // namespace

TEST(KaErrorStatus, FreshStatusHasNoErrors) {
    KaErrorStatus status;
    EXPECT_EQ(status.getNumberOfErrors(), 0);
    EXPECT_EQ(status.getLastError(), nullptr);
    EXPECT_EQ(status.getLastMessage(), nullptr);
    EXPECT_EQ(status.getError(0), nullptr);
    EXPECT_EQ(status.removeLastError(), nullptr);
    EXPECT_FALSE(kaErrorStatusIsError(&status));
    EXPECT_EQ(kaErrorStatusGetLastMessage(&status), nullptr);
}

TEST(KaErrorStatus, RemovedErrorsBelongToTheCallerAndTheRestDieWithTheStatus) {
    int deaths = 0;
    auto* a = new CountedException(&deaths);
    auto* b = new CountedException(&deaths);
    std::unique_ptr<Exception> removed;
    {
        KaErrorStatus status;
        // The status takes ownership of each exception it is given, so the test never deletes a
        // itself.
        status.setLastError(a);
        status.setLastError(b);
        EXPECT_EQ(status.getError(0), a);
        EXPECT_EQ(status.getLastError(), b);
        // Two entries fill indexes 0 and 1, so 2 is the first index past the end. An index out of
        // range, negative ones included, gives null instead of failing.
        EXPECT_EQ(status.getError(2), nullptr);
        EXPECT_EQ(status.getError(-1), nullptr);
        EXPECT_EQ(status.getMessage(5), nullptr);
        // Removal passes ownership back to the caller, so the result goes straight into a
        // unique_ptr. The closing brace then destroys a alone, and b lives until the reset below.
        removed.reset(status.removeLastError());
        EXPECT_EQ(removed.get(), b);
        EXPECT_EQ(status.getNumberOfErrors(), 1);
    }
    EXPECT_EQ(deaths, 1);  // a, destroyed with the status
    removed.reset();
    EXPECT_EQ(deaths, 2);
}

TEST(KaErrorStatus, RemoveErrorShiftsLaterEntriesAndLeavesNullEntries) {
    KaErrorStatus status;
    auto* a = new InterfaceLockedException;
    auto* b = new NoSuchElementException;
    status.setLastError(a);
    status.setLastError(nullptr);
    status.setLastError(b);
    EXPECT_EQ(status.removeError(1), nullptr);  // the null entry stays in place
    EXPECT_EQ(status.getNumberOfErrors(), 3);
    // The list is a, null, b. Taking out index 0 closes the gap and leaves null, b, so b is found
    // at index 1 afterwards. The caller now owns a, while b still dies with the status.
    std::unique_ptr<Exception> first(status.removeError(0));
    EXPECT_EQ(first.get(), a);
    EXPECT_EQ(status.getError(1), b);
}

TEST(KaErrorStatus, CFunctionsReportTheNewestMessage) {
    KaErrorStatus* status = kaErrorStatusCreate();
    status->setLastError(new InterfaceLockedException);
    status->setLastError(new ClassRedefinedException("Axes"));
    EXPECT_TRUE(kaErrorStatusIsError(status));
    // The second exception is the newest, and its message contains the class name it was made
    // with. Only that name is checked, so the rest of the wording may change.
    EXPECT_NE(std::string(kaErrorStatusGetLastMessage(status)).find("Axes"), std::string::npos);
    // Destroying the status also destroys both exceptions recorded in it.
    kaErrorStatusDestroy(status);
}

TEST(KaErrorStatus, RecordErrorHandsOverOrDestroys) {
    int deaths = 0;
    // With no status to receive it, the exception is destroyed inside the call, which brings the
    // count to 1.
    recordError(nullptr, new CountedException(&deaths));
    EXPECT_EQ(deaths, 1);
    {
        KaErrorStatus status;
        recordError(&status, new CountedException(&deaths));
        EXPECT_EQ(status.getNumberOfErrors(), 1);
        // A status that cannot grow still owns (and destroys) the error, and
        // shows that something failed.
        {
            // Allocations are refused until the end of this block. The two exceptions are still
            // constructed, as the count of 3 below requires; what fails is the room the status
            // needs to store them.
            kad::AllocationFailureScope fail(kad::AllocationFailureScope::Kind::AllAfter, 0);
            recordError(&status, new CountedException(&deaths));
            recordError(&status, new CountedException(&deaths));
        }
        // One death comes from the null status and two from the refused exceptions. The one stored
        // first is still alive.
        EXPECT_EQ(deaths, 3);
        // The stored exception and a single out-of-memory entry make 2, although two errors were
        // lost.
        EXPECT_EQ(status.getNumberOfErrors(), 2) << "lost errors show as one";
        EXPECT_STREQ(status.getMessage(0), "counted");
        EXPECT_STREQ(status.getLastMessage(), "Out of memory");
        EXPECT_TRUE(kaErrorStatusIsError(&status));
        EXPECT_STREQ(kaErrorStatusGetLastMessage(&status), "Out of memory");
        // Errors stored later go before it; taking it out gives the caller its own.
        recordError(&status, new CountedException(&deaths));
        // The order is now counted, counted, out of memory. The new exception takes index 1 and
        // the out-of-memory entry stays last, so it is the one removed next.
        EXPECT_STREQ(status.getMessage(1), "counted");
        std::unique_ptr<Exception> lost(status.removeLastError());
        ASSERT_NE(dynamic_cast<OutOfMemoryException*>(lost.get()), nullptr);
        EXPECT_EQ(status.getNumberOfErrors(), 2);
        EXPECT_STREQ(status.getLastMessage(), "counted");
        // A failure whose exception could not be made is shown the same way.
        recordError(&status, nullptr);
        EXPECT_STREQ(status.getLastMessage(), "Out of memory");
    }
    // The two stored exceptions died with the status, which raises the count from 3 to 5.
    // Out-of-memory entries do not touch the counter.
    EXPECT_EQ(deaths, 5);
}

// A null status counts as one without errors, and destroying it does nothing, so C callers need no
// check of their own.
TEST(KaErrorStatus, CFunctionsAcceptANullStatus) {
    EXPECT_FALSE(kaErrorStatusIsError(nullptr));
    EXPECT_EQ(kaErrorStatusGetLastMessage(nullptr), nullptr);
    kaErrorStatusDestroy(nullptr);
}
