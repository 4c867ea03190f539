// NodeBlockPool.hpp - fixed-size node blocks kept in address order of creation.
//
// A tree is walked in the order it was built, so its nodes are best laid out
// in that order, densely, one block after the other. The pool hands out
// 112-byte slots of one address range reserved up front (made accessible as
// the pool grows into it, and committed as it is touched), always the lowest
// free one: a tree built after others were freed fills the holes from the
// bottom up instead of scattering over them. Past its first 2 MiB the range asks for huge pages, so that a walk
// through a large tree does not wait for page-table walks. Free slots are
// found through a three-level bitmap, so taking and giving cost the same at
// any pool size. Free memory above the highest slot in use goes back to the
// system once more than `keptBytes` of it has piled up.
//
// One host thread: no lock. A pool that cannot reserve its range (or has no
// slot left) refuses with null and the caller falls back to the heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kad/Export.hpp"

namespace kad {

class KAD_API NodeBlockPool {
public:
    static constexpr std::size_t kSlotSize = 112;  // a multiple of 16, as malloc aligns

    /// A pool of up to `maxSlots` slots. Nothing is reserved until the first take().
    constexpr NodeBlockPool(std::size_t maxSlots, std::size_t keptBytes) noexcept
        : maxSlots_((maxSlots + kGroup - 1) / kGroup * kGroup),
          keptSlots_(keptBytes / kSlotSize) {}
    /// Returns the whole range to the system; blocks still out become invalid.
    ~NodeBlockPool();
    NodeBlockPool(const NodeBlockPool&) = delete;
    NodeBlockPool& operator=(const NodeBlockPool&) = delete;

    /// The lowest free block, or null when the pool is full or has no range.
    void* take() noexcept;
    /// Gives back a block take() returned.
    void give(void* block) noexcept;
    /// Whether `p` lies in the pool's range (any address may be asked).
    bool owns(const void* p) const noexcept {
        return reinterpret_cast<std::uintptr_t>(p) - base_ < span_;
    }

    /// Blocks handed out and not given back.
    std::size_t inUse() const noexcept { return top_ - freeBelowTop_; }
    /// One past the highest slot in use.
    std::size_t top() const noexcept { return top_; }
    /// Slots whose memory may still be committed (top() at most, plus the kept ones).
    std::size_t highWater() const noexcept { return highWater_; }
    /// Slot index of a block of this pool.
    std::size_t slotOf(const void* block) const noexcept {
        return (reinterpret_cast<std::uintptr_t>(block) - base_ - kFirstSlot) / kSlotSize;
    }

private:
    static constexpr std::size_t kGroup = 64;  // bits per bitmap word
    // Where slot 0 starts, as malloc places its blocks: 16 bytes past a
    // 32-byte boundary. With a node's block there, the fields one release
    // reads (the counts, the parent link) straddle cache lines least often.
    static constexpr std::size_t kFirstSlot = 16;

    bool reserve() noexcept;
    /// Makes the range accessible up to `end` at least; false when the
    /// system refuses.
    bool makeUsable(std::uintptr_t end) noexcept;
    void* blockAt(std::size_t slot) const noexcept {
        return reinterpret_cast<void*>(base_ + kFirstSlot + slot * kSlotSize);
    }
    bool isFree(std::size_t slot) const noexcept {
        return (free0_[slot / kGroup] >> (slot % kGroup)) & 1;
    }
    void markFree(std::size_t slot) noexcept;
    void markUsed(std::size_t slot) noexcept;
    /// Hands the pages of the slots above the kept ones back to the system.
    void trim() noexcept;

    std::size_t maxSlots_;
    std::size_t keptSlots_;
    std::uintptr_t base_ = 0;       // start of the slot range (page aligned)
    std::uintptr_t span_ = 0;       // its length; 0 until reserved
    std::uintptr_t usableEnd_ = 0;  // the range is accessible from base_ to here
    bool failed_ = false;           // the range could not be reserved: never try again
    bool annotate_ = false;         // valgrind runs the program: tell it of takes and gives
    // Bit s of free0_ is set when slot s (below top_) is free; bit w of free1_
    // when word w of free0_ is not zero; bit v of free2_ likewise for free1_.
    std::uint64_t* free0_ = nullptr;
    std::uint64_t* free1_ = nullptr;
    std::uint64_t* free2_ = nullptr;
    std::size_t words2_ = 0;
    std::size_t lowest2_ = 0;  // no word of free2_ below it is set
    std::size_t top_ = 0;      // slots from here on were never taken or were trimmed
    std::size_t freeBelowTop_ = 0;
    std::size_t highWater_ = 0;  // slots below it may have committed pages
    void* mapping_ = nullptr;    // the reservation the range lies in
    void* bitmaps_ = nullptr;
    std::size_t bitmapBytes_ = 0;
};

}  // namespace kad
