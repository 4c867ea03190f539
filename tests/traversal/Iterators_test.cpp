// Tree iterators and the traversals built on them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kad/foundation/Exception.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/kad.h"
#include "kad/traversal/EnumTraversal.hpp"
#include "kad/traversal/KaBreadthFirstIterator.hpp"
#include "kad/traversal/KaBreadthOnlyIterator.hpp"
#include "kad/traversal/KaDepthFirstIterator.hpp"
#include "kad/traversal/KaDepthOnlyIterator.hpp"
#include "kad/traversal/KaTraversal.hpp"
#include "support/NodeFixtures.hpp"
#include "testing/AllocationFailure.hpp"

namespace kad {
namespace {

using test::nameOf;

// Checks the four tree iterators, and the traversals built on them, by comparing visited names or
// ids with expected orders. SmallTree gives eight named nodes for hand-written orders; LargeTree
// generates 100,000 numbered ones and derives the expected orders from its own child lists. Both
// trees keep a reference to the root alone, so a leaf taken out during a walk lives on through the
// iterator's hold. Some tests therefore compare node counts before and after, and holdEffects
// compares two ways of taking a hold. Exceptions arrive as pointers, and the catching test deletes
// them after reading the id.
std::string messageIdOf(Exception* e) {
    auto* withId = dynamic_cast<ErrorIdException*>(e);
    return withId ? withId->getId() : "";
}

// Drains the iterator and joins the names with single spaces; an iterator with nothing to return
// gives an empty string.
std::string walk(Enumeration& it) {
    std::string out;
    while (it.hasMoreElements()) {
        if (!out.empty()) out += ' ';
        out += nameOf(static_cast<KaInterface*>(it.nextElement()));
    }
    return out;
}

// r
// ├ a ─ a1
// │   └ a2 ─ a2x
// ├ b
// └ c ─ c1
struct SmallTree {
    // A parent must be added before its children, because add looks it up in the tree built so
    // far. Siblings appear in the order they are added, which the expected strings rely on.
    SmallTree() {
        add("a", "r");
        add("a1", "a");
        add("a2", "a");
        add("a2x", "a2");
        add("b", "r");
        add("c", "r");
        add("c1", "c");
    }
    ~SmallTree() { KaInterface::releaseReference(root); }
    // A copy would release the same root a second time.
    SmallTree(const SmallTree&) = delete;
    SmallTree& operator=(const SmallTree&) = delete;

    void add(const char* name, const char* parent) {
        // The node's object is the name pointer itself, not a copy, so the string must outlive the
        // tree. The literals used here do.
        auto* n = new KaInterface(const_cast<char*>(name), nullptr, nullptr, kSubTypeLibrary);
        n->addBelow(find(parent));
        KaInterface::releaseReference(n);  // the tree owns it
    }
    // Searches the whole tree with the visibility filter off, so a hidden node is found too. The
    // returned pointer is borrowed and stays good while the tree keeps the node; an unknown name
    // gives null.
    KaInterface* find(const std::string& name) {
        KaDepthFirstIterator it(root, false);
        while (it.hasMoreElements()) {
            auto* n = static_cast<KaInterface*>(it.nextElement());
            if (name == nameOf(n)) return n;
        }
        return nullptr;
    }

