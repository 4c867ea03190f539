// NodeBlockPool.cpp - the slot range, its free bitmaps, and trimming.
#include "host/NodeBlockPool.hpp"

#include <bit>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
#define KAD_POOL_HAS_MMAP 1
#endif

// Under valgrind, every block taken counts as allocated and every block given
// back as freed, so that memcheck still reports a node used after its free or
// never freed. Outside valgrind a take or give only tests `annotate_`.
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define KAD_POOL_UNDER_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#define KAD_POOL_BLOCK_TAKEN(block, size) VALGRIND_MALLOCLIKE_BLOCK(block, size, 0, 0)
#define KAD_POOL_BLOCK_GIVEN(block) VALGRIND_FREELIKE_BLOCK(block, 0)
#else
#define KAD_POOL_UNDER_VALGRIND() false
#define KAD_POOL_BLOCK_TAKEN(block, size) ((void)0)
#define KAD_POOL_BLOCK_GIVEN(block) ((void)0)
#endif

namespace kad {

namespace {

constexpr std::size_t kGroup = 64;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t wordsFor(std::size_t bits) { return (bits + kGroup - 1) / kGroup; }

std::uint64_t bit(std::size_t i) { return std::uint64_t{1} << (i % kGroup); }

#ifdef KAD_POOL_HAS_MMAP
std::size_t pageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Address space only: pages are committed when first touched, and read as
// zero until then. An inaccessible range is not charged against the system's
// commit limit either, where the system keeps one: the slot range is made
// accessible a step at a time as the pool grows into it.
void* mapRange(std::size_t bytes, int protection) {
    void* p =
        ::mmap(nullptr, bytes, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}
#endif

}  // namespace

NodeBlockPool::~NodeBlockPool() {
    // The blocks still out go with the range.
    if (annotate_)
        for (std::size_t slot = 0; slot < top_; ++slot)
            if (!isFree(slot)) KAD_POOL_BLOCK_GIVEN(blockAt(slot));
#ifdef KAD_POOL_HAS_MMAP
    if (mapping_) ::munmap(mapping_, span_ + kHugePage);
    if (bitmaps_) ::munmap(bitmaps_, bitmapBytes_);
#endif
}

bool NodeBlockPool::reserve() noexcept {
#ifdef KAD_POOL_HAS_MMAP
    const std::size_t words0 = wordsFor(maxSlots_);
    const std::size_t words1 = wordsFor(words0);
    words2_ = wordsFor(words1);
    bitmapBytes_ = (words0 + words1 + words2_) * sizeof(std::uint64_t);
    bitmaps_ = mapRange(bitmapBytes_, PROT_READ | PROT_WRITE);
    // The range starts on a huge-page boundary and asks for huge pages past
    // the first one, which small programs use alone.
    const std::size_t span = kFirstSlot + maxSlots_ * kSlotSize;
    void* mapped = bitmaps_ ? mapRange(span + kHugePage, PROT_NONE) : nullptr;
    if (!mapped) {
        if (bitmaps_) ::munmap(bitmaps_, bitmapBytes_);
        bitmaps_ = nullptr;
        failed_ = true;
        return false;
    }
    mapping_ = mapped;
    const std::uintptr_t start =
        (reinterpret_cast<std::uintptr_t>(mapped) + kHugePage - 1) / kHugePage * kHugePage;
#ifdef MADV_HUGEPAGE
    if (span > kHugePage)
        ::madvise(reinterpret_cast<void*>(start + kHugePage), span - kHugePage, MADV_HUGEPAGE);
#endif
    free0_ = static_cast<std::uint64_t*>(bitmaps_);
    free1_ = free0_ + words0;
    free2_ = free1_ + words1;
    base_ = start;
    span_ = span;
    annotate_ = KAD_POOL_UNDER_VALGRIND();
    usableEnd_ = start;
    return true;
#else
    failed_ = true;
    return false;
#endif
}

void NodeBlockPool::markFree(std::size_t slot) noexcept {
    const std::size_t w = slot / kGroup, v = w / kGroup;
    if (free0_[w] == 0) {
        if (free1_[v] == 0) {
            free2_[v / kGroup] |= bit(v);
            if (v / kGroup < lowest2_) lowest2_ = v / kGroup;
        }
        free1_[v] |= bit(w);
    }
    free0_[w] |= bit(slot);
}

void NodeBlockPool::markUsed(std::size_t slot) noexcept {
    const std::size_t w = slot / kGroup, v = w / kGroup;
    free0_[w] &= ~bit(slot);
    if (free0_[w] != 0) return;
    free1_[v] &= ~bit(w);
    if (free1_[v] == 0) free2_[v / kGroup] &= ~bit(v);
}

bool NodeBlockPool::makeUsable(std::uintptr_t end) noexcept {
#ifdef KAD_POOL_HAS_MMAP
    // A huge page at a time, which is also the step the system backs it in.
    std::uintptr_t to = (end - base_ + kHugePage - 1) / kHugePage * kHugePage + base_;
    if (to > base_ + span_) to = base_ + span_;
    if (::mprotect(reinterpret_cast<void*>(usableEnd_), to - usableEnd_, PROT_READ | PROT_WRITE) !=
        0)
        return false;
    usableEnd_ = to;
    return true;
#else
    (void)end;
    return false;
#endif
}

void* NodeBlockPool::take() noexcept {
    if (freeBelowTop_ == 0) {
        if (top_ == maxSlots_ || (!span_ && (failed_ || !reserve()))) return nullptr;
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(blockAt(top_)) + kSlotSize;
        if (end > usableEnd_ && !makeUsable(end)) return nullptr;
        if (top_ == highWater_) ++highWater_;
        void* block = blockAt(top_++);
        if (annotate_) KAD_POOL_BLOCK_TAKEN(block, kSlotSize);
        return block;
    }
    // The lowest free slot: some word of free2_ at or above lowest2_ is set.
    std::size_t u = lowest2_;
    while (free2_[u] == 0) ++u;
    lowest2_ = u;
    const std::size_t v = u * kGroup + static_cast<std::size_t>(std::countr_zero(free2_[u]));
    const std::size_t w = v * kGroup + static_cast<std::size_t>(std::countr_zero(free1_[v]));
    const std::size_t slot = w * kGroup + static_cast<std::size_t>(std::countr_zero(free0_[w]));
    markUsed(slot);
    --freeBelowTop_;
    void* block = blockAt(slot);
    if (annotate_) KAD_POOL_BLOCK_TAKEN(block, kSlotSize);
    return block;
}

void NodeBlockPool::give(void* block) noexcept {
    if (annotate_) KAD_POOL_BLOCK_GIVEN(block);
    const std::size_t slot = slotOf(block);
    if (slot + 1 != top_) {
        markFree(slot);
        ++freeBelowTop_;
        return;
    }
    // The highest block: the top comes down past every free slot below it.
    --top_;
    while (top_ > 0 && isFree(top_ - 1)) {
        markUsed(--top_);
        --freeBelowTop_;
    }
    if (highWater_ - top_ > keptSlots_ + keptSlots_ / 4 + 1) trim();
}

void NodeBlockPool::trim() noexcept {
#ifdef KAD_POOL_HAS_MMAP
    // Every byte from the first kept-free slot's block on belongs to slots at
    // or above it: the pages that start there hold no block in use.
    const std::size_t page = pageSize();
    const std::uintptr_t from =
        (reinterpret_cast<std::uintptr_t>(blockAt(top_ + keptSlots_)) + page - 1) / page * page;
    const std::uintptr_t to =
        (reinterpret_cast<std::uintptr_t>(blockAt(highWater_)) + page - 1) / page * page;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#endif
    highWater_ = top_ + keptSlots_;
}

}  // namespace kad
