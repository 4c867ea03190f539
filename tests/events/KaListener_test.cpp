// Listener registration and delivery while callbacks change the list.
#include <gtest/gtest.h>

#include <memory>

#include "kad/events/InternalEventInfo.hpp"
#include "kad/events/KaListenerList.hpp"
#include "kad/events/KaListenerManager.hpp"
#include "kad/events/KaListenerManagerHost.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/host/Warnings.hpp"
#include "kad/kad.h"
#include "support/NodeFixtures.hpp"
#include "testing/AllocationFailure.hpp"

namespace kad {
namespace {

using test::RecordingListener;
using Log = std::vector<std::string>;

// Drives a bare listener host without a node of its own: a listener list is found by its pair of
// source and event descriptor, and the tests inspect that list directly. The members are public
// because some callbacks reach them through a ListenerTest reference, which protected access would
// not allow from a derived test.
class ListenerTest : public ::testing::Test {
public:
    // The warning switch lives outside the fixture, so it is put back for the tests that follow.
    ~ListenerTest() override { kadSetListenerRecursionWarning(false); }

    // Returns the answer of the delivery: a listener that returns false can turn it to false, and
    // with no manager it is true.
    bool send(KaEvent* event = nullptr) { return host.notifyEvent(nullptr, source, info, event); }
    // Looks the list up anew on each call, since a callback may have deleted it. Null means there
    // is no manager or no list for this pair.
    KaListenerList* list() const {
        return host.getListenerManager() ? host.getListenerManager()->getList(source, info)
                                         : nullptr;
    }

