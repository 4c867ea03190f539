// Weak references: cleared by the node's destruction, never keeping it alive.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kad/host/Allocator.hpp"
#include "kad/instances/WeakKaInterfaceRef.hpp"
#include "kad/kad.h"
#include "support/NodeFixtures.hpp"
#include "testing/AllocationFailure.hpp"

namespace kad {
namespace {

using test::OwnedNode;

TEST(WeakKaInterfaceRef, ReadsNullAfterTheNodeIsDestroyed) {
    OwnedNode n("n");
    WeakKaInterfaceRef a(n), b(n), c(n);
    EXPECT_EQ(a.get(), n.get());
    n->destroy(nullptr);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(c.get(), nullptr);
}

TEST(WeakKaInterfaceRef, DoesNotKeepTheNodeAlive) {
    int before = kaGetInterfaceCount();
    auto* n = new KaInterface(nullptr, nullptr, nullptr, kSubTypeLibrary);
    WeakKaInterfaceRef ref(n);
    KaInterface::releaseReference(n);  // the creation reference was the only one
    EXPECT_EQ(kaGetInterfaceCount(), before);
    EXPECT_EQ(ref.get(), nullptr);
}

TEST(WeakKaInterfaceRef, ReferencesThatGoFirstLeaveTheListSound) {
    // Take out the head, the middle and the tail of a list of four, then
    // destroy the node: the remaining one is cleared, the others are not touched.
    for (int gone : {0, 1, 2, 3}) {
        SCOPED_TRACE(gone);
        OwnedNode n("n");
        std::vector<std::unique_ptr<WeakKaInterfaceRef>> refs;
        for (int i = 0; i < 4; ++i) refs.push_back(std::make_unique<WeakKaInterfaceRef>(n));
        refs[gone].reset();
        n->destroy(nullptr);
        for (auto& r : refs) {
            if (r) {
                EXPECT_EQ(r->get(), nullptr);
            }
        }
    }
}

TEST(WeakKaInterfaceRef, RetargetingMovesTheReferenceToTheOtherNodesList) {
    OwnedNode first("first"), second("second");
    WeakKaInterfaceRef stays(first);
    WeakKaInterfaceRef moves(first);
    moves = second.get();
    EXPECT_EQ(moves.get(), second.get());
    first->destroy(nullptr);
    EXPECT_EQ(stays.get(), nullptr);
    EXPECT_EQ(moves.get(), second.get());
    second->destroy(nullptr);
    EXPECT_EQ(moves.get(), nullptr);
}

TEST(WeakKaInterfaceRef, ADestroyedOrNullNodeGivesAnEmptyReference) {
    OwnedNode n("n");
    n->destroy(nullptr);
    WeakKaInterfaceRef toDestroyed(n);
    WeakKaInterfaceRef toNull(nullptr);
    EXPECT_EQ(toDestroyed.get(), nullptr);
    EXPECT_EQ(toNull.get(), nullptr);
}

TEST(WeakKaInterfaceRef, CallbacksRunAroundTheClearing) {
    struct Recording final : WeakKaInterfaceRef {
        explicit Recording(KaInterface* n, std::string* log) : WeakKaInterfaceRef(n), log(log) {}
        void preCallback() override { *log += get() ? "pre(set) " : "pre(null) "; }
        void postCallback() override { *log += get() ? "post(set)" : "post(null)"; }
        std::string* log;
    };
    std::string log;
    OwnedNode n("n");
    auto* ref = new Recording(n, &log);  // heap references use the host allocator
    n->destroy(nullptr);
    EXPECT_EQ(log, "pre(set) post(null)");
    delete ref;
}

TEST(WeakKaInterfaceRef, LeavingTheListAndClearingItNeedNoMemory) {
    // Each of head, middle and tail leaves the list while no allocation can
    // succeed; then the node's destruction clears the rest, still without memory.
    for (int gone : {0, 1, 2}) {
        SCOPED_TRACE(gone);
        OwnedNode n("n");
        int value = 0;
        n->setAttachment(kaiGetNextUniqueAttachmentKey(), &value);
        std::vector<std::unique_ptr<WeakKaInterfaceRef>> refs;
        for (int i = 0; i < 3; ++i) refs.push_back(std::make_unique<WeakKaInterfaceRef>(n));
        {
            AllocationFailureScope noMemory(AllocationFailureScope::Kind::AllAfter, 0);
            refs[2 - gone].reset();  // the last one made heads the list
            n->destroy(nullptr);
        }
        EXPECT_TRUE(n->isDestroyed());
        for (auto& r : refs) {
            if (r) {
                EXPECT_EQ(r->get(), nullptr);
            }
        }
    }
}

TEST(WeakKaInterfaceRef, ACallbackThatDestroysAnotherReferenceLeavesTheListSound) {
    struct Killer final : WeakKaInterfaceRef {
        using WeakKaInterfaceRef::WeakKaInterfaceRef;
        void postCallback() override { victim.reset(); }
        std::unique_ptr<WeakKaInterfaceRef> victim;
    };
    OwnedNode n("n");
    auto victim = std::make_unique<WeakKaInterfaceRef>(n);
    Killer killer(n);  // heads the list, the victim follows it
    killer.victim = std::move(victim);
    WeakKaInterfaceRef survivor(n);
    n->destroy(nullptr);
    EXPECT_EQ(killer.victim, nullptr);
    EXPECT_EQ(killer.get(), nullptr);
    EXPECT_EQ(survivor.get(), nullptr);
}

}  // namespace
}  // namespace kad
