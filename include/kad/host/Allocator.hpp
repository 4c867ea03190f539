// Allocator.hpp - the host allocator behind nodes, vectors, enumerations and strings.
//
// Every allocation KaD makes for its own objects goes through the installed
// Allocator, which reports failure by returning null. The default allocator
// is malloc-based and can be told to fail on purpose, so that tests can check
// how every operation behaves when memory runs out.
#pragma once

#include <cstddef>

#include "kad/Export.hpp"

namespace kad {

class KAD_API Allocator {
public:
    virtual ~Allocator();
    virtual void* allocate(std::size_t size) noexcept = 0;
    virtual void* allocateZeroed(std::size_t size) noexcept = 0;
    /// Like realloc: on failure returns null and leaves `p` untouched.
    virtual void* reallocate(void* p, std::size_t size) noexcept = 0;
    virtual void release(void* p) noexcept = 0;
    /// A copy of `s` from this allocator, or null (also for a null `s`).
    virtual char* duplicateString(const char* s) noexcept;
};

/// The default allocator, with failure injection. An allocation is any
/// allocate, allocateZeroed, duplicateString or reallocate to a non-zero size.
class KAD_API DefaultAllocator final : public Allocator {
public:
    void* allocate(std::size_t size) noexcept override;
    void* allocateZeroed(std::size_t size) noexcept override;
    void* reallocate(void* p, std::size_t size) noexcept override;
    void release(void* p) noexcept override;

    /// Makes the `n`-th allocation from now fail (1 is the next one), once.
    void failNth(long n);
    /// Lets the next `n` allocations succeed and fails every one after them.
    void failAllAfter(long n);
    /// Ends any injected failure.
    void stopFailing();
    /// Allocations attempted since the process started.
    long allocationCount() const { return count_; }
    /// Allocations refused on purpose since the process started.
    long failureCount() const { return failures_; }

private:
    bool shouldFail() noexcept;

    enum class Mode { Off, Nth, AllAfter };
    Mode mode_ = Mode::Off;
    long countdown_ = 0;
    long count_ = 0;
    long failures_ = 0;
};

KAD_API DefaultAllocator& defaultAllocator();
/// The installed allocator.
KAD_API Allocator& allocator();
/// Installs `a` (not owned) before KaD allocates anything; null restores the default.
KAD_API void setAllocator(Allocator* a);

/// Shorthands for the installed allocator.
inline void* hostAllocate(std::size_t n) noexcept { return allocator().allocate(n); }
inline void* hostAllocateZeroed(std::size_t n) noexcept { return allocator().allocateZeroed(n); }
inline void* hostReallocate(void* p, std::size_t n) noexcept { return allocator().reallocate(p, n); }
inline void hostRelease(void* p) noexcept { allocator().release(p); }
inline char* hostDuplicateString(const char* s) noexcept { return allocator().duplicateString(s); }

/// Scoped failure injection for tests: fails as configured, stops on exit.
class KAD_API AllocationFailureScope {
public:
    enum class Kind { Nth, AllAfter };
    AllocationFailureScope(Kind kind, long n);
    ~AllocationFailureScope();
    AllocationFailureScope(const AllocationFailureScope&) = delete;
    AllocationFailureScope& operator=(const AllocationFailureScope&) = delete;
};

}  // namespace kad