    // Initialized before the constructor body runs, so the first add already finds "r".
    KaInterface* root = new KaInterface(const_cast<char*>("r"), nullptr, nullptr, kSubTypeLibrary);
};

enum class Kind { DepthFirst, BreadthFirst, DepthOnly, BreadthOnly };

// The direction reaches only the depth-only and breadth-only iterators; the other two take none,
// and their table rows pass 0.
std::unique_ptr<Enumeration> makeIterator(Kind kind, KaInterface* start, int direction,
                                          bool visibleOnly) {
    switch (kind) {
        case Kind::DepthFirst:
            return std::make_unique<KaDepthFirstIterator>(start, visibleOnly);
        case Kind::BreadthFirst:
            return std::make_unique<KaBreadthFirstIterator>(start, visibleOnly);
        case Kind::DepthOnly:
            return std::make_unique<KaDepthOnlyIterator>(start, direction, visibleOnly);
        case Kind::BreadthOnly:
            return std::make_unique<KaBreadthOnlyIterator>(start, direction, visibleOnly);
    }
    return nullptr;
}

TEST(Iterators, EachIteratorReturnsItsNodesInOrder) {
    SmallTree tree;
    [[maybe_unused]] auto find = [&](const char* name) { return tree.find(name); };
    KaInterface* root = tree.root;
    (void)root;
    // Direction 0 goes to first children or right siblings, 1 to parents or left siblings. With
    // visible only, a hidden node takes its subtree out of the depth-first and breadth-first
    // walks: hiding a also drops a1, a2 and a2x. Going up from a2x, the depth-only walk just skips
    // a and reaches r.
    struct Case {
        Kind kind;
        const char* start;
        int direction;
        const char* invisible;  // made invisible, walked with visible only
        const char* expected;
    } cases[] = {
        {Kind::DepthFirst, "r", 0, nullptr, "r a a1 a2 a2x b c c1"},
        {Kind::DepthFirst, "a", 0, nullptr, "a a1 a2 a2x b c c1"},  // following siblings too
        {Kind::DepthFirst, "c", 0, nullptr, "c c1"},
        {Kind::DepthFirst, "a2", 0, nullptr, "a2 a2x"},
        {Kind::BreadthFirst, "r", 0, nullptr, "r a b c a1 a2 c1 a2x"},
        {Kind::BreadthFirst, "a", 0, nullptr, "a b c a1 a2 c1 a2x"},
        {Kind::BreadthFirst, "a1", 0, nullptr, "a1 a2 a2x"},
        {Kind::DepthOnly, "r", 0, nullptr, "r a a1"},
        {Kind::DepthOnly, "a2x", 1, nullptr, "a2x a2 a r"},
        {Kind::BreadthOnly, "a", 0, nullptr, "a b c"},
        {Kind::BreadthOnly, "c", 1, nullptr, "c b a"},
        {Kind::DepthFirst, "r", 0, "a", "r b c c1"},
        {Kind::BreadthFirst, "r", 0, "a", "r b c c1"},
        {Kind::DepthFirst, "a", 0, "a", "a a1 a2 a2x b c c1"},  // an invisible start is returned
        {Kind::BreadthFirst, "r", 0, "a2", "r a b c a1 c1"},
        {Kind::DepthOnly, "a2x", 1, "a", "a2x a2 r"},
        {Kind::BreadthOnly, "a", 0, "b", "a c"},
        {Kind::DepthFirst, "a1", 0, "r",
         "a1 a2 a2x"},  // an invisible stop node still ends the walk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.start << " direction " << c.direction
                                          << " invisible " << (c.invisible ? c.invisible : "none"));
        // One tree serves all the cases, so the node is hidden for a single walk and shown again
        // below. Hiding comes before the iterator is made, since the constructor may already look
        // at visibility.
        KaInterface* hidden = c.invisible ? find(c.invisible) : nullptr;
        if (hidden) hidden->setUserVisible(false);
        auto it = makeIterator(c.kind, find(c.start), c.direction, hidden != nullptr);
        EXPECT_EQ(walk(*it), c.expected);
        if (hidden) hidden->setUserVisible(true);
    }
}

TEST(Iterators, WalksEndWithNoSuchElement) {
    SmallTree tree;
    [[maybe_unused]] auto find = [&](const char* name) { return tree.find(name); };
    KaInterface* root = tree.root;
    (void)root;
    for (Kind kind : {Kind::DepthFirst, Kind::BreadthFirst, Kind::DepthOnly, Kind::BreadthOnly}) {
        // A null start must be exhausted from the outset; the root start becomes so through the
        // walk.
        for (KaInterface* start : {static_cast<KaInterface*>(nullptr), root}) {
            auto it = makeIterator(kind, start, 0, false);
            walk(*it);
            for (int i = 0; i < 2; ++i) {  // and stays exhausted
                EXPECT_FALSE(it->hasMoreElements());
                try {
                    // The call must throw, and the second round shows that a throw leaves the
                    // iterator exhausted and able to throw again.
                    it->nextElement();
                    ADD_FAILURE() << "no exception";
                } catch (Exception* e) {
                    EXPECT_EQ(messageIdOf(e), "TARSEL:class:NoSuchElement");
                    delete e;
                }
            }
        }
    }
}

TEST(Iterators, ReturnedNodeMayBeDetachedOrDestroyed) {
    struct Case {
        Kind kind;
        int direction;
        bool destroy;
        const char* expected;
    } cases[] = {
        {Kind::DepthFirst, 0, false, "a a1 a2 a2x b c c1"},
        {Kind::DepthFirst, 0, true, "a a1 a2 a2x b c c1"},
        {Kind::BreadthFirst, 0, false, "a b c a1 a2 c1 a2x"},
        {Kind::BreadthFirst, 0, true, "a b c a1 a2 c1 a2x"},
        {Kind::BreadthOnly, 0, true, "a b c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "case " << c.expected << (c.destroy ? " destroying" : " detaching"));
        // The loop takes leaves out of the tree, so each case needs a new one.
        SmallTree tree;
        auto it = makeIterator(c.kind, tree.find("a"), c.direction, false);
        std::string seen;
        int before = kaGetInterfaceCount();
        int leaves = 0;
        while (it->hasMoreElements()) {
            auto* n = static_cast<KaInterface*>(it->nextElement());
            seen += (seen.empty() ? "" : " ") + std::string(nameOf(n));
            if (n->getFirstDown())
                continue;  // only leaves: a detached subtree would leave the walk
            ++leaves;
            if (c.destroy)
                n->destroy(nullptr);
            else
                n->addBelow(nullptr);
            // n has left the tree but can still be read, because the iterator holds the node it
            // returned last until it moves on or goes away.
            EXPECT_EQ(n->getUp(), nullptr);
        }
        EXPECT_EQ(seen, c.expected);
        // The last returned leaf may still be held here; resetting the iterator lets it go before
        // the nodes are counted.
        it.reset();
        EXPECT_LT(kaGetInterfaceCount(), before);  // the removed leaves were freed
        // Guards against a walk that removed nothing. From a, the depth-first walk meets four
        // leaves (a1, a2x, b, c1), the breadth-only walk just b.
        EXPECT_GT(leaves, 0);
    }
}

TEST(Iterators, TraversalChoosesTheIteratorByType) {
    SmallTree tree;
    [[maybe_unused]] auto find = [&](const char* name) { return tree.find(name); };
    KaInterface* root = tree.root;
    (void)root;
    struct Recorder final : KaTraversal {
        using KaTraversal::KaTraversal;
        void visit(KaInterface* node) override {
            seen += (seen.empty() ? "" : " ") + std::string(nameOf(node));
        }
        std::string seen;
    };
    // Types 0 to 3 pick depth-first, breadth-first, depth-only and breadth-only, and 4 and -1 are
    // refused. For types 0 and 1 direction 1 is refused as well, while type 0 accepts 2 and walks
    // as with 0.
    struct Case {
        const char* start;
        int type;
        int direction;
        const char* expected;  // null: refused
    } cases[] = {
        {"a", 0, 0, "a a1 a2 a2x b c c1"},
        {"a", 0, 2, "a a1 a2 a2x b c c1"},
        {"r", 1, 0, "r a b c a1 a2 c1 a2x"},
        {"a", 0, 1, nullptr},
        {"a", 1, 1, nullptr},
        {"a2x", 2, 1, "a2x a2 a r"},
        {"c", 3, 1, "c b a"},
        {"a", 4, 0, nullptr},
        {"a", -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " direction " << c.direction);
        // Constructed outside the try block, so the refusal has to come from execute; an exception
        // from the constructor would escape and fail the test.
        Recorder t(find(c.start), c.type, c.direction);
        try {
            t.execute();
            EXPECT_TRUE(c.expected);
            // A row that should have been refused has no string to compare with; the check above
            // has already reported it.
            if (c.expected) {
                EXPECT_EQ(t.seen, c.expected);
            }
        } catch (Exception* e) {
            EXPECT_FALSE(c.expected);
            EXPECT_EQ(messageIdOf(e), "TARSEL:class:InvalidTraversal");
            // The refusal must come before the first visit.
            EXPECT_EQ(t.seen, "");
            delete e;
        }
    }
}

TEST(Iterators, EnumTraversalStopsWhenVisitSaysSo) {
    SmallTree tree;
    [[maybe_unused]] auto find = [&](const char* name) { return tree.find(name); };
    KaInterface* root = tree.root;
    (void)root;
    struct FirstThree final : EnumTraversal {
        using EnumTraversal::EnumTraversal;
        bool visit(void* element) override {
            seen += nameOf(static_cast<KaInterface*>(element));
            // Counts characters, not nodes: after "r" and "ra" the size is below 3 and the walk
            // goes on, after "raa1" it is 4 and the walk stops. That makes three visits because a1
            // has two letters.
            return seen.size() < 3;
        }
        std::string seen;
    };
    // The traversal gets a pointer to this local iterator, so the iterator is declared first and
    // outlives it.
    KaDepthFirstIterator it(root, false);
    FirstThree t(&it);
    t.execute();
    EXPECT_EQ(t.seen, "raa1");
}

// ---- A large generated tree -------------------------------------------------------

// 100,000 nodes; node i > 0 hangs below parent[i] < i, with between 0 and 6
// children per node, so the tree is a few levels deep and uneven.
// What a hold does to a node of a small tree, seen from outside: the counts
// and the cycle word while held and after, the answer of the node's
// grandchild to "is there an external parent" (asked before the hold, so a
// remembered answer is at stake), and whether the node was freed.
enum class HoldSetup {
    Plain,
    // Some counter bits of the cycle word are set before the hold is taken.
    CounterRunning,
    // All the counter bits are set, so the counter has no room to rise.
    CounterSaturated,
    NoCycleDetection,
    // The node has an external reference before the hold adds its own.
    AlreadyHeld,
    // The node leaves the tree during the hold, so dropping the hold frees it.
    DetachedWhileHeld
};

// The counts, flags and answers around a hold on a node: taken and dropped
// by walk steps (`viaSteps`), or by constructing and resetting the hold.
std::vector<long> holdEffects(HoldSetup setup, bool viaSteps) {
    using RM = KaInterfaceRefManager;
    SmallTree tree;
    KaInterface* a = tree.find("a");
    KaInterface* grandchild = tree.find("a2x");
    RM* rm = a->getRefManager();
    switch (setup) {
        case HoldSetup::CounterRunning:
            // Sets bits in the counter and keeps the rest of the word; the cast is needed because
            // the arithmetic is done in int.
            rm->cycleWord = static_cast<std::uint16_t>(rm->cycleWord | 5);
            break;
        case HoldSetup::CounterSaturated:
            rm->cycleWord |= RM::kCounterMask;
            break;
        case HoldSetup::NoCycleDetection:
            a->setNoCycleDetectionFlag(true);
            break;
        case HoldSetup::AlreadyHeld:
            a->getExternalReference();
            break;
        default:
            break;
    }
    std::vector<long> seen;
    // Appends four numbers per call. A run that keeps the node yields 13 entries, three looks and
    // a node count; the detached run yields 10, two looks and two counts. Both ways of holding
    // must match entry by entry.
    const auto look = [&] {
        seen.push_back(rm->externalCount);
        seen.push_back(rm->internalCount);
        seen.push_back(rm->cycleWord);
        seen.push_back(grandchild->isThereAnExternalParent());
    };
    look();
    // Taken after the setup, so the differences below come from the hold and the detaching alone.
    const int count = kaGetInterfaceCount();
    // The walk uses two holds in turn: advancing one puts the new node into the other. Taking and
    // dropping a therefore needs both.
    ExternalRefHold previous, hold;
    if (viaSteps)
        previous.advance(hold, a);  // `hold` holds a now
    else
        hold.reset(a);
    const auto drop = [&] {
        if (viaSteps)
            hold.advance(previous, nullptr);  // drops a
        else
            hold.reset();
    };
    look();
    if (setup == HoldSetup::DetachedWhileHeld) {
        a->addBelow(nullptr);  // the hold is left as the only reference to a
        seen.push_back(kaGetInterfaceCount() - count);
        drop();
        seen.push_back(kaGetInterfaceCount() - count);  // a and its subtree freed
        // Ends here because a, a1, a2 and a2x are gone: another look would read through rm and
        // grandchild, which point into freed nodes.
        return seen;
    }
    drop();
    look();
    // Takes back what the setup did, so that releasing the root at the end of the function can
    // free the tree.
    if (setup == HoldSetup::AlreadyHeld) a->releaseExternalReference();
    if (setup == HoldSetup::NoCycleDetection) a->setNoCycleDetectionFlag(false);
    rm->cycleWord =
        static_cast<std::uint16_t>(rm->cycleWord & ~RM::kCounterMask);  // lets the tree go
    seen.push_back(kaGetInterfaceCount() - count);
    return seen;
}

TEST(Iterators, StepHoldsCountLikeExternalReferences) {
    for (HoldSetup setup :
         {HoldSetup::Plain, HoldSetup::CounterRunning, HoldSetup::CounterSaturated,
          HoldSetup::NoCycleDetection, HoldSetup::AlreadyHeld, HoldSetup::DetachedWhileHeld}) {
        SCOPED_TRACE(static_cast<int>(setup));
        // Compares the two ways with each other, not with fixed numbers.
        EXPECT_EQ(holdEffects(setup, true), holdEffects(setup, false));
    }
    // While the walk holds a node, its subtree has an external parent.
    SmallTree tree;
    // a2x is two levels below the held node, so the answer has to come from an ancestor. It is
    // asked before, during and after the hold, which would expose a remembered answer that was not
    // renewed.
    KaInterface* grandchild = tree.find("a2x");
    EXPECT_FALSE(grandchild->isThereAnExternalParent());
    {
        ExternalRefHold hold(tree.find("a"));
        EXPECT_TRUE(grandchild->isThereAnExternalParent());
    }
    EXPECT_FALSE(grandchild->isThereAnExternalParent());
}

struct LargeTree {
    static constexpr int kNodes = 100000;

    LargeTree() {
        // Sized once before the first node is made: nodes store pointers into this vector, and a
        // later resize could move the elements.
        ids.resize(kNodes);
        for (int i = 0; i < kNodes; ++i) ids[i] = i;
        nodes.push_back(new KaInterface(&ids[0], nullptr, nullptr, kSubTypeLibrary));
        nodes.reserve(kNodes);
        children.resize(kNodes);
        unsigned seed = 12345;
        // Moves forward only, so the children of one node get consecutive ids and parents never
        // decrease. Level order therefore equals id order: 0, 1, 2 and so on.
        int parent = 0;
        for (int i = 1; i < kNodes; ++i) {
            // A fixed seed and unsigned arithmetic, which wraps by definition, give the same tree
            // on each run.
            seed = seed * 1103515245u + 12345u;
            // Move on to a later parent now and then, so fan-outs differ.
            while (parent < i - 1 &&
                   ((seed >> 16) % 3 == 0 || static_cast<int>(children[parent].size()) >= 6)) {
                // Stops at i - 1 at the latest, the newest node. That one has no children yet, so
                // the limit of six holds there too. A node passed over before it got a child stays
                // a leaf.
                ++parent;
                seed = seed * 1103515245u + 12345u;
            }
            auto* n = new KaInterface(&ids[i], nullptr, nullptr, kSubTypeLibrary);
            n->addBelow(nodes[parent]);
            // The tree now owns the node, and the pointer in nodes is borrowed: it goes stale once
            // the node is detached and freed.
            KaInterface::releaseReference(n);
            nodes.push_back(n);
            children[parent].push_back(i);
        }
    }
    ~LargeTree() { KaInterface::releaseReference(nodes[0]); }
    LargeTree(const LargeTree&) = delete;
    LargeTree& operator=(const LargeTree&) = delete;

    // Works from the recorded child lists, not from the nodes, so it does not depend on the
    // iterators. Children are pushed last to first so that the first is popped next: for children
    // 1 and 2 the stack gets 2, then 1.
    std::vector<int> expectedPreorder() const {
        std::vector<int> out, stack{0};
        while (!stack.empty()) {
            int i = stack.back();
            stack.pop_back();
            out.push_back(i);
            for (auto it = children[i].rbegin(); it != children[i].rend(); ++it)
                stack.push_back(*it);
        }
        return out;
    }
    std::vector<int> expectedLevelOrder() const {
        // The output is also the queue: k reads entries while the loop appends behind it. An index
        // is used because growing the vector would invalidate iterators.
        std::vector<int> out{0};
        for (std::size_t k = 0; k < out.size(); ++k)
            for (int c : children[out[k]]) out.push_back(c);
        return out;
    }
    static int idOf(void* n) {
        return *static_cast<int*>(static_cast<KaInterface*>(n)->getObject());
    }

    std::vector<int> ids;
    std::vector<KaInterface*> nodes;  // nodes[i] has object &ids[i]
    std::vector<std::vector<int>> children;
};

TEST(IteratorsOnLargeTree, WalksReturnEveryNodeOnceInOrderWithoutAllocating) {
    LargeTree tree;
    const int kNodes = LargeTree::kNodes;
    struct Case {
        const char* name;
        bool breadthFirst;
    } cases[] = {{"depth-first", false}, {"breadth-first", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> expected =
            c.breadthFirst ? tree.expectedLevelOrder() : tree.expectedPreorder();
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(kNodes));
        std::vector<int> seen;
        // Reserved before counting starts, so that storing the ids allocates nothing and the count
        // covers the iterator alone.
        seen.reserve(kNodes);
        long allocationsBefore = AllocationFailures::allocationCount();
        {
            std::unique_ptr<Enumeration> it = makeIterator(
                c.breadthFirst ? Kind::BreadthFirst : Kind::DepthFirst, tree.nodes[0], 0, false);
            while (it->hasMoreElements()) seen.push_back(LargeTree::idOf(it->nextElement()));
        }
        // Only the heap iterator itself was allocated: the walk keeps no stack or queue.
        EXPECT_EQ(AllocationFailures::allocationCount() - allocationsBefore, 1);
        EXPECT_EQ(seen, expected);
    }
}

TEST(IteratorsOnLargeTree, DetachingEachReturnedLeafDoesNotDisturbTheWalk) {
    const int kNodes = LargeTree::kNodes;
    struct Case {
        const char* name;
        bool breadthFirst;
    } cases[] = {{"depth-first", false}, {"breadth-first", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LargeTree tree;  // a fresh tree for each walk
        // Computed from the child lists, which keep the original shape while the walk takes leaves
        // away.
        std::vector<int> expected =
            c.breadthFirst ? tree.expectedLevelOrder() : tree.expectedPreorder();
        std::vector<int> seen;
        seen.reserve(kNodes);
        int before = kaGetInterfaceCount();
        int detached = 0;
        {
            std::unique_ptr<Enumeration> it = makeIterator(
                c.breadthFirst ? Kind::BreadthFirst : Kind::DepthFirst, tree.nodes[0], 0, false);
            while (it->hasMoreElements()) {
                auto* n = static_cast<KaInterface*>(it->nextElement());
                seen.push_back(LargeTree::idOf(n));
                // A parent is returned before its children, while they still hang below it, so
                // just the original leaves pass this test. The second condition leaves out a node
                // without a parent, such as the root.
                if (!n->getFirstDown() && n->getUp()) {
                    n->addBelow(nullptr);  // freed once the iterator lets go
                    ++detached;
                }
            }
        }
        EXPECT_EQ(seen, expected);
        // Makes sure the walk was really disturbed: more than 50,000 of the 100,000 nodes have to
        // be leaves.
        EXPECT_GT(detached, kNodes / 2);
        // Says that at least as many nodes were freed as were detached: with 60,000 detached, the
        // count must be at most before - 60,000. The iterator's block has ended, so the last leaf
        // is no longer held.
        EXPECT_LT(kaGetInterfaceCount(), before - detached + 1);
    }
}

}  // namespace
}  // namespace kad