    KaListenerManagerHost host;
    // Any pointers serve as keys; the fixed instance events are handy ones.
    const KaEventSource* source = nullptr;
    KaEventInfo* info = KaInterface::objectChildAddedEvent();
    KaEventInfo* otherInfo = KaInterface::objectChildRemovedEvent();
    Log log;
};

TEST_F(ListenerTest, CalledInRegistrationOrderAndOncePerPair) {
    RecordingListener a(&log, "a"), b(&log, "b");
    host.addListener(&a, source, info);
    host.addListener(&b, source, info);
    // Registering the same listener for the same pair again adds nothing, and the null listener
    // below is ignored. The log therefore shows each name once.
    host.addListener(&a, source, info);
    host.addListener(nullptr, source, info);
    send();
    EXPECT_EQ(log, (Log{"a", "b"}));
    EXPECT_EQ(a.getContainers().count, 1);
}

TEST_F(ListenerTest, ListenerRemovesLaterListener) {
    RecordingListener a(&log, "a"), b(&log, "b"), c(&log, "c");
    for (auto* l : {&a, &b, &c}) host.addListener(l, source, info);
    a.onEvent = [&](KaEvent*) {
        // During a delivery the slot of a removed listener is set to null instead of being closed
        // up, so the positions of the others do not shift under the running loop. One of three
        // slots is nulled here, and two remain once the delivery has ended.
        host.removeListener(&b, source, info);
        EXPECT_EQ(list()->nulled, 1);
        return true;
    };
    send();
    EXPECT_EQ(log, (Log{"a", "c"}));
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(list()->listeners.count, 2);  // compacted when the delivery ended
    EXPECT_EQ(list()->nulled, 0);
    EXPECT_EQ(b.getContainers().count, 0);
}

TEST_F(ListenerTest, ListenerRemovesItself) {
    RecordingListener a(&log, "a"), b(&log, "b");
    host.addListener(&a, source, info);
    host.addListener(&b, source, info);
    // Removing itself must not make the running pass skip b. The first send gives "a" and "b", the
    // second just "b".
    a.onEvent = [&](KaEvent*) {
        host.removeListener(&a, source, info);
        return true;
    };
    send();
    send();
    EXPECT_EQ(log, (Log{"a", "b", "b"}));
}

TEST_F(ListenerTest, ListenerAddedDuringDeliveryIsCalledInSamePass) {
    RecordingListener a(&log, "a"), late(&log, "late");
    host.addListener(&a, source, info);
    a.onEvent = [&](KaEvent*) {
        // The running pass looks at the list's current end, so a listener appended now is still
        // reached.
        host.addListener(&late, source, info);
        return true;
    };
    send();
    EXPECT_EQ(log, (Log{"a", "late"}));
}

TEST_F(ListenerTest, RecursionAllowanceDecidesNestedCalls) {
    // The allowance is the number of nested calls a listener accepts on top of the outermost one.
    // With 1, the outer and one nested call run and the third is refused, giving 2 calls. A
    // refusal warns if the switch is on, so the case with allowance 2 refuses its fourth call
    // silently.
    struct Case {
        std::int16_t allowance;
        bool warningSwitch;
        int expectedCalls;
        std::size_t expectedWarnings;
    } cases[] = {{0, true, 1, 1}, {0, false, 1, 0}, {1, true, 2, 1}, {2, false, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "allowance " << c.allowance << " switch " << c.warningSwitch);
        // The log is shared between cases, so it is emptied before each count.
        warningLog().clear();
        kadSetListenerRecursionWarning(c.warningSwitch);
        RecordingListener l(nullptr, "", c.allowance);
        host.addListener(&l, source, info);
        // Each call sends the same event again, up to three levels deep.
        int level = 0;
        l.onEvent = [&](KaEvent*) {
            // The level check bounds the recursion by itself, so a list that failed to refuse
            // would give a wrong count instead of endless nesting.
            if (++level < 4) send();
            return true;
        };
        send();
        EXPECT_EQ(l.calls, c.expectedCalls);
        EXPECT_EQ(warningLog().count("TARSEL:listener:RecursionLimitExceeded"), c.expectedWarnings);
        if (c.expectedWarnings) {
            const MessageId& w = warningLog().entries().back().message;
            ASSERT_EQ(w.args.size(), 1u);
            // The warning carries the listener's allowance as its argument.
            EXPECT_EQ(std::get<std::int64_t>(w.args[0]), c.allowance);
        }
        // The listener and its callback are local to this round, so it is taken off the list
        // before the next case registers another.
        host.removeListener(&l, source, info);
    }
}

TEST_F(ListenerTest, NestedDeliveryStopsAtDepthLimit) {
    // The allowance is far above the list's own depth limit, so it is that limit which ends the
    // nesting, after 200 calls.
    RecordingListener l(nullptr, "", 1000);
    host.addListener(&l, source, info);
    int innermostResult = -1;
    l.onEvent = [&](KaEvent*) {
        bool r = send();  // until the list refuses
        // The innermost call is the first to get its send back, so the negative check records the
        // answer of the refused delivery alone. The outer calls then find the value already set.
        if (innermostResult < 0) innermostResult = r;
        return false;
    };
    EXPECT_FALSE(send());
    EXPECT_EQ(l.calls, 200);
    EXPECT_EQ(innermostResult, 1);  // the refused 201st delivery answers true
    EXPECT_EQ(warningLog().count("TARSEL:listener:MaximumRecursion"), 1u);
    // Unwinding brings the depth back to zero; a leftover would make the next delivery count as
    // nested.
    EXPECT_EQ(list()->depth, 0);
}

TEST_F(ListenerTest, CallbackThatDestroysTheListEndsTheDelivery) {
    // Both cases delete the list while it is delivering: one by emptying it, the other by dropping
    // the manager that holds it.
    struct Case {
        const char* what;
        std::function<void(ListenerTest&, RecordingListener& self)> destroy;
    } cases[] = {
        {"removes the last live listener",
         [](ListenerTest& t, RecordingListener& self) {
             t.host.removeListener(&self, t.source, t.info);
         }},
        {"replaces the manager",
         [](ListenerTest& t, RecordingListener&) { t.host.setListenerManager(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        RecordingListener a(&log, "a"), b(&log, "b");
        host.addListener(&a, source, info);
        host.addListener(&b, source, info);
        // With b gone, a is the sole listener left, so removing itself empties the list.
        host.removeListener(&b, source, info);  // b is not in the list any more
        a.onEvent = [&](KaEvent*) {
            c.destroy(*this, a);
            return false;
        };
        // The answer of the callback still gets out although the list it came through no longer
        // exists.
        EXPECT_FALSE(send());
        EXPECT_EQ(log, (Log{"a"}));
        EXPECT_EQ(list(), nullptr);
        EXPECT_EQ(a.getContainers().count, 0);
    }
}

TEST_F(ListenerTest, ListenerDestroyedDuringDeliveryIsNotCalledAgain) {
    auto doomed = std::make_unique<RecordingListener>(&log, "doomed");
    RecordingListener a(&log, "a");
    host.addListener(&a, source, info);
    host.addListener(doomed.get(), source, info);
    a.onEvent = [&](KaEvent*) {
        // The destructor takes the listener off the list in the middle of the pass. Neither the
        // rest of this pass nor the second send may touch it, so "a" is all that is logged.
        doomed.reset();
        return true;
    };
    send();
    send();
    EXPECT_EQ(log, (Log{"a", "a"}));
}

TEST_F(ListenerTest, DestroyingListenerEmptiesItsListsAndTheTable) {
    KaListenerManagerHost otherHost;
    auto l = std::make_unique<RecordingListener>(&log);
    RecordingListener stays(&log);
    // One listener goes into three lists across two hosts, and its count of containers must match,
    // because its destructor has to find them all.
    host.addListener(l.get(), source, info);
    host.addListener(l.get(), source, otherInfo);
    otherHost.addListener(l.get(), source, info);
    otherHost.addListener(&stays, source, info);
    EXPECT_EQ(l->getContainers().count, 3);
    l.reset();
    ASSERT_NE(host.getListenerManager(), nullptr);
    // Both lists of this host are now empty, so the table is gone while the manager itself stays.
    EXPECT_EQ(host.getListenerManager()->getTable(), nullptr);
    KaListenerList* remaining = otherHost.getListenerManager()->getList(source, info);
    ASSERT_NE(remaining, nullptr);
    // The other host keeps its list, because a second listener is still in it.
    EXPECT_EQ(remaining->listeners.count, 1);
}

TEST_F(ListenerTest, DestroyingTheHostUnregistersItsListeners) {
    RecordingListener l(&log);
    {
        KaListenerManagerHost shortLived;
        shortLived.addListener(&l, source, info);
        shortLived.addListener(&l, source, otherInfo);
        // The count must drop when the host goes at the end of this scope. A listener that still
        // counted its lists would refer to deleted ones in its own destructor.
        EXPECT_EQ(l.getContainers().count, 2);
    }
    EXPECT_EQ(l.getContainers().count, 0);
}

TEST_F(ListenerTest, ExceptionFromListenerLeavesListUsable) {
    RecordingListener thrower(&log, "thrower"), later(&log, "later"), removed(&log, "removed");
    host.addListener(&thrower, source, info);
    host.addListener(&removed, source, info);
    host.addListener(&later, source, info);
    bool fail = true;
    thrower.onEvent = [&](KaEvent*) -> bool {
        if (!fail) return true;
        // The removal leaves a nulled slot behind just before the exception cuts the delivery
        // short, so the cleanup on that path has to compact the list too.
        host.removeListener(&removed, source, info);
        throw new ErrorIdException(makeMessageId("TARSEL:test", "Failure"));
    };
    try {
        send();
        ADD_FAILURE() << "the listener's exception did not propagate";
    } catch (Exception* e) {
        // KaD exceptions are thrown as pointers, so whoever catches one deletes it.
        delete e;
    }
    EXPECT_EQ(log, (Log{"thrower"}));  // the listeners after it were not called
    // The exception must undo the same bookkeeping as a normal end: depth back to zero, the nulled
    // slot compacted so that two of three listeners remain, and a single reference left on the
    // list's token.
    EXPECT_EQ(list()->depth, 0);
    EXPECT_EQ(list()->nulled, 0);
    EXPECT_EQ(list()->listeners.count, 2);
    EXPECT_EQ(list()->token->refCount, 1);
    // A later delivery is an outermost one again: allowance-0 listeners run.
    fail = false;
    log.clear();
    send();
    EXPECT_EQ(log, (Log{"thrower", "later"}));
}

TEST_F(ListenerTest, NotifyWithoutManagerDoesNothing) {
    // A node built by hand, without a class, is enough to serve as the event's source. Its
    // reference is released after the scope below, so the event goes first.
    KaInterface* node = new KaInterface(nullptr, nullptr, nullptr, kSubTypeLibrary);
    {
        KaEvent event(node, info);
        // The client is compared by address and nothing more in this test, so the address of the
        // log can stand for one.
        auto* client = reinterpret_cast<KaDatabaseClient*>(&log);
        // With no listener registered, the delivery answers true, creates no manager and leaves
        // the event's client unset.
        EXPECT_TRUE(host.notifyEvent(client, source, info, &event));
        EXPECT_EQ(host.getListenerManager(), nullptr);
        EXPECT_EQ(event.getClient(), nullptr);

        RecordingListener l(&log);
        host.addListener(&l, source, info);
        host.notifyEvent(client, source, info, &event);
        // Once a manager exists, the delivery records the client in the event.
        EXPECT_EQ(event.getClient(), client);
    }
    KaInterface::releaseReference(node);
}

TEST_F(ListenerTest, DescriptorIsToldOfAdditionsAndRemovals) {
    // Notes each call and whether it came with the expected host; a "?" in the log would show a
    // wrong one. The log is mutable because the two hooks are const.
    struct WatchedEvent final : InternalEventInfo {
        WatchedEvent() : InternalEventInfo("Watched") {}
        void notifyAdd(KaListenerManagerHost* h) const override {
            calls.push_back(h == host ? "add" : "?");
        }
        void notifyRemove(KaListenerManagerHost* h) const override {
            calls.push_back(h == host ? "remove" : "?");
        }
        mutable Log calls;
        KaListenerManagerHost* host = nullptr;
    };
    auto* watched = new WatchedEvent;
    watched->host = &host;
    {
        RecordingListener l(&log);
        host.addListener(&l, source, watched);
        // The listener's destructor runs after this removal and must not report a second one,
        // which is why the log holds one entry of each kind.
        host.removeListener(&l, source, watched);
    }
    EXPECT_EQ(watched->calls, (Log{"add", "remove"}));
    // The descriptor's node owns it: releasing the node's creation reference
    // destroys the node, and its meta-class deletes the descriptor.
    KaInterface::releaseReference(watched->getInterface());
}

TEST_F(ListenerTest, FailedRegistrationLeavesNoHalfEntry) {
    // Fail each allocation of a registration in turn until one succeeds.
    RecordingListener l(&log);
    for (long n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << "failing allocation " << n);
        bool failed = false;
        {
            // The nth allocation inside this scope fails. With each round one more step of the
            // registration succeeds, until n exceeds the number of allocations and the call goes
            // through.
            AllocationFailureScope scope(AllocationFailureScope::Kind::Nth, n);
            try {
                host.addListener(&l, source, info);
            } catch (Exception* e) {
                delete e;
                failed = true;
            }
        }
        KaListenerList* registered = list();
        bool inList = registered && registered->listeners.indexOf(&l, 0) >= 0;
        // The link has two sides, the list's entry and the listener's record of the list. After a
        // failure both must be absent, after a success both present; one without the other would
        // leave a pointer to something deleted.
        EXPECT_EQ(inList, !failed);
        EXPECT_EQ(l.getContainers().count, failed ? 0 : 1);
        if (!failed) break;
        // Stops the loop if the registration keeps failing however late the failure is placed.
        ASSERT_LT(n, 20);
    }
    send();
    // A single call shows that the failed rounds left no extra entries behind.
    EXPECT_EQ(l.calls, 1);
}

TEST_F(ListenerTest, SecondPairMovesTheListsToATableEvenWhenMemoryRunsOut) {
    // Fail each allocation of the second pair's registration in turn: the
    // first pair keeps hearing its events whatever fails.
    RecordingListener first(&log), second(&log);
    host.addListener(&first, source, info);
    EXPECT_EQ(host.getListenerManager()->getTable(), nullptr) << "one pair needs no table";
    for (long n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << "failing allocation " << n);
        bool failed = false;
        {
            AllocationFailureScope scope(AllocationFailureScope::Kind::Nth, n);
            try {
                // This second pair forces the step from a single list to a table, and the failure
                // may strike at any allocation on the way.
                host.addListener(&second, source, otherInfo);
            } catch (Exception* e) {
                delete e;
                failed = true;
            }
        }
        ASSERT_NE(list(), nullptr);
        // After each round the first pair's list must still be found, with its one listener in it.
        EXPECT_EQ(list()->listeners.count, 1);
        EXPECT_EQ(second.getContainers().count, failed ? 0 : 1);
        const long before = first.calls;
        send();
        // The count rises by exactly one per send: a list lost in the move would give no call, and
        // one entered twice would give two.
        EXPECT_EQ(first.calls, before + 1);
        if (!failed) break;
        ASSERT_LT(n, 20);
    }
    EXPECT_NE(host.getListenerManager()->getTable(), nullptr);
    EXPECT_TRUE(host.notifyEvent(nullptr, source, otherInfo, nullptr));
    EXPECT_EQ(second.calls, 1);
    // Lists leave the table one by one; the last one takes it along.
    host.removeListener(&first, source, info);
    // The first pair is gone from the table, while the second keeps its own list there.
    EXPECT_EQ(list(), nullptr);
    const long heard = first.calls;
    send();
    // Sending for a pair without a list reaches nobody, even though the manager exists.
    EXPECT_EQ(first.calls, heard);
    host.removeListener(&second, source, otherInfo);
    EXPECT_EQ(host.getListenerManager()->getTable(), nullptr);
    // The manager outlives its last list and can be used again without being made anew.
    EXPECT_TRUE(host.getListenerManager()->isEmpty());
    // The listener that used the other event before now registers for this one. Its count goes
    // from 1 to 2, so the emptied manager accepts a first pair again.
    host.addListener(&second, source, info);
    send();
    EXPECT_EQ(second.calls, 2) << "a fresh first pair works on its own again";
}

}  // namespace
}  // namespace kad
