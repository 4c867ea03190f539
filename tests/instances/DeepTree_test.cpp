// Deep and wide trees: building, releasing, walking and destroying cost the
// same per node at any depth, and nothing recurses with the depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kad/foundation/Exception.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterfaceRefManager.hpp"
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

// The plain ancestor walk that remembered answers must agree with.
bool externalParentByWalk(KaInterface* n) {
    using RM = KaInterfaceRefManager;
    for (KaInterface* a = n->getUp(); a; a = a->getUp()) {
        RM* rm = a->getRefManager();
        if (!(rm->cycleWord & RM::kCollectorExternal) && rm->externalCount > 0) return true;
        if (rm->cycleWord & RM::kNoCycleDetection) return true;
        if (!(rm->cycleWord & RM::kCollectorManaged) && rm->isRooted()) return true;
    }
    return false;
}

TEST(DeepTree, ExternalParentAnswersMatchTheAncestorWalkThroughRandomChanges) {
    // Random forests changed by moves, detachments, references of both kinds
    // and cycle flags; after every change some nodes are asked, sometimes the
    // whole forest in walk order (which fills the answers top down).
    using RM = KaInterfaceRefManager;
    const int before = kaGetInterfaceCount();
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        const auto pick = [&](std::size_t n) {
            return static_cast<std::size_t>(
                std::uniform_int_distribution<std::size_t>(0, n - 1)(rng));
        };
        std::vector<KaInterface*> nodes;
        std::vector<int> external, internal;  // extra references this test holds
        for (int i = 0; i < 40; ++i) {
            nodes.push_back(newNode());
            external.push_back(0);
            internal.push_back(0);
        }
        // Start from chains and bushes so that answers come from far up.
        for (std::size_t i = 1; i < nodes.size(); ++i)
            if (i % 7) nodes[i]->addBelow(nodes[pick(2) ? i - 1 : pick(i)]);
        for (int step = 0; step < 600; ++step) {
            const std::size_t i = pick(nodes.size());
            KaInterface* n = nodes[i];
            RM* rm = n->getRefManager();
            switch (pick(9)) {
                case 0:
                case 1: {
                    KaInterface* target = pick(8) ? nodes[pick(nodes.size())] : nullptr;
                    try {
                        if (pick(2))
                            n->addBelow(target);
                        else if (target)
                            n->addLeft(target);
                    } catch (Exception* e) {
                        delete e;  // below itself or next to a root: nothing moved
                    }
                    break;
                }
                case 2:
                    n->getExternalReference();
                    ++external[i];
                    break;
                case 3:
                    if (external[i]) {
                        n->releaseExternalReference();
                        --external[i];
                    }
                    break;
                case 4:
                    n->getReference();
                    n->internalToExternal();
                    ++external[i];
                    break;
                case 5:
                    if (external[i]) {
                        n->externalToInternal();
                        --external[i];
                        ++internal[i];
                    }
                    if (internal[i] && pick(2)) {
                        KaInterface::releaseReference(n);
                        --internal[i];
                    }
                    break;
                case 6:
                    n->setNoCycleDetectionFlag(!(rm->cycleWord & RM::kNoCycleDetection));
                    break;
                case 7:
                    // The host collector's flag, set directly and announced.
                    rm->cycleWord ^= RM::kCollectorExternal;
                    KaInterface::externalParentsChanged();
                    break;
                default:
                    break;  // only ask
            }
            if (step % 10 == 0) {
                for (KaInterface* root : nodes) {
                    if (root->getUp()) continue;
                    EXPECT_EQ(root->isThereAnExternalParent(), false);
                    for (KaDepthFirstIterator it(root, false); it.hasMoreElements();) {
                        auto* d = static_cast<KaInterface*>(it.nextElement());
                        ASSERT_EQ(d->isThereAnExternalParent(), externalParentByWalk(d))
                            << "seed " << seed << " step " << step;
                    }
                }
            } else {
                for (int k = 0; k < 5; ++k) {
                    KaInterface* d = nodes[pick(nodes.size())];
                    ASSERT_EQ(d->isThereAnExternalParent(), externalParentByWalk(d))
                        << "seed " << seed << " step " << step;
                }
            }
        }
        // Let go: held references first, then creation references deepest
        // first (the parents keep them until the roots go).
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            nodes[i]->getRefManager()->cycleWord &=
                static_cast<std::uint16_t>(~RM::kCollectorExternal);
            for (; external[i]; --external[i]) nodes[i]->releaseExternalReference();
            for (; internal[i]; --internal[i]) KaInterface::releaseReference(nodes[i]);
        }
        const auto depth = [](KaInterface* n) {
            int d = 0;
            for (; n->getUp(); n = n->getUp()) ++d;
            return d;
        };
        std::stable_sort(nodes.begin(), nodes.end(),
                         [&](KaInterface* a, KaInterface* b) { return depth(a) > depth(b); });
        for (KaInterface* n : nodes) KaInterface::releaseReference(n);
        ASSERT_EQ(kaGetInterfaceCount(), before) << "seed " << seed;
    }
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
