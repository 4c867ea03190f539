// AllocationFailure.hpp - allocation failures on purpose, for out-of-memory tests.
//
// Works through the default allocator's failure hook, so it reaches every
// allocation KaD makes for its own objects, also through a host allocator that
// forwards to the default one. Part of kad_testing, which is not shipped.
#pragma once

namespace kad {

/// The injected failures and the counts of the allocations the hook saw. An
/// allocation is any allocate, allocateZeroed, duplicateString or reallocate
/// to a non-zero size of the default allocator.
class AllocationFailures {
public:
    /// Installs the hook; counts start from here. Idempotent.
    static void install();
    /// Makes the `n`-th allocation from now fail (1 is the next one), once.
    static void failNth(long n);
    /// Lets the next `n` allocations succeed and fails every one after them.
    static void failAllAfter(long n);
    /// Ends any injected failure.
    static void stopFailing();
    /// Allocations attempted since install().
    static long allocationCount();
    /// Allocations refused on purpose since install().
    static long failureCount();
};

/// Fails as configured for its scope, and stops on exit.
class AllocationFailureScope {
public:
    enum class Kind { Nth, AllAfter };
    AllocationFailureScope(Kind kind, long n);
    ~AllocationFailureScope();
    AllocationFailureScope(const AllocationFailureScope&) = delete;
    AllocationFailureScope& operator=(const AllocationFailureScope&) = delete;
};

}  // namespace kad
