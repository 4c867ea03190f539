// Allocator.cpp - the default malloc-based host allocator and its failure hook.
#include "kad/host/Allocator.hpp"

#include <cstdlib>
#include <cstring>

#include "host/NodeBlockPool.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define KAD_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAD_NODE_POOL 0
#endif
#endif
#ifndef KAD_NODE_POOL
#define KAD_NODE_POOL 1
#endif

namespace kad {

Allocator::~Allocator() = default;

void* Allocator::allocateNodeBlock(std::size_t size) noexcept { return allocate(size); }

void Allocator::releaseNodeBlock(void* p) noexcept { release(p); }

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

namespace {

// The pool of the default allocator's node blocks. Nodes may outlive static
// destruction (a host may release its last handles at exit), so the pool is
// never destroyed; it reserves its range at the first node.
union NodePool {
    // Room for 2^25 nodes (3.5 GiB of address space, committed as used); up
    // to 32 MiB of freed blocks stay ready for the next tree.
    constexpr NodePool() : pool(std::size_t{1} << 25, std::size_t{32} << 20) {}
    ~NodePool() {}
    NodeBlockPool pool;
};
constinit NodePool gNodePool;

}  // namespace

void* DefaultAllocator::allocateNodeBlock(std::size_t size) noexcept {
    if (shouldFail()) return nullptr;
    if (KAD_NODE_POOL && size <= NodeBlockPool::kSlotSize)
        if (void* block = gNodePool.pool.take()) return block;
    return std::malloc(size ? size : 1);
}

void DefaultAllocator::release(void* p) noexcept {
    // Blocks allocated before another allocator was installed, or after it
    // was removed, may come back through either release.
    if (gNodePool.pool.owns(p))
        gNodePool.pool.give(p);
    else
        std::free(p);
}

namespace {
DefaultAllocator gDefaultAllocator;
Allocator* gAllocator = &gDefaultAllocator;
}  // namespace

DefaultAllocator& defaultAllocator() { return gDefaultAllocator; }
std::size_t defaultAllocatorPooledBytes() noexcept {
    return gNodePool.pool.inUse() * NodeBlockPool::kSlotSize;
}
Allocator& allocator() { return *gAllocator; }
void setAllocator(Allocator* a) { gAllocator = a ? a : &gDefaultAllocator; }

}  // namespace kad
