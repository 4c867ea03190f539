// NodeBlockPool_test.cpp - slot order, trimming and the default allocator's node blocks.
#include "host/NodeBlockPool.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "kad/host/Allocator.hpp"

namespace kad {
namespace {

std::uintptr_t addressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(NodeBlockPool, BlocksFollowEachOtherInCreationOrder) {
    NodeBlockPool pool(1024, 0);
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i) blocks.push_back(pool.take());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ(addressOf(blocks[i]) % alignof(std::max_align_t), 0u);
        EXPECT_TRUE(pool.owns(blocks[i]));
        EXPECT_EQ(pool.slotOf(blocks[i]), i);
        if (i) {
            EXPECT_EQ(addressOf(blocks[i]) - addressOf(blocks[i - 1]), NodeBlockPool::kSlotSize);
        }
    }
    int onHeap = 0;
    EXPECT_FALSE(pool.owns(&onHeap));
    EXPECT_FALSE(pool.owns(nullptr));
    for (void* b : blocks) pool.give(b);
    EXPECT_EQ(pool.inUse(), 0u);
    EXPECT_EQ(pool.top(), 0u);
}

TEST(NodeBlockPool, RefillsTheLowestHolesFirst) {
    NodeBlockPool pool(1024, 0);
    std::vector<void*> blocks;
    for (int i = 0; i < 300; ++i) blocks.push_back(pool.take());
    // Holes out of order, across bitmap words; the highest block stays.
    for (int i : {250, 3, 130, 64, 63, 0, 200}) pool.give(blocks[i]);
    for (int expected : {0, 3, 63, 64, 130, 200, 250, 300})
        EXPECT_EQ(pool.slotOf(pool.take()), static_cast<std::size_t>(expected));
}

TEST(NodeBlockPool, TopComesDownPastFreeSlotsAndTrimsWhatIsNotKept) {
    constexpr std::size_t kKept = 64;
    NodeBlockPool pool(1 << 16, kKept * NodeBlockPool::kSlotSize);
    std::vector<void*> blocks;
    for (int i = 0; i < 5000; ++i) blocks.push_back(pool.take());
    for (int i = 0; i < 4000; ++i) pool.give(blocks[i]);  // holes below the top
    EXPECT_EQ(pool.top(), 5000u);
    EXPECT_EQ(pool.inUse(), 1000u);
    for (int i = 4999; i >= 4000; --i) pool.give(blocks[i]);
    EXPECT_EQ(pool.top(), 0u);
    EXPECT_LE(pool.highWater(), kKept + kKept / 4 + 1);
    // Trimmed memory is taken again as new.
    for (int i = 0; i < 5000; ++i) {
        void* b = pool.take();
        ASSERT_EQ(pool.slotOf(b), static_cast<std::size_t>(i));
        *static_cast<unsigned char*>(b) = 1;
    }
}

TEST(NodeBlockPool, AFullPoolRefuses) {
    NodeBlockPool pool(64, 0);
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) blocks.push_back(pool.take());
    EXPECT_EQ(pool.take(), nullptr);
    pool.give(blocks[10]);
    EXPECT_EQ(pool.take(), blocks[10]);
    EXPECT_EQ(pool.take(), nullptr);
}

// The range becomes usable in steps as the pool grows: every block of a pool
// several steps large can be written, also after its top pages were trimmed.
TEST(NodeBlockPool, EveryBlockIsWritableAsThePoolGrows) {
    NodeBlockPool pool(1 << 20, 0);
    std::vector<void*> blocks;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 60000; ++i) {  // about 6.4 MiB
            void* b = pool.take();
            ASSERT_NE(b, nullptr);
            std::memset(b, 0xA5, NodeBlockPool::kSlotSize);
            blocks.push_back(b);
        }
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) pool.give(*it);
        blocks.clear();
        EXPECT_EQ(pool.inUse(), 0u);
    }
}

// Random churn over many bitmap words, against a model:
// every take must return the lowest free slot.
TEST(NodeBlockPool, ChurnAlwaysTakesTheLowestFreeSlot) {
    NodeBlockPool pool(1 << 20, 0);
    std::mt19937 random(7);
    std::vector<void*> live;
    std::set<std::size_t> holes;  // free slots below the top
    std::size_t top = 0;
    for (int step = 0; step < 60000; ++step) {
        const bool grow = live.size() < 300000 && (live.empty() || random() % 5 != 0);
        if (grow) {
            void* b = pool.take();
            ASSERT_NE(b, nullptr);
            const std::size_t expected = holes.empty() ? top++ : *holes.begin();
            if (!holes.empty()) holes.erase(holes.begin());
            ASSERT_EQ(pool.slotOf(b), expected) << "step " << step;
            live.push_back(b);
            continue;
        }
        // Give back a random block, now and then a run of them.
        for (int run = random() % 8 == 0 ? 300 : 1; run > 0 && !live.empty(); --run) {
            const std::size_t i = random() % live.size();
            const std::size_t slot = pool.slotOf(live[i]);
            pool.give(live[i]);
            live[i] = live.back();
            live.pop_back();
            holes.insert(slot);
            while (top > 0 && holes.count(top - 1)) holes.erase(--top);
        }
        ASSERT_EQ(pool.top(), top);
        ASSERT_EQ(pool.inUse(), live.size());
    }
}

bool refuseAll() noexcept { return true; }

TEST(DefaultAllocatorNodeBlocks, EitherReleaseTakesEitherKindOfBlock) {
    DefaultAllocator& a = defaultAllocator();
    for (int round = 0; round < 2; ++round) {
        void* nodeBlock = a.allocateNodeBlock(kNodeBlockMaxSize);
        void* heapBlock = a.allocate(kNodeBlockMaxSize);
        ASSERT_NE(nodeBlock, nullptr);
        ASSERT_NE(heapBlock, nullptr);
        // A host may install an allocator while nodes live, and remove it again.
        if (round == 0) {
            a.release(nodeBlock);
            a.releaseNodeBlock(heapBlock);
        } else {
            a.releaseNodeBlock(nodeBlock);
            a.release(heapBlock);
        }
    }
}

TEST(DefaultAllocatorNodeBlocks, AskTheFailureHook) {
    setAllocationFailureHook(refuseAll);
    void* block = defaultAllocator().allocateNodeBlock(kNodeBlockMaxSize);
    setAllocationFailureHook(nullptr);
    EXPECT_EQ(block, nullptr);
    defaultAllocator().release(block);
}

}  // namespace
}  // namespace kad
