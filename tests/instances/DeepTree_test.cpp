// Deep and wide trees: building, releasing, walking and destroying cost the
// same per node at any depth, and nothing recurses with the depth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/kad.h"
#include "kad/traversal/KaDepthFirstIterator.hpp"
#include "support/NodeFixtures.hpp"

namespace kad {
namespace {

using test::activeNode;
using test::newNode;
using test::OwnedNode;
using test::RecordingListener;

// Sanitizer builds run several times slower; the chain stays far deeper than
// any stack would allow a recursion to go.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kDeepChain = 300000;
#else
constexpr std::size_t kDeepChain = 1000000;
#endif

TEST(DeepTree, ChainOfAMillionNodesBuildsWalksAndGoes) {
    const int before = kaGetInterfaceCount();
    {
        OwnedNode root("root");
        KaInterface* last = root;
        for (std::size_t i = 1; i < kDeepChain; ++i) {
            KaInterface* n = newNode();
            n->addBelow(last);
            KaInterface::releaseReference(n);  // the parent keeps it
            last = n;
        }
        EXPECT_FALSE(last->isThereAnExternalParent());
        std::size_t seen = 0;
        for (KaDepthFirstIterator it(root, false); it.hasMoreElements(); it.nextElement()) ++seen;
        EXPECT_EQ(seen, kDeepChain);
    }  // the root's last reference: the whole chain goes
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST(DeepTree, ChainWhoseNodesAreHeldGoesWhenTheLastHolderLetsGo) {
    // Creation references kept and dropped deepest first, then the root is
    // destroyed while the held nodes below it are released top down.
    const int before = kaGetInterfaceCount();
    std::vector<KaInterface*> nodes{newNode("root")};
    for (int i = 1; i < 20000; ++i) {
        nodes.push_back(newNode());
        nodes.back()->addBelow(nodes[nodes.size() - 2]);
    }
    const int built = kaGetInterfaceCount();
    for (std::size_t i = nodes.size() - 1; i > nodes.size() / 2; --i)
        KaInterface::releaseReference(nodes[i]);
    EXPECT_EQ(kaGetInterfaceCount(), built);  // the tree keeps them
    nodes[0]->destroy(KaDatabaseClient::getExternalClient());
    for (std::size_t i = 0; i <= nodes.size() / 2; ++i) {
        EXPECT_TRUE(nodes[i]->isDestroyed());
        KaInterface::releaseReference(nodes[i]);
    }
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST(DeepTree, SubtreeGoesByHeightAndInPreOrderWithinOneHeight) {
    // p(a(a1(x), a2), b, c(c1)): the leaves x, a2, b, c1 go first, then the
    // nodes they leave childless (a1, c), then a. Each parent logs its name
    // when a child leaves it.
    std::vector<std::string> log;
    OwnedNode p("p");
    p->setState(KaInterface::kActive);
    KaInterface* a = activeNode("a");
    KaInterface* a1 = activeNode("a1");
    KaInterface* x = activeNode("x");
    KaInterface* a2 = activeNode("a2");
    KaInterface* b = activeNode("b");
    KaInterface* c = activeNode("c");
    KaInterface* c1 = activeNode("c1");
    struct Link {
        KaInterface* child;
        KaInterface* parent;
    } links[] = {{a, p}, {a1, a}, {x, a1}, {a2, a}, {b, p}, {c, p}, {c1, c}};
    for (const Link& l : links) l.child->addBelow(l.parent);
    std::vector<std::unique_ptr<RecordingListener>> listeners;
    for (KaInterface* n : {p.get(), a, a1, c}) {
        listeners.push_back(std::make_unique<RecordingListener>(&log));
        listeners.back()->onEvent = [&log, n](KaEvent*) {
            log.back() = test::nameOf(n);
            return true;
        };
        n->addListener(listeners.back().get(), n, KaInterface::objectChildRemovedEvent());
    }
    for (const Link& l : links) KaInterface::releaseReference(l.child);
    p->destroyTree();
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a", "p", "c", "a", "p", "p"}));
    EXPECT_EQ(p->getFirstDown(), nullptr);
}

}  // namespace
}  // namespace kad
