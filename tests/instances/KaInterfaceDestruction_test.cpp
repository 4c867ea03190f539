// Destruction of nodes and subtrees under listeners that throw, and teardown
// without memory.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kad/foundation/Exception.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/host/Warnings.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/kad.h"
#include "support/NodeFixtures.hpp"
#include "testing/AllocationFailure.hpp"

namespace kad {
namespace {

using test::nameOf;
using test::RecordingListener;

// How a hostile listener fails.
enum class Throws { KadError, Foreign };

// A KaD error travels as a pointer to a heap object that the catcher has to delete, a foreign one
// by value. Because both paths throw, [[noreturn]] lets listener lambdas with a bool result call
// this without a return statement.
[[noreturn]] void fail(Throws how) {
    if (how == Throws::KadError)
        throw new ErrorIdException(makeMessageId("TARSEL:test", "Refused"));
    throw std::runtime_error("listener failed");
}

// The tree p(a(a1, a2), b), every node active, built from raw nodes whose
// only owner is the tree (p's creation reference is the caller's).
struct Tree {
    // addBelow appends, so the siblings stand in the order a1, a2 and a, b. The releases come
    // after the linking: a node with neither a parent nor a reference is freed at once.
    Tree() {
        a->addBelow(p);
        a1->addBelow(a);
        a2->addBelow(a);
        b->addBelow(p);
        for (KaInterface* n : {a, a1, a2, b}) KaInterface::releaseReference(n);
    }
    std::vector<KaInterface*> all() const { return {p, a, a1, a2, b}; }

