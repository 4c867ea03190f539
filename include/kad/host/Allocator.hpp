// Allocator.hpp - the host allocator behind nodes, vectors, enumerations and strings.
//
// Every allocation KaD makes for its own objects goes through the installed
// Allocator, which reports failure by returning null. The default allocator
// is malloc-based and asks an optional failure hook first, through which the
// test library (kad_testing) fails allocations on purpose, so that tests can
// check how every operation behaves when memory runs out.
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

/// The default allocator: malloc, calloc, realloc and free. An allocation is
/// any allocate, allocateZeroed, duplicateString or reallocate to a non-zero
/// size; each asks the failure hook first when one is installed.
class KAD_API DefaultAllocator final : public Allocator {
public:
    void* allocate(std::size_t size) noexcept override;
    void* allocateZeroed(std::size_t size) noexcept override;
    void* reallocate(void* p, std::size_t size) noexcept override;
    void release(void* p) noexcept override;
};

/// Asked before each allocation of the default allocator; true refuses it.
using AllocationFailureHook = bool (*)() noexcept;
/// Installs `hook` (null: every allocation is attempted, the default). For
/// tests: kad_testing's AllocationFailureScope installs it.
KAD_API void setAllocationFailureHook(AllocationFailureHook hook);

KAD_API DefaultAllocator& defaultAllocator();
/// The installed allocator.
KAD_API Allocator& allocator();
/// Installs `a` (not owned) before KaD allocates anything; null restores the default.
KAD_API void setAllocator(Allocator* a);

/// Shorthands for the installed allocator.
inline void* hostAllocate(std::size_t n) noexcept { return allocator().allocate(n); }
inline void* hostAllocateZeroed(std::size_t n) noexcept { return allocator().allocateZeroed(n); }
inline void* hostReallocate(void* p, std::size_t n) noexcept {
    return allocator().reallocate(p, n);
}
inline void hostRelease(void* p) noexcept { allocator().release(p); }
inline char* hostDuplicateString(const char* s) noexcept { return allocator().duplicateString(s); }

}  // namespace kad
