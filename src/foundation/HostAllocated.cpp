// HostAllocated.cpp - allocation from the host allocator that reports failure as KaD does.
#include "kad/foundation/HostAllocated.hpp"

#include "kad/foundation/Exception.hpp"
#include "kad/host/Allocator.hpp"

namespace kad {

// Failure is turned into an exception at this one place, so callers can use the result without a
// null test of their own.
void* allocateOrThrow(std::size_t size) {
    void* p = hostAllocate(size);
    OutOfMemoryException::check(p == nullptr);
    return p;
}

void* allocateZeroedOrThrow(std::size_t size) {
    void* p = hostAllocateZeroed(size);
    OutOfMemoryException::check(p == nullptr);
    return p;
}

// Null text comes back as null before anything is allocated, so a null result means there was no
// text; a failed copy raises OutOfMemoryException instead.
char* duplicateOrThrow(const char* text) {
    if (!text) return nullptr;
    char* copy = hostDuplicateString(text);
    OutOfMemoryException::check(copy == nullptr);
    return copy;
}

// Hands null on to the caller, which must test for it.
void* allocateOrNull(std::size_t size) noexcept { return hostAllocate(size); }

void releaseAllocated(void* p) noexcept { hostRelease(p); }

}  // namespace kad