    KaInterface* p = test::activeNode("p");
    KaInterface* a = test::activeNode("a");
    KaInterface* a1 = test::activeNode("a1");
    KaInterface* a2 = test::activeNode("a2");
    KaInterface* b = test::activeNode("b");
};

// Where in the tree the listener throws.
struct Site {
    const char* what;
    // A pointer to member, because every pass builds a new Tree; tree.*site.node finds the node in
    // the current one.
    KaInterface* Tree::*node;
    KaEventInfo* (*event)();
    int calls;  // how often the listener hears it (and throws)
};
// The removal sites expect 2 calls because a has the children a1 and a2, and p has a and b. A node
// hears of its own destruction once.
const Site kSites[] = {
    {"root hears it is destroyed", &Tree::p, &KaInterface::objectBeingDestroyedEvent, 1},
    {"inner node hears it is destroyed", &Tree::a, &KaInterface::objectBeingDestroyedEvent, 1},
    {"first leaf hears it is destroyed", &Tree::a1, &KaInterface::objectBeingDestroyedEvent, 1},
    {"inner node loses its children", &Tree::a, &KaInterface::objectChildRemovedEvent, 2},
    {"root loses its children", &Tree::p, &KaInterface::objectChildRemovedEvent, 2},
};

TEST(KaInterfaceDestruction, ThrowingListenerDoesNotStopTheSubtreeFromGoing) {
    for (Throws how : {Throws::KadError, Throws::Foreign}) {
        for (const Site& site : kSites) {
            SCOPED_TRACE(std::string(site.what) + (how == Throws::Foreign ? ", foreign" : ", KaD"));
            Tree tree;
            RecordingListener thrower(nullptr);
            thrower.onEvent = [how](KaEvent*) -> bool { fail(how); };
            KaInterface* at = tree.*site.node;
            at->addListener(&thrower, at, site.event());
            // These holds keep the memory of the four lower nodes past their destruction, so their
            // state can be read below. The root needs none, since its creation reference is still
            // ours.
            ExternalRefHold keep[] = {ExternalRefHold(tree.a), ExternalRefHold(tree.a1),
                                      ExternalRefHold(tree.a2), ExternalRefHold(tree.b)};
            bool thrown = false;
            try {
                // Destruction runs to its end before the failure comes out, which is why the whole
                // tree can be checked after the catch. Where the listener throws twice, still only
                // one exception arrives here.
                tree.p->destroy(nullptr);
            } catch (Exception* e) {
                thrown = true;
                EXPECT_EQ(how, Throws::KadError);
                delete e;
            } catch (const std::runtime_error& e) {
                thrown = true;
                EXPECT_EQ(how, Throws::Foreign);
                EXPECT_STREQ(e.what(), "listener failed");
            }
            EXPECT_TRUE(thrown);
            EXPECT_EQ(thrower.calls, site.calls);
            for (KaInterface* n : tree.all()) {
                SCOPED_TRACE(nameOf(n));
                EXPECT_EQ(n->getState(), KaInterface::kDestroyed);
                EXPECT_EQ(n->getUp(), nullptr);
                EXPECT_EQ(n->getDown(), nullptr);
                EXPECT_EQ(n->getListenerManager(), nullptr);
            }
            // A registration has two sides: the node gave up its listener manager, and the
            // listener must have dropped its container as well.
            EXPECT_EQ(thrower.getContainers().count, 0);
            // Tree has no destructor, so the root's creation reference has to be given back by
            // hand in every pass.
            KaInterface::releaseReference(tree.p);
        }
    }
}

TEST(KaInterfaceDestruction, LastReleaseFreesTheWholeTreeWhateverListenersThrow) {
    for (Throws how : {Throws::KadError, Throws::Foreign}) {
        for (const Site& site : kSites) {
            SCOPED_TRACE(std::string(site.what) + (how == Throws::Foreign ? ", foreign" : ", KaD"));
            // The baseline and the emptied log belong to a single combination, so a leak or a
            // surplus warning is reported under the trace of the site that caused it.
            const int before = kaGetInterfaceCount();
            warningLog().clear();
            {
                Tree tree;
                RecordingListener thrower(nullptr);
                thrower.onEvent = [how](KaEvent*) -> bool { fail(how); };
                KaInterface* at = tree.*site.node;
                at->addListener(&thrower, at, site.event());
                // No external reference is held in this test, so the nodes are freed here and the
                // pointers in tree dangle from now on; the checks that follow look only at the
                // listener. Failures cannot reach a caller on this path and must not escape it.
                KaInterface::releaseReference(tree.p);  // the last reference: nobody to tell
                EXPECT_EQ(thrower.calls, site.calls);
                EXPECT_EQ(thrower.getContainers().count, 0);
            }
            EXPECT_EQ(kaGetInterfaceCount(), before);
            // Every failure is dropped, each with its warning.
            EXPECT_EQ(warningLog().count("KAD:core:FailureDropped"), std::size_t(site.calls));
        }
    }
}

TEST(KaInterfaceDestruction, AttachmentsMadeAfterDestructionGoWithTheNode) {
    const int before = kaGetInterfaceCount();
    auto* n = new KaInterface(nullptr, nullptr, nullptr, kSubTypeLibrary);
    // The creation reference keeps the destroyed node in memory, so it can still be given
    // attachments.
    n->destroy(nullptr);
    ASSERT_TRUE(n->isDestroyed());
    int value = 0;
    // One integer key and one string key are used, so both kinds of entry have to be given up. The
    // attached pointer refers to a local variable, and the node must not try to free it.
    n->setAttachment(kaiGetNextUniqueAttachmentKey(), &value);
    n->setAttachment("late", &value);
    KaInterface::releaseReference(n);  // the leak check reports a table left behind
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST(KaInterfaceDestruction, ListenersAddingChildrenDuringDestructionDoNotOutliveTheParent) {
    // p's own "ObjectChildRemoved" (sent to its parent g) is heard after p's
    // subtree went; a listener hangs a fresh child below p right then.
    const int before = kaGetInterfaceCount();
    auto* g = test::newNode("g");
    auto* p = test::newNode("p");
    g->setState(KaInterface::kActive);
    p->setState(KaInterface::kActive);
    p->addBelow(g);
    KaInterface* late = nullptr;
    RecordingListener adder(nullptr);
    adder.onEvent = [&](KaEvent*) {
        late = test::newNode("late");
        // The external reference lets the test inspect the node after p's destruction. Once the
        // creation reference is released below, p and this hold are its only owners.
        late->getExternalReference();
        late->addBelow(p);
        KaInterface::releaseReference(late);
        return true;
    };
    g->addListener(&adder, g, KaInterface::objectChildRemovedEvent());
    p->destroy(nullptr);
    ASSERT_NE(late, nullptr);
    // The child arrived after p's subtree had been cleared, so the destruction has to look for
    // children again once the listener has run; otherwise it would stay below a destroyed parent.
    EXPECT_TRUE(late->isDestroyed());
    EXPECT_EQ(late->getUp(), nullptr);
    EXPECT_EQ(p->getDown(), nullptr);
    late->releaseExternalReference();
    KaInterface::releaseReference(p);
    KaInterface::releaseReference(g);
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST(KaInterfaceDestruction, NodeThatAListenerMovesOutOfTheSubtreeIsNotDestroyed) {
    // a1 goes first; its listener rescues its sibling a2, the walk's next
    // node, to another tree. Everything else below p goes; a2 stays.
    Tree tree;
    auto* r = test::activeNode("r");
    RecordingListener rescuer(nullptr);
    rescuer.onEvent = [&](KaEvent*) {
        tree.a2->addBelow(r);
        return true;
    };
    tree.a1->addListener(&rescuer, tree.a1, KaInterface::objectBeingDestroyedEvent());
    // a2 is left out on purpose: its place below r alone has to keep it alive.
    ExternalRefHold keep[] = {ExternalRefHold(tree.a), ExternalRefHold(tree.a1),
                              ExternalRefHold(tree.b)};
    tree.p->destroy(nullptr);
    EXPECT_EQ(rescuer.calls, 1);
    for (KaInterface* n : {tree.p, tree.a, tree.a1, tree.b}) {
        SCOPED_TRACE(nameOf(n));
        EXPECT_TRUE(n->isDestroyed());
    }
    EXPECT_FALSE(tree.a2->isDestroyed());
    EXPECT_EQ(tree.a2->getUp(), r);
    EXPECT_EQ(r->getFirstDown(), tree.a2);
    KaInterface::releaseReference(tree.p);
    // Frees a2 together with r, as r's tree is its only owner by now.
    KaInterface::releaseReference(r);
}

// The class model reduced to instance counting, so that a node's teardown
// has a class to give its count back to.
struct CountedClass {
    int instances = 0;
    // The counter's address passes for a class pointer and is cast back in the countInstance hook.
    // It must not reach code that expects a real class.
    static KaClass* asClass(CountedClass& c) { return reinterpret_cast<KaClass*>(&c); }
};

class CountingClassModel {
public:
    CountingClassModel() {
        up->countInstance = [](KaClass* c, int delta) {
            reinterpret_cast<CountedClass*>(c)->instances += delta;
        };
        // These hooks would hand the bare counter to code that works on real classes, so they are
        // cleared and only counting remains.
        up->defaultDatabase = nullptr;
        up->unlinkInstance = nullptr;
        up->isOkToDestroy = nullptr;
        up->notifyInstanceBeingDestroyed = nullptr;
        up->destroyObject = nullptr;
    }

private:
    test::ScopedUpcalls up;
};

TEST(KaInterfaceDestruction, TeardownFinishesWithoutMemory) {
    // The hook has to be in place before n is constructed, so that the count rises to 1, and has
    // to stay until n is destroyed.
    CountingClassModel model;
    CountedClass cls;
    auto* parent = test::newNode("p");
    auto* n = new KaInterface(nullptr, CountedClass::asClass(cls), nullptr, kSubTypeLibrary);
    n->addBelow(parent);
    n->setState(KaInterface::kActive);
    int value = 0;
    n->setAttachment(kaiGetNextUniqueAttachmentKey(), &value);  // a table without weak references
    KaInterface::getWeakRefKey();  // the key exists, as once any weak reference was made
    RecordingListener l(nullptr);
    n->addListener(&l, n, KaInterface::objectBeingDestroyedEvent());
    ASSERT_EQ(cls.instances, 1);
    {
        // Every allocation fails from here on, yet the listener must still be called and the count
        // given back, so teardown cannot depend on new memory. The scope closes before the checks,
        // which run with memory again.
        AllocationFailureScope noMemory(AllocationFailureScope::Kind::AllAfter, 0);
        try {
            n->destroy(nullptr);
        } catch (Exception* e) {
            ADD_FAILURE() << "teardown failed: " << e->getMessage();
            delete e;
        }
    }
    EXPECT_EQ(l.calls, 1);
    EXPECT_TRUE(n->isDestroyed());
    // The count returns to 0 in destroy itself, not at the release further down. Clearing the
    // class pointer along with it keeps that release from giving the count back a second time.
    EXPECT_EQ(cls.instances, 0);
    EXPECT_EQ(n->getDatabaseClass(), nullptr);
    EXPECT_EQ(n->getListenerManager(), nullptr);
    EXPECT_EQ(l.getContainers().count, 0);
    EXPECT_EQ(n->getAttachment(kaiGetNextUniqueAttachmentKey() - 1), nullptr);
    EXPECT_EQ(parent->getDown(), nullptr);
    KaInterface::releaseReference(n);
    KaInterface::releaseReference(parent);
}

}  // namespace
}  // namespace kad
