// Allocator.cpp - the default malloc-based host allocator and its failure hook.
#include "kad/host/Allocator.hpp"

#include <cstdlib>
#include <cstring>

namespace kad {

Allocator::~Allocator() = default;

char* Allocator::duplicateString(const char* s) noexcept {
    if (!s) return nullptr;
    std::size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(allocate(n));
    if (copy) std::memcpy(copy, s, n);
    return copy;
}

namespace {
AllocationFailureHook gFailureHook = nullptr;  // null: no allocation is refused on purpose

inline bool shouldFail() noexcept { return gFailureHook && gFailureHook(); }
}  // namespace

void setAllocationFailureHook(AllocationFailureHook hook) { gFailureHook = hook; }

void* DefaultAllocator::allocate(std::size_t size) noexcept {
    if (shouldFail()) return nullptr;
    return std::malloc(size ? size : 1);
}

void* DefaultAllocator::allocateZeroed(std::size_t size) noexcept {
    if (shouldFail()) return nullptr;
    return std::calloc(1, size ? size : 1);
}

void* DefaultAllocator::reallocate(void* p, std::size_t size) noexcept {
    if (size == 0) {
        std::free(p);
        return nullptr;
    }
    if (shouldFail()) return nullptr;
    return std::realloc(p, size);
}

void DefaultAllocator::release(void* p) noexcept { std::free(p); }

namespace {
DefaultAllocator gDefaultAllocator;
Allocator* gAllocator = &gDefaultAllocator;
}  // namespace

DefaultAllocator& defaultAllocator() { return gDefaultAllocator; }
Allocator& allocator() { return *gAllocator; }
void setAllocator(Allocator* a) { gAllocator = a ? a : &gDefaultAllocator; }

}  // namespace kad
