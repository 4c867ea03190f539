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
    /// The block of a node and its reference manager (at most
    /// kNodeBlockMaxSize bytes); null when there is no memory. These calls
    /// are allocate(size) and release(p) unless an allocator places node
    /// blocks itself. Either kind of block may reach either release.
    virtual void* allocateNodeBlock(std::size_t size) noexcept;
    virtual void releaseNodeBlock(void* p) noexcept;
};

/// The largest node block.
inline constexpr std::size_t kNodeBlockMaxSize = 112;

/// The default allocator: malloc, calloc, realloc and free. An allocation is
/// any allocate, allocateZeroed, duplicateString, allocateNodeBlock or
/// reallocate to a non-zero size; each asks the failure hook first when one
/// is installed. Node blocks come from a pool that keeps them densely in
/// creation order (from the heap under AddressSanitizer, so that it sees
/// every node block); release takes back blocks of either kind.
class KAD_API DefaultAllocator final : public Allocator {
public:
    void* allocate(std::size_t size) noexcept override;
    void* allocateZeroed(std::size_t size) noexcept override;
    void* reallocate(void* p, std::size_t size) noexcept override;
    void release(void* p) noexcept override;
    void* allocateNodeBlock(std::size_t size) noexcept override;
    void releaseNodeBlock(void* p) noexcept override { release(p); }
};

/// Asked before each allocation of the default allocator; true refuses it.
using AllocationFailureHook = bool (*)() noexcept;
/// Installs `hook` (null: every allocation is attempted, the default). For
/// tests: kad_testing's AllocationFailureScope installs it.
KAD_API void setAllocationFailureHook(AllocationFailureHook hook);

KAD_API DefaultAllocator& defaultAllocator();
/// Bytes of the node blocks the default allocator's pool has handed out and
/// not taken back (malloc's statistics do not see them).
KAD_API std::size_t defaultAllocatorPooledBytes() noexcept;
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
inline void* hostAllocateNodeBlock(std::size_t n) noexcept {
    return allocator().allocateNodeBlock(n);
}
inline void hostReleaseNodeBlock(void* p) noexcept { allocator().releaseNodeBlock(p); }

}  // namespace kad
