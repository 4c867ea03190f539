// Nodes: tree links, structure events, references, attachments and links.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "kad/events/KaListenerManagerHost.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/instances/WeakKaInterfaceRef.hpp"
#include "kad/kad.h"
#include "support/NodeFixtures.hpp"
#include "testing/AllocationFailure.hpp"

namespace kad {
namespace {

using test::nameOf;
using test::OwnedNode;
using test::RecordingListener;
using Log = std::vector<std::string>;

// Joins the names from left to right without a separator, so "ba" means b before a. The walk ends
// because getRight gives null after the last child and does not return the stop node; a parent
// without children gives an empty string.
std::string childrenOf(KaInterface* parent) {
    std::string out;
    for (KaInterface* c = parent->getFirstDown(); c; c = c->getRight()) out += nameOf(c);
    return out;
}

// Only ErrorIdException carries an id. Any other exception yields an empty string, so a comparison
// fails with a readable mismatch. The exception still belongs to the caller, who deletes it.
std::string messageIdOf(Exception* e) {
    auto* withId = dynamic_cast<ErrorIdException*>(e);
    return withId ? withId->getId() : "";
}

// ---- Tree links ----------------------------------------------------------------

TEST(KaInterfaceTree, ChildrenFormARingClosedByAStopNode) {
    OwnedNode p("p"), a("a"), b("b");
    EXPECT_EQ(p->getFirstDown(), nullptr);
    EXPECT_EQ(p->getDown(), nullptr);
    a->addBelow(p);
    b->addBelow(p);
    EXPECT_EQ(p->getFirstDown(), a.get());
    EXPECT_EQ(a->getRight(), b.get());
    EXPECT_EQ(b->getRight(), nullptr);
    EXPECT_EQ(b->getLeft(), a.get());
    EXPECT_EQ(a->getLeft(), nullptr);
    EXPECT_EQ(p->getLastDown(), b.get());
    // getDown exposes the raw ring and returns the stop node, whereas getFirstDown, getLastDown,
    // getLeft and getRight hide it and answer with a child or null. Code that wants the first
    // child must not use getDown.
    KaInterface* stop = p->getDown();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->getNodeType(), KaInterface::kStopNode);
    EXPECT_EQ(stop->getUp(), p.get());
    EXPECT_EQ(a->getUp(), p.get());
    EXPECT_EQ(p->getVisibleDown(true), stop);
}

TEST(KaInterfaceTree, InsertionPositions) {
    OwnedNode p("p"), a("a"), b("b"), c("c"), d("d");
    a->addBelow(p);
    b->addFirstBelow(p);
    EXPECT_EQ(childrenOf(p), "ba");
    c->addRight(b);
    EXPECT_EQ(childrenOf(p), "bca");
    d->addLeft(b);
    EXPECT_EQ(childrenOf(p), "dbca");
    // a is taken from the end of "dbca" and put before d, which gives "adbc".
    a->addLeft(d);  // a move within the same parent
    EXPECT_EQ(childrenOf(p), "adbc");
    // For a node that is already a child of p, addBelow still means "to the end", so a goes from
    // first to last.
    a->addBelow(p);
    EXPECT_EQ(childrenOf(p), "dbca");
    // Unlinking the node first would lose the very place it is to be put at, so this case has to
    // be recognised before the ring is touched.
    a->addRight(a);  // next to itself: stays
    EXPECT_EQ(childrenOf(p), "dbca");
}

TEST(KaInterfaceTree, DetachingTheLastChildRemovesTheStopNode) {
    OwnedNode p("p"), a("a");
    // Taken after both nodes exist, so a difference from here on can only come from the stop node.
    int before = kaGetInterfaceCount();
    a->addBelow(p);
    EXPECT_EQ(kaGetInterfaceCount(), before + 1);  // the stop node
    // A null parent means detach. The OwnedNode still holds its reference, so a survives without a
    // parent.
    a->addBelow(nullptr);
    EXPECT_EQ(p->getDown(), nullptr);
    EXPECT_EQ(a->getUp(), nullptr);
    EXPECT_EQ(a->getLeft(), nullptr);
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST(KaInterfaceTree, AHeldStopNodeOutlivesItsParentsLastChild) {
    OwnedNode p("p"), a("a");
    int before = kaGetInterfaceCount();
    a->addBelow(p);
    // The stop node can be held like any other node, even though its ring creates and drops it
    // without being asked.
    KaInterface* stop = p->getDown()->getExternalReference();
    a->addBelow(nullptr);
    EXPECT_EQ(p->getDown(), nullptr);
    // The link to the parent is cut when the ring goes, so a holder cannot reach p through a stop
    // node that is no longer part of it.
    EXPECT_EQ(stop->getUp(), nullptr);
    EXPECT_EQ(stop->getNodeType(), KaInterface::kStopNode);
    EXPECT_EQ(kaGetInterfaceCount(), before + 1);  // its holder keeps it
    stop->releaseExternalReference();
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST(KaInterfaceTree, MovingToAnotherParentCleansUpTheOldOne) {
    OwnedNode p("p"), q("q"), a("a"), b("b");
    a->addBelow(p);
    b->addBelow(q);
    // A single call does both halves of the move: a leaves p, whose ring then disappears with its
    // last child, and enters q's ring after b.
    a->addRight(b);
    EXPECT_EQ(p->getDown(), nullptr);
    EXPECT_EQ(childrenOf(q), "ba");
    EXPECT_EQ(a->getUp(), q.get());
}

TEST(KaInterfaceTree, RefusedInsertionsLeaveTheTreeUnchanged) {
    OwnedNode p("p"), a("a"), child("c"), loose("l");
    a->addBelow(p);
    child->addBelow(a);
    // The tree is p(a(c)), with l outside it. The first three cases name a place that does not
    // exist: no neighbour, or a neighbour without a parent and so without a ring. The last three
    // would close a cycle; "beside its child" is one as well, because standing next to c means
    // standing below a, which is itself below p.
    struct Case {
        const char* what;
        std::function<void()> insert;
        const char* id;
    } cases[] = {
        {"left of nothing", [&] { a->addLeft(nullptr); }, "TARSEL:class:ConnectLeftEmpty"},
        {"right of nothing", [&] { a->addRight(nullptr); }, "TARSEL:class:ConnectRightEmpty"},
        {"next to a parentless node", [&] { a->addRight(loose); },
         "TARSEL:class:ConnectRequireParent"},
        {"below itself", [&] { a->addBelow(a); }, "TARSEL:class:ConnectToDescendant"},
        {"below its child", [&] { a->addFirstBelow(child); }, "TARSEL:class:ConnectToDescendant"},
        {"beside its child", [&] { p->addLeft(child); }, "TARSEL:class:ConnectToDescendant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.insert();
            ADD_FAILURE() << "no exception";
        } catch (Exception* e) {
            EXPECT_EQ(messageIdOf(e), c.id);
            delete e;
        }
        // All cases share one tree, so these checks after each refusal also make sure that the
        // next case starts from the same shape.
        EXPECT_EQ(childrenOf(p), "a");
        EXPECT_EQ(childrenOf(a), "c");
        EXPECT_EQ(child->getDown(), nullptr);
        EXPECT_EQ(p->getUp(), nullptr);
    }
}

TEST(KaInterfaceTree, VisibleNavigationSkipsInvisibleNodes) {
    OwnedNode p("p"), a("a"), b("b"), c("c"), d("d");
    // The order is a, b, c, d, and only b stays visible. Passing true skips the hidden nodes;
    // passing false takes the nearest node whatever its flag.
    for (KaInterface* n : {a.get(), b.get(), c.get(), d.get()}) n->addBelow(p);
    a->setUserVisible(false);
    c->setUserVisible(false);
    d->setUserVisible(false);
    EXPECT_EQ(p->getFirstVisibleDown(true), b.get());
    EXPECT_EQ(p->getFirstVisibleDown(false), a.get());
    EXPECT_EQ(p->getLastVisibleDown(true), b.get());
    EXPECT_EQ(b->getVisibleRight(true), nullptr);
    EXPECT_EQ(b->getVisibleLeft(true), nullptr);
    // The search starts at the neighbour, so it does not matter that a itself is hidden.
    EXPECT_EQ(a->getVisibleRight(true), b.get());
    OwnedNode g("g");
    g->addBelow(c);
    // Both nodes above g, first c and then p, are hidden now. The visible search therefore runs
    // off the top and gives null, while the plain one stops at c.
    p->setUserVisible(false);
    EXPECT_EQ(g->getVisibleUp(true), nullptr);
    EXPECT_EQ(g->getVisibleUp(false), c.get());
}

TEST(KaInterfaceTree, HostNodesAskTheHostAboutVisibility) {
    auto* n = new KaInterface(nullptr, nullptr, nullptr, kSubTypeHost);
    EXPECT_TRUE(n->isUserVisible());  // no hook: the flag
    // With the hook set, a node of the host subtype takes its answer from the hook and not from
    // its own flag, which is still true.
    KaInterface::isUserVisibleForQvInterface = [](KaInterface*) { return false; };
    EXPECT_FALSE(n->isUserVisible());
    // The hook is static and shared by all nodes, so leaving it set would change the visibility of
    // host nodes in later tests.
    KaInterface::isUserVisibleForQvInterface = nullptr;
    KaInterface::releaseReference(n);
}

// ---- Structure events ---------------------------------------------------------------

class StructureEventTest : public ::testing::Test {
protected:
    // sibling is neither activated nor listened to here. It serves only as a place to insert next
    // to, so the log shows the moves of node.
    StructureEventTest() {
        for (KaInterface* n : {p.get(), q.get(), node.get()}) {
            n->setState(KaInterface::kActive);
            for (KaEventInfo* info :
                 {KaInterface::objectChildAddedEvent(), KaInterface::objectChildRemovedEvent(),
                  KaInterface::objectParentChangedEvent()})
                n->addListener(&recorder, n, info);
        }
        // Writes one line per event as source:type(detail), such as "p:ObjectChildRemoved(n)" or
        // "n:ObjectParentChanged(p->-)", where "-" stands for no parent. The handler receives the
        // base event type, and the casts find out which detail there is.
        recorder.onEvent = [this](KaEvent* e) {
            std::string line = std::string(nameOf(e->getSourceInterface())) + ":" + e->getType();
            if (auto* ce = dynamic_cast<KaChildEvent*>(e))
                line += std::string("(") + nameOf(ce->getChild()) + ")";
            if (auto* pe = dynamic_cast<KaParentEvent*>(e))
                line += std::string("(") + nameOf(pe->getOldParent()) + "->" +
                        nameOf(pe->getNewParent()) + ")";
            events.push_back(line);
            return true;
        };
    }

    OwnedNode p{"p"}, q{"q"}, node{"n"}, sibling{"s"};
    Log events;
    // Declared last and therefore destroyed first, while the nodes it listens to still exist.
    RecordingListener recorder{nullptr};
};

TEST_F(StructureEventTest, MovingAnActiveNodeBetweenParents) {
    node->addBelow(p);
    sibling->addBelow(q);
    // Placing node below p was recorded too; clearing the log leaves the events of the tested move
    // alone.
    events.clear();
    node->addRight(sibling);
    // The order is part of the contract: the old parent is told first, then the new parent, and
    // the moved node last, with both parents named in its event.
    EXPECT_EQ(events, (Log{"p:ObjectChildRemoved(n)", "q:ObjectChildAdded(n)",
                           "n:ObjectParentChanged(p->q)"}));
}

TEST_F(StructureEventTest, DetachingAnActiveNode) {
    node->addBelow(p);
    events.clear();
    node->addBelow(nullptr);
    EXPECT_EQ(events, (Log{"p:ObjectChildRemoved(n)", "n:ObjectParentChanged(p->-)"}));
}

TEST_F(StructureEventTest, MovesUnderTheSameParentAreSilent) {
    node->addBelow(p);
    sibling->addBelow(p);
    events.clear();
    // The children read "ns" at first, then "sn", "ns", "sn" and finally "ns" again. The order
    // really changes four times, but the parent stays the same and so there is nothing to
    // announce.
    node->addRight(sibling);
    node->addLeft(sibling);
    node->addBelow(p);
    node->addFirstBelow(p);
    EXPECT_EQ(childrenOf(p), "ns");
    EXPECT_EQ(events, Log{});
}

TEST_F(StructureEventTest, NodesNotYetActivatedMoveSilently) {
    // Only the moved node goes back to the earlier state, while p and q stay active and listened
    // to. It is thus the state of the moving node that decides whether a move is announced.
    node->setState(KaInterface::kConstructed);
    node->addBelow(p);
    node->addBelow(q);
    node->addBelow(nullptr);
    EXPECT_EQ(events, Log{});
}

TEST_F(StructureEventTest, ListenerExceptionPropagatesAfterTheMove) {
    node->addBelow(p);
    // Replaces the recording callback of the fixture. It lets p's removal event pass and throws at
    // the new parent's event, by which time the node already hangs below q.
    recorder.onEvent = [](KaEvent* e) -> bool {
        if (std::strcmp(e->getType(), "ObjectChildAdded") == 0)
            throw new ErrorIdException(makeMessageId("TARSEL:test", "Refused"));
        return true;
    };
    try {
        node->addBelow(q);
        ADD_FAILURE() << "no exception";
    } catch (Exception* e) {
        delete e;
    }
    // An exception from the new parent's listener does not undo the move. One from the old
    // parent's listener, tested further down, stops it before anything changes.
    EXPECT_EQ(node->getUp(), q.get());
    EXPECT_EQ(childrenOf(q), "n");
    EXPECT_EQ(p->getDown(), nullptr);
    // Every hold taken for the move was given back.
    EXPECT_EQ(node->getRefManager()->externalCount, 0);
    EXPECT_EQ(p->getRefManager()->externalCount, 0);
}

TEST_F(StructureEventTest, ListenerReleasesTheMovedNodeDuringTheMove) {
    // The tree is the node's only owner; a listener detaches it from its new
    // parent, which frees it once the move lets go of it.
    node->addBelow(p);
    // release() gives up the wrapper's reference as well as returning the pointer, so from here on
    // n is valid only as long as the tree or a running move holds it.
    KaInterface* n = node.release();
    int before = kaGetInterfaceCount();
    // The nested detach sends events of its own to this same handler. It reacts to
    // "ObjectChildAdded" alone, so it does not call itself without end.
    recorder.onEvent = [&](KaEvent* e) {
        if (std::strcmp(e->getType(), "ObjectChildAdded") == 0) n->addBelow(nullptr);
        return true;
    };
    n->addBelow(q);
    // q's stop node was created and dropped again during the move, so it does not show in the
    // difference.
    EXPECT_EQ(kaGetInterfaceCount(), before - 2);  // the node and p's stop node
    EXPECT_EQ(q->getDown(), nullptr);
}

TEST(KaInterfaceTree, InsertionAtADestroyedNodeIsRefusedBeforeAnythingChanges) {
    OwnedNode p("p"), a("a"), dead("dead");
    a->addBelow(p);
    // The OwnedNode keeps the memory of the destroyed node, so the four calls meet a valid pointer
    // to a node that is no longer usable.
    dead->destroy(nullptr);
    struct Case {
        const char* what;
        void (KaInterface::*insert)(KaInterface*);
    } cases[] = {
        {"below", &KaInterface::addBelow},
        {"first below", &KaInterface::addFirstBelow},
        {"left of", &KaInterface::addLeft},
        {"right of", &KaInterface::addRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            (a.get()->*c.insert)(dead);
            ADD_FAILURE() << "no exception";
        } catch (Exception* e) {
            EXPECT_EQ(messageIdOf(e), "TARSEL:class:InvalidHandle");
            delete e;
        }
        // The target has to be checked before a is unlinked, otherwise a refusal would leave a
        // outside p.
        EXPECT_EQ(childrenOf(p), "a");
        EXPECT_EQ(dead->getDown(), nullptr);
    }
}

TEST(KaInterfaceTree, OldParentsListenerUndoingTheTargetLeavesTheNodeWholeAndOutside) {
    // The node n moves from p to a place in q; p's "ObjectChildRemoved"
    // listener pulls the ground away first. n ends detached, never half in a ring.
    struct Case {
        const char* what;
        // insert is the move under test and hostile is what p's listener does in the middle of it.
        // A target that was valid when the call began may be gone when the listener returns, so it
        // has to be checked again before n is linked in.
        std::function<void(KaInterface* n, KaInterface* q, KaInterface* s)> insert;
        std::function<void(KaInterface* n, KaInterface* q, KaInterface* s)> hostile;
        const char* id;
    } cases[] = {
        {"right of a sibling the listener detaches",
         [](KaInterface* n, KaInterface*, KaInterface* s) { n->addRight(s); },
         [](KaInterface*, KaInterface*, KaInterface* s) { s->addBelow(nullptr); },
         "TARSEL:class:ConnectRequireParent"},
        {"left of a sibling the listener destroys",
         [](KaInterface* n, KaInterface*, KaInterface* s) { n->addLeft(s); },
         [](KaInterface*, KaInterface*, KaInterface* s) { s->destroy(nullptr); },
         "TARSEL:class:InvalidHandle"},
        {"right of a sibling whose parent the listener destroys",
         [](KaInterface* n, KaInterface*, KaInterface* s) { n->addRight(s); },
         [](KaInterface*, KaInterface* q, KaInterface*) { q->destroy(nullptr); },
         "TARSEL:class:InvalidHandle"},
        {"below a parent the listener destroys",
         [](KaInterface* n, KaInterface* q, KaInterface*) { n->addBelow(q); },
         [](KaInterface*, KaInterface* q, KaInterface*) { q->destroy(nullptr); },
         "TARSEL:class:InvalidHandle"},
        {"first below a parent the listener destroys",
         [](KaInterface* n, KaInterface* q, KaInterface* s) {
             // Moves s to the end of q's ring once more. The parent does not change, so nothing is
             // announced and the hostile listener is still unused when n moves.
             s->addBelow(q);
             n->addFirstBelow(q);
         },
         [](KaInterface*, KaInterface* q, KaInterface*) { q->destroy(nullptr); },
         "TARSEL:class:InvalidHandle"},
        {"below a parent the listener hangs below the node",
         [](KaInterface* n, KaInterface* q, KaInterface*) { n->addBelow(q); },
         [](KaInterface* n, KaInterface* q, KaInterface*) { q->addBelow(n); },
         "TARSEL:class:ConnectToDescendant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = kaGetInterfaceCount();
        {
            OwnedNode p("p"), q("q"), n("n"), s("s"), other("o");
            // n has to be active, because the removal of an inactive node is not announced and the
            // hostile listener would never run.
            for (KaInterface* x : {p.get(), q.get(), n.get(), s.get()})
                x->setState(KaInterface::kActive);
            n->addBelow(p);
            other->addBelow(q);  // q keeps a child whatever happens to s
            s->addBelow(q);
            RecordingListener hostile(nullptr);
            hostile.onEvent = [&](KaEvent*) {
                c.hostile(n, q, s);
                return true;
            };
            // Registered after n was placed below p, and only for removals, so the first thing it
            // hears is the tested move.
            p->addListener(&hostile, p, KaInterface::objectChildRemovedEvent());
            try {
                c.insert(n, q, s);
                ADD_FAILURE() << "no exception";
            } catch (Exception* e) {
                EXPECT_EQ(messageIdOf(e), c.id);
                delete e;
            }
            // One call shows that the failure came after the listener had acted, and that the
            // refused insertion did not announce the removal again.
            EXPECT_EQ(hostile.calls, 1);
            EXPECT_FALSE(n->isDestroyed());
            // Neither parent has n at the end: it left p, and the place meant for it was refused.
            // Null neighbours on both sides show that no remains of a ring are attached to it.
            EXPECT_EQ(n->getUp(), nullptr);
            EXPECT_EQ(n->getLeft(), nullptr);
            EXPECT_EQ(n->getRight(), nullptr);
            EXPECT_EQ(p->getDown(), nullptr);
            // The listener destroys q in three of the cases, and then q must have no ring left at
            // all. In the others q lives on, and it is enough that n is not among its children.
            if (q->isDestroyed()) {
                EXPECT_EQ(q->getDown(), nullptr);
            } else {
                EXPECT_EQ(childrenOf(q).find('n'), std::string::npos);
            }
            // In the last case q hangs below n by now and has to be taken out again. In the others
            // it has no parent and there is nothing to undo.
            q->addBelow(nullptr);
        }
        EXPECT_EQ(kaGetInterfaceCount(), before);
    }
}

TEST(KaInterfaceTree, OldParentsListenerMovingTheNodeElsewhereStillLandsItAtTheTarget) {
    const int before = kaGetInterfaceCount();
    {
        OwnedNode p("p"), q("q"), r("r"), n("n");
        for (KaInterface* x : {p.get(), q.get(), r.get(), n.get()})
            x->setState(KaInterface::kActive);
        n->addBelow(p);
        RecordingListener mover(nullptr);
        mover.onEvent = [&](KaEvent*) {
            // A complete move inside the event of another move: when the outer call goes on, n is
            // below r and no longer where it started.
            n->addBelow(r);
            return true;
        };
        p->addListener(&mover, p, KaInterface::objectChildRemovedEvent());
        n->addBelow(q);
        // The nested move does not make p's listener run a second time; if it did, the lambda
        // would call itself again.
        EXPECT_EQ(mover.calls, 1);
        // The outer call has the last word. It takes n away from r and puts it below q, the target
        // it was given.
        EXPECT_EQ(n->getUp(), q.get());
        EXPECT_EQ(childrenOf(q), "n");
        EXPECT_EQ(p->getDown(), nullptr);
        EXPECT_EQ(r->getDown(), nullptr);  // left again, and its ring with it
    }
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST(KaInterfaceTree, ThrowingOldParentListenerLeavesNoStopNodeAtTheNewParent) {
    OwnedNode p("p"), q("q"), n("n");
    for (KaInterface* x : {p.get(), q.get(), n.get()}) x->setState(KaInterface::kActive);
    n->addBelow(p);
    RecordingListener thrower(nullptr);
    bool foreign = false;
    thrower.onEvent = [&](KaEvent*) -> bool {
        if (foreign) throw std::runtime_error("refused");
        throw new ErrorIdException(makeMessageId("TARSEL:test", "Refused"));
    };
    p->addListener(&thrower, p, KaInterface::objectChildRemovedEvent());
    // Includes p's stop node, which must survive, so an unchanged count also means that no stop
    // node was prepared for q and left behind.
    const int before = kaGetInterfaceCount();
    for (auto insert : {&KaInterface::addBelow, &KaInterface::addFirstBelow}) {
        // Flips on every pass: addBelow meets the std::runtime_error and addFirstBelow the KaD
        // exception. The two catch blocks check that the expected kind arrived.
        foreign = !foreign;
        try {
            (n.get()->*insert)(q);
            ADD_FAILURE() << "no exception";
        } catch (Exception* e) {
            EXPECT_FALSE(foreign);
            delete e;
        } catch (const std::runtime_error&) {
            EXPECT_TRUE(foreign);
        }
        EXPECT_EQ(n->getUp(), p.get());  // the removal was refused before anything changed
        EXPECT_EQ(childrenOf(p), "n");
        EXPECT_EQ(q->getDown(), nullptr);
        EXPECT_EQ(kaGetInterfaceCount(), before);
    }
}

// ---- References and destruction ---------------------------------------------------------

TEST(KaInterfaceReferences, UnreferencedParentlessNodeIsFreedAtOnce) {
    int before = kaGetInterfaceCount();
    auto* n = new KaInterface(nullptr, nullptr, nullptr, kad::kSubTypeLibrary);
    EXPECT_EQ(kaGetInterfaceCount(), before + 1);
    // As pairs of internal and external references, the counts run 1/0 after creation, 1/1 here,
    // 0/1 after the release, 1/0 and 0/1 through the two conversions, and 0/0 at the end. A
    // conversion must not touch 0/0 on its way, since a parentless node would be freed in the
    // middle of it.
    n->getExternalReference();
    KaInterface::releaseReference(n);  // what `delete n` does; the external reference keeps it
    EXPECT_EQ(kaGetInterfaceCount(), before + 1);
    n->externalToInternal();
    n->internalToExternal();
    n->releaseExternalReference();
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST(KaInterfaceReferences, ChildLivesAsLongAsItsTree) {
    int before = kaGetInterfaceCount();
    auto* root = new KaInterface(nullptr, nullptr, nullptr, kad::kSubTypeLibrary);
    {
        OwnedNode child("c");
        child->addBelow(root);
        OwnedNode grandchild("g");
        grandchild->addBelow(child);
        // Drops the wrappers' references while the pointers are still in the tree, so the end of
        // the block has nothing left to release and the tree becomes the only owner.
        grandchild.release();
        child.release();
    }
    EXPECT_EQ(kaGetInterfaceCount(), before + 5);  // three nodes, two stop nodes
    // Holding and letting go of a child does not free it while it has a parent.
    KaInterface* child = root->getFirstDown();
    child->getExternalReference();
    child->releaseExternalReference();
    EXPECT_EQ(root->getFirstDown(), child);
    // The root's only reference goes here, and the nodes below it have no other owner, so all five
    // are freed together.
    KaInterface::releaseReference(root);
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST(KaInterfaceReferences, HandleKeepsADestroyedNodesMemory) {
    int before = kaGetInterfaceCount();
    OwnedNode parent("p");
    auto* n = new KaInterface(nullptr, nullptr, nullptr, kad::kSubTypeLibrary);
    n->addBelow(parent);
    n->getExternalReference();
    KaInterface::releaseReference(n);
    parent->destroyUnconditional(nullptr);
    EXPECT_TRUE(n->isDestroyed());
    EXPECT_EQ(n->getUp(), nullptr);
    // The baseline was taken before parent was made, so the two are parent and n. The stop node
    // went when the last child left the ring.
    EXPECT_EQ(kaGetInterfaceCount(), before + 2);
    // With the tree link gone, this hold was all that kept n, and the memory goes at once.
    n->releaseExternalReference();
    EXPECT_EQ(kaGetInterfaceCount(), before + 1);
}

TEST(KaInterfaceReferences, EveryNodeHearsBeingDestroyedBeforeItsChildrenGoAndLeavesGoFirst) {
    // p has children a (with child a1) and b.
    OwnedNode p("p"), a("a"), a1("a1"), b("b");
    a->addBelow(p);
    a1->addBelow(a);
    b->addBelow(p);
    Log log;
    RecordingListener l(nullptr);
    // Each announcement also records which of the nodes are already destroyed.
    std::vector<std::pair<KaInterface*, const char*>> nodes = {
        {p.get(), "p"}, {a.get(), "a"}, {a1.get(), "a1"}, {b.get(), "b"}};
    // Runs in step with log: each entry lists the nodes already destroyed when the event at the
    // same position was heard, in table order. An empty string means none.
    Log destroyedAtAnnouncement;
    l.onEvent = [&](KaEvent* e) {
        log.push_back(nameOf(e->getSourceInterface()));
        std::string gone;
        for (auto& [node, name] : nodes)
            if (node->isDestroyed()) gone += name;
        destroyedAtAnnouncement.push_back(gone);
        return true;
    };
    for (KaInterface* n : {p.get(), a.get(), a1.get(), b.get()})
        n->addListener(&l, n, KaInterface::objectBeingDestroyedEvent());
    p->destroy(nullptr);
    // p first; a before its child a1; the leaves a1 and b are destroyed
    // before a, which goes last.
    EXPECT_EQ(log, (Log{"p", "a", "a1", "b"}));
    // Only b's event finds a node gone, and that is a1. Its parent a had been told earlier but was
    // still whole, which shows that being told and being destroyed are separate steps.
    EXPECT_EQ(destroyedAtAnnouncement, (Log{"", "", "", "a1"}));
    EXPECT_TRUE(a1->isDestroyed() && b->isDestroyed());
    for (KaInterface* n : {p.get(), a.get(), a1.get(), b.get()}) {
        EXPECT_TRUE(n->isDestroyed());
        EXPECT_EQ(n->getUp(), nullptr);
        EXPECT_EQ(n->getListenerManager(), nullptr);
    }
    EXPECT_EQ(l.getContainers().count, 0);
}

TEST(KaInterfaceReferences, LockedNodesAreNotDestroyed) {
    OwnedNode n("n");
    n->setLocked(true);
    n->setLocked(true);
    // Locking is counted: two locks and one unlock leave one outstanding, so the node is still
    // locked.
    n->setLocked(false);
    EXPECT_TRUE(n->isLocked());
    // Destroying a locked node has no effect and raises no error, so a caller who needs to know
    // has to ask isDestroyed afterwards.
    n->destroy(nullptr);
    EXPECT_FALSE(n->isDestroyed());
    n->setLocked(false);
    EXPECT_FALSE(n->isLocked());
    n->destroy(nullptr);
    EXPECT_TRUE(n->isDestroyed());
}

TEST(KaInterfaceReferences, ListenerExceptionDoesNotStopDestruction) {
    OwnedNode p("p"), a("a");
    a->addBelow(p);
    RecordingListener l(nullptr);
    l.onEvent = [](KaEvent*) -> bool {
        throw new ErrorIdException(makeMessageId("TARSEL:test", "No"));
    };
    p->addListener(&l, p, KaInterface::objectBeingDestroyedEvent());
    // Both nodes throw, the child after the parent has already failed, and the caller still
    // receives a single exception once everything is destroyed.
    a->addListener(&l, a, KaInterface::objectBeingDestroyedEvent());
    try {
        p->destroy(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (Exception* e) {
        delete e;
    }
    EXPECT_TRUE(p->isDestroyed());
    EXPECT_TRUE(a->isDestroyed());
    EXPECT_EQ(p->getDown(), nullptr);
}

TEST(KaInterfaceReferences, NodeAllocationFailureCountsNothing) {
    int before = kaGetInterfaceCount();
    {
        // The first allocation inside the scope fails, which is the memory of the node itself. The
        // live count may rise only after that memory has been obtained.
        AllocationFailureScope scope(AllocationFailureScope::Kind::Nth, 1);
        try {
            new KaInterface(nullptr, nullptr, nullptr, kad::kSubTypeLibrary);
            ADD_FAILURE() << "no exception";
        } catch (OutOfMemoryException* e) {
            delete e;
        }
    }
    EXPECT_EQ(kaGetInterfaceCount(), before);
    // Both nodes are made outside the second scope, so that the first allocation within it belongs
    // to addBelow.
    OwnedNode p("p"), a("a");
    {
        AllocationFailureScope scope(AllocationFailureScope::Kind::Nth, 1);  // the stop node
        try {
            a->addBelow(p);
            ADD_FAILURE() << "no exception";
        } catch (OutOfMemoryException* e) {
            delete e;
        }
    }
    // The stop node has to be obtained before any link is set. A failure in the other order would
    // leave a below a parent without a closed ring.
    EXPECT_EQ(p->getDown(), nullptr);
    EXPECT_EQ(a->getUp(), nullptr);
}

// ---- Event objects -----------------------------------------------------------------------

TEST(KaEventObject, EventNodeIsMadeOnceAndDestroyedWithTheEvent) {
    OwnedNode source("s");
    KaInterface* kept;
    {
        KaEvent event(source, KaInterface::objectBeingDestroyedEvent());
        EXPECT_STREQ(event.getType(), "ObjectBeingDestroyed");
        // One reference belongs to the OwnedNode and the other to the event, which keeps its
        // source alive for as long as it exists. The count is back at 1 after the block.
        EXPECT_EQ(source->getRefManager()->internalCount, 2);
        // The node is created on this first request, and a second request has to return the same
        // one, because a caller may already be holding it.
        kept = event.getEventInterface();
        EXPECT_EQ(event.getEventInterface(), kept);
        EXPECT_EQ(kept->getObject(), &event);
        kept->getExternalReference();  // a host keeps the node
    }
    EXPECT_TRUE(kept->isDestroyed());
    // The event was a local variable and is gone, so a node that outlives it must not go on
    // pointing to it.
    EXPECT_EQ(kept->getObject(), nullptr);
    EXPECT_EQ(source->getRefManager()->internalCount, 1);
    kept->releaseExternalReference();
}

TEST(KaEventObject, InternalEventsByName) {
    EXPECT_EQ(KaInterface::getInternalEvent("ObjectChildAdded"),
              KaInterface::objectChildAddedEvent());
    EXPECT_EQ(KaInterface::getInternalEvent("ObjectParentChanged"),
              KaInterface::objectParentChangedEvent());
    // Names are matched exactly, including case. A name outside the structure events, such as the
    // property event below, gives null and no exception.
    EXPECT_EQ(KaInterface::getInternalEvent("objectchildadded"), nullptr);
    EXPECT_EQ(KaInterface::getInternalEvent("PropertyPreSet"), nullptr);
    OwnedNode n;
    // Asks through the base class, so the lookup is reached by way of KaEventSource. It has to
    // return the same descriptor object that the static function gives.
    const KaEventSource* asSource = n.get();
    EXPECT_EQ(asSource->getInternalEvent("ObjectChildRemoved"),
              KaInterface::objectChildRemovedEvent());
    EXPECT_EQ(KaInterface::objectChildAddedEvent()->getClass(), nullptr);
    EXPECT_FALSE(KaInterface::objectChildAddedEvent()->isReadOnly());
}

// ---- Attachments and links -----------------------------------------------------------------

TEST(KaInterfaceAttachments, KeysComeInSequence) {
    // Keys are drawn from one running sequence and other tests may have taken some already, so the
    // test compares against its first key and not against fixed numbers.
    int first = kaiGetNextUniqueAttachmentKey();
    EXPECT_GE(first, 1);
    EXPECT_EQ(kaiGetNextUniqueAttachmentKey(), first + 1);
    EXPECT_EQ(kaiGetNextUniqueAttachmentKey(), first + 2);
}

TEST(KaInterfaceAttachments, IntegerAndStringKeysShareOneTable) {
    OwnedNode n;
    int key = kaiGetNextUniqueAttachmentKey();
    int value = 0, other = 0;
    // Both kinds of lookup have to cope with a node that has never had an attachment.
    EXPECT_EQ(n->getAttachment(key), nullptr);
    EXPECT_EQ(n->getAttachment("colour"), nullptr);
    n->setAttachment(key, &value);
    n->setAttachment("colour", &other);
    EXPECT_EQ(n->getAttachment(key), &value);
    EXPECT_EQ(n->getAttachment("colour"), &other);
    // String keys are case-sensitive, unlike the names of ordinary properties.
    EXPECT_EQ(n->getAttachment("Colour"), nullptr);
}

TEST(KaInterfaceAttachments, LinkedNodeFindsTheAttachmentsOfItsRing) {
    OwnedNode original("o"), first("f"), second("s");
    int key = kaiGetNextUniqueAttachmentKey();
    int value = 0, label = 0;
    original->setAttachment(key, &value);
    original->setAttachment("label", &label);
    // Its list is stored among the original's attachments under a reserved key. That gives the
    // lookup below something which a linked node must not see as its own.
    WeakKaInterfaceRef weak(original);  // heads the original's weak-reference list
    first->link(original);
    // Only the node that called link counts as linked. The original belongs to the ring too, and
    // its getLink is not null, but it keeps its own attachments and borrows none.
    EXPECT_TRUE(first->isLinked());
    EXPECT_FALSE(original->isLinked());
    EXPECT_EQ(first->getAttachment(key), &value);
    EXPECT_EQ(first->getAttachment("label"), &label);
    EXPECT_EQ(first->getAttachment(KaInterface::getWeakRefKey()),
              nullptr);  // reserved keys stay put
    // A key that nobody holds has to end in null, although the links of this node lead round in a
    // circle.
    EXPECT_EQ(original->getAttachment("missing"), nullptr);

    // A second node joins the same ring just before the original:
    // first -> second -> original -> first.
    second->link(original);
    EXPECT_EQ(first->getLink(), second.get());
    EXPECT_EQ(second->getLink(), original.get());
    EXPECT_EQ(original->getLink(), first.get());
    EXPECT_EQ(second->getAttachment(key), &value);

    // Leaving closes the ring around the gap, so first is still reached from the original. second
    // loses the borrowed attachments at once, as they were looked up and not copied.
    second->unlink();
    EXPECT_EQ(original->getLink(), first.get());
    EXPECT_EQ(second->getLink(), nullptr);
    EXPECT_EQ(second->getAttachment(key), nullptr);
    first->unlink();
    // When the last linked node leaves, the original's link becomes null; it does not stay behind
    // as a ring of one that points to itself.
    EXPECT_EQ(original->getLink(), nullptr);
    EXPECT_EQ(first->getLink(), nullptr);
    EXPECT_FALSE(first->isLinked());
    EXPECT_EQ(first->getAttachment(key), nullptr);
}

TEST(KaInterfaceAttachments, DestroyedMemberLeavesItsRing) {
    // Ring first -> second -> original -> first: whichever linked member is
    // destroyed, the other two close the ring between them.
    for (bool destroyFirst : {true, false}) {
        SCOPED_TRACE(destroyFirst ? "first destroyed" : "second destroyed");
        OwnedNode original("o"), first("f"), second("s");
        first->link(original);
        second->link(original);
        KaInterface* gone = destroyFirst ? first.get() : second.get();
        KaInterface* stays = destroyFirst ? second.get() : first.get();
        // The OwnedNode still holds the memory, so the links of the destroyed node can be checked.
        // Had the ring not been closed, a lookup from the remaining node would run into a
        // destroyed one.
        gone->destroy(nullptr);
        EXPECT_TRUE(gone->isDestroyed());
        EXPECT_FALSE(gone->isLinked());
        EXPECT_EQ(gone->getLink(), nullptr);
        EXPECT_TRUE(stays->isLinked());
        EXPECT_EQ(stays->getLink(), original.get());
        // Two members remain and point at each other, which is the smallest ring there is.
        EXPECT_EQ(original->getLink(), stays);
    }
}

// ---- Classes, instance properties and property lookup ---------------------------------------

// Stand-ins for the class model, reached through the upcall table.
struct FakeClass {
    // Counting follows this pointer upwards, and null ends the chain.
    FakeClass* superclass;
    KaDatabase* defaultDatabase;
    int instances = 0;
    KaInterface* property = nullptr;  // the one class property
    const char* propertyName = nullptr;
};
struct FakeProperty {
    const char* name;
    // The node and the property refer to each other: the node is constructed with the property as
    // its object and is stored here afterwards.
    KaInterface* node;
    bool caseSensitive;
};

// Answers the class-model calls out of FakeClass and FakeProperty. A test creates it before the
// nodes that use a fake class and releases them while it still exists, because a node reports to
// countInstance both when it is made and when it goes.
class FakeClassModel {
public:
    FakeClassModel() {
        up->countInstance = [](KaClass* c, int delta) {
            // An instance counts for its class and for each superclass, so creating one of derived
            // raises derived and base by 1, and a delta of -1 takes the same path back.
            for (auto* f = reinterpret_cast<FakeClass*>(c); f; f = f->superclass)
                f->instances += delta;
        };
        up->defaultDatabase = [](KaClass* c) {
            return reinterpret_cast<FakeClass*>(c)->defaultDatabase;
        };
        up->findClassProperty = [](KaClass* c, const char* name, bool) -> KaInterface* {
            auto* f = reinterpret_cast<FakeClass*>(c);
            // A null propertyName means that the class has no property. The comparison ignores
            // case, so "width" finds "Width", and the result is the property's node and not its
            // descriptor.
            return f->propertyName && strcasecmp(f->propertyName, name) == 0 ? f->property
                                                                             : nullptr;
        };
        up->propertyName = [](KaPropInfo* p) { return reinterpret_cast<FakeProperty*>(p)->name; };
        up->propertyNode = [](KaPropInfo* p) { return reinterpret_cast<FakeProperty*>(p)->node; };
        up->isCaseSensitiveInstanceProperty = [](KaPropInfo* p) {
            return reinterpret_cast<FakeProperty*>(p)->caseSensitive;
        };
        // The fake classes answer nothing else that the class model would.
        up->unlinkInstance = nullptr;
        up->notifyClassListeners = nullptr;
        up->isOkToDestroy = nullptr;
        up->notifyInstanceBeingDestroyed = nullptr;
        up->destroyObject = nullptr;
        up->isReadOnlyClass = nullptr;
    }
    // The casts only disguise the fakes as the pointer types the nodes expect; the hooks cast them
    // back before reading a field.
    static KaClass* asClass(FakeClass& c) { return reinterpret_cast<KaClass*>(&c); }
    static KaPropInfo* asProperty(FakeProperty& p) { return reinterpret_cast<KaPropInfo*>(&p); }

private:
    test::ScopedUpcalls up;
};

TEST(KaInterfaceClass, InstanceCountsFollowTheSuperclassChain) {
    auto* db = new KaDatabase("default", nullptr);  // instances count in their database too
    {
        FakeClassModel model;
        // derived has base above it and db as its default database, while other has neither a
        // superclass nor a database.
        FakeClass base{nullptr, nullptr}, derived{&base, db}, other{nullptr, nullptr};
        auto* n =
            new KaInterface(nullptr, FakeClassModel::asClass(derived), nullptr, kSubTypeLibrary);
        EXPECT_EQ(derived.instances, 1);
        EXPECT_EQ(base.instances, 1);
        EXPECT_EQ(n->getDatabase(), db);  // the package's default database
        // Changing the class takes 1 from each class of the old chain and adds 1 to the new one.
        // The database stays as it was, although other names none, so its count remains 1.
        n->setDatabaseClass(FakeClassModel::asClass(other));
        EXPECT_EQ(derived.instances, 0);
        EXPECT_EQ(base.instances, 0);
        EXPECT_EQ(other.instances, 1);
        EXPECT_EQ(db->getInstanceCount(), 1);
        // Has to happen inside the block, while the model can still take the count back.
        KaInterface::releaseReference(n);  // destruction gives the count back
        EXPECT_EQ(other.instances, 0);
        EXPECT_EQ(db->getInstanceCount(), 0);
    }
    KaInterface::releaseReference(db->getInterface());
}

TEST(KaInterfaceClass, InstancePropertiesComeBeforeClassProperties) {
    FakeClassModel model;
    // The node is left null because this property is found through the class, whose hook returns
    // cls.property.
    FakeProperty classWidth{"Width", nullptr, false};
    auto* classProp = new KaInterface(&classWidth, nullptr, nullptr, kad::kSubTypeLibrary);
    FakeClass cls{nullptr, nullptr};
    cls.property = classProp;
    cls.propertyName = "Width";
    auto* instance =
        new KaInterface(nullptr, FakeClassModel::asClass(cls), nullptr, kSubTypeLibrary);
    EXPECT_EQ(instance->getProperty("width", true), classProp);

    FakeProperty clash{"WIDTH", nullptr, false};
    clash.node = new KaInterface(&clash, nullptr, nullptr, kad::kSubTypeLibrary);
    try {
        // "WIDTH" and the class's "Width" are the same name when case is ignored, so the addition
        // is refused.
        instance->addInstanceProperty(FakeClassModel::asProperty(clash));
        ADD_FAILURE() << "no exception";
    } catch (Exception* e) {
        EXPECT_EQ(messageIdOf(e), "TARSEL:class:PropNameInUse");
        delete e;
    }
    EXPECT_EQ(instance->getNumberOfInstanceProperties(), 0);
    // The refused property was never taken over, so its node still belongs to the test.
    KaInterface::releaseReference(clash.node);

    // Instance properties shadow the class's one; case-sensitive ones match exactly.
    cls.propertyName = "Colour";
    FakeProperty width{"Width", nullptr, false}, exact{"Exact", nullptr, true};
    width.node = new KaInterface(&width, nullptr, nullptr, kad::kSubTypeLibrary);
    exact.node = new KaInterface(&exact, nullptr, nullptr, kad::kSubTypeLibrary);
    // Works only because the class property is called "Colour" for the moment. From here on the
    // instance owns the property nodes, which is why the test does not release them itself.
    instance->addInstanceProperty(FakeClassModel::asProperty(width));
    instance->addInstanceProperty(FakeClassModel::asProperty(exact));
    // Renaming it back creates the clash that addInstanceProperty would have refused. Both now
    // answer to "Width", and the instance's own property has to win.
    cls.propertyName = "Width";
    EXPECT_EQ(instance->getNumberOfInstanceProperties(), 2);
    // The list starts with the property that was added first.
    EXPECT_EQ(instance->getInstanceProperties(), width.node);
    EXPECT_EQ(instance->getProperty("width", true), width.node);
    EXPECT_EQ(instance->getInstanceProperty("Exact"), exact.node);
    // "exact" differs only in case, but the property declares itself case-sensitive and so does
    // not match, whereas "width" found its property above.
    EXPECT_EQ(instance->getInstanceProperty("exact"), nullptr);
    EXPECT_EQ(instance->getInstanceProperty("Height"), nullptr);
    KaInterface::releaseReference(instance);  // takes its instance properties with it
    KaInterface::releaseReference(classProp);
}

}  // namespace
}  // namespace kad

TEST(KaInterfaceReferences, LastReleaseOfALockedNodeStillDestroysItAndItsSubtree) {
    // Nobody can hand the outstanding value back once the node is unreachable,
    // so the lock no longer protects anything: the node and its children go.
    const int before = kaGetInterfaceCount();
    auto* parent = new KaInterface(const_cast<char*>("p"), nullptr, nullptr, kad::kSubTypeLibrary);
    auto* child = new KaInterface(const_cast<char*>("c"), nullptr, nullptr, kad::kSubTypeLibrary);
    child->addBelow(parent);
    // The tree is the child's only owner from here on, so a child that escaped destruction would
    // show up in the count.
    KaInterface::releaseReference(child);
    parent->setLocked(true);
    // destroy leaves a locked node alone, but the last release goes through although one lock is
    // outstanding. The count has to fall by the parent, the child and the stop node between them.
    KaInterface::releaseReference(parent);
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST(NodeRef, OwnsOneInternalReferenceAndHandsItToAParentOnEveryPath) {
    const int before = KaInterface::getInterfaceCount();
    {
        // adopt takes over the creation reference without adding another, so the node must not be
        // released by hand as well.
        kad::NodeRef parent = kad::NodeRef::adopt(
            new KaInterface(const_cast<char*>("p"), nullptr, nullptr, kad::kSubTypeLibrary));
        kad::NodeRef moved = std::move(parent);
        // Moving empties the source. If both still held the pointer, the one reference would be
        // given back twice.
        EXPECT_FALSE(parent);
        kad::NodeRef child = kad::NodeRef::adopt(
            new KaInterface(const_cast<char*>("c"), nullptr, nullptr, kad::kSubTypeLibrary));
        // The plain pointer is fetched first, since child is empty once it has been moved into
        // handToParent.
        KaInterface* c = child.get();
        kad::handToParent(std::move(child), moved.get());
        EXPECT_EQ(c->getUp(), moved.get());  // the tree keeps it without our reference
        // share takes a reference of its own on a node that someone else owns. Using adopt here
        // would give back a reference that this code never had.
        kad::NodeRef shared = kad::NodeRef::share(c);
        EXPECT_EQ(shared.get(), c);
        EXPECT_GT(KaInterface::getInterfaceCount(), before);
    }
    // The locals go in reverse order: shared lets go first and c stays in the tree, then moved
    // gives up the root, which frees p, c and the stop node.
    EXPECT_EQ(KaInterface::getInterfaceCount(), before);
}
