// HostAllocated.hpp - objects whose memory comes from the host allocator.
//
// A class that derives from HostAllocated is allocated with the installed
// host allocator; when it has no memory, `new` throws OutOfMemoryException*
// like every other allocation in KaD, so no std::bad_alloc escapes.
#pragma once

#include <cstddef>
#include <new>

#include "kad/Export.hpp"

namespace kad {

/// Memory from the host allocator; throws OutOfMemoryException* when there is none.
KAD_API void* allocateOrThrow(std::size_t size);
/// The same, zero-filled.
KAD_API void* allocateZeroedOrThrow(std::size_t size);
/// A copy of `text` from the host allocator (null for null); throws
/// OutOfMemoryException* when there is no memory.
KAD_API char* duplicateOrThrow(const char* text);
/// Memory from the host allocator, or null.
KAD_API void* allocateOrNull(std::size_t size) noexcept;
/// Returns memory from allocateOrThrow to the host allocator; null is ignored.
KAD_API void releaseAllocated(void* p) noexcept;

/// An empty base: it adds the allocation operators and nothing else.
struct HostAllocated {
    static void* operator new(std::size_t size) { return allocateOrThrow(size); }
    static void operator delete(void* p) noexcept { releaseAllocated(p); }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
        return allocateOrNull(size);
    }
    static void operator delete(void* p, const std::nothrow_t&) noexcept { releaseAllocated(p); }
};

}  // namespace kad
