// TreeOperations_fuzz.cpp - random tree operations under hostile listeners, against a model.
//
// A root and a pool of nodes are moved about (below, first below, left of,
// right of, detached), destroyed and emptied, while listeners the input
// installs on the structure events destroy and move nodes, throw KaD and
// foreign exceptions and unregister themselves. A model of the tree follows
// every operation that no listener disturbed; after every operation the real
// tree must be a consistent tree, equal to the model, and the depth-first and
// breadth-first iterators must walk it in their orders. At the end every node
// is freed: the node count is back where it started.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/kad.h"
#include "kad/traversal/KaBreadthFirstIterator.hpp"
#include "kad/traversal/KaDepthFirstIterator.hpp"

using kad::KaInterface;
using kad::fuzz::check;

namespace {

// Decodes the input into at most 64 steps over nine fixed nodes. gNodes maps a number to its node
// and gIndex maps back, so a Model can hold plain numbers. A step either changes listeners or runs
// one operation: the outcome is worked out on a copy of the model, the operation runs on the real
// nodes, and readTree turns their links into a new Model, which is compared with the forecast and
// then starts the next step. gActionsLeft and gActions carry the listener budget and the
// disturbance count between the step loop and Hostile::handleEvent.
constexpr int kPool = 8;            // nodes 1..kPool; node 0 is the root
// Bounds the nesting: a listener's own move or destroy can raise events that call listeners again,
// and handleEvent does nothing once the budget is spent.
constexpr int kActionsPerStep = 3;  // listener actions allowed in one operation

// Borrowed pointers: `refs` in LLVMFuzzerTestOneInput holds the references, and this table and
// gIndex are refilled for each input.
KaInterface* gNodes[kPool + 1];
std::map<const KaInterface*, int> gIndex;
// Zero except while an operation runs, so listeners stay idle during setup, checks and teardown.
int gActionsLeft = 0;
int gActions = 0;  // listener actions that changed something in this operation

// Takes any number, modulo 4: a byte of 6 selects objectParentChangedEvent. Counting from 0 to 3
// therefore reaches all four events.
kad::KaEventInfo* structureEvent(unsigned i) {
    switch (i % 4) {
        case 0:
            return KaInterface::objectChildAddedEvent();
        case 1:
            return KaInterface::objectChildRemovedEvent();
        case 2:
            return KaInterface::objectParentChangedEvent();
        default:
            return KaInterface::objectBeingDestroyedEvent();
    }
}

/// A listener that does one thing to the tree each time it is called.
class Hostile final : public kad::KaListener {
public:
    // kActions must stay last: it is the bound given to in.below, and the drawn number is cast
    // straight to Action.
    enum Action { Watch, Destroy, MoveBelow, Detach, ThrowKad, ThrowForeign, RemoveSelf, kActions };

    Hostile(int node, const kad::KaEventInfo* info, Action action, int x, int y)
        : node_(node),
          info_(info),
          action_(action),
          x_(x),
          y_(y) {}

    // Runs in the middle of a tree operation, so whatever it does nests inside the change in
    // progress. Each call that finds budget left uses one unit, Watch included, but Watch leaves
    // gActions alone and so keeps the step predictable.
    bool handleEvent(kad::KaEvent*) override {
        if (gActionsLeft <= 0) return true;
        --gActionsLeft;
        switch (action_) {
            case Watch:
                return true;
            case Destroy:
                // Counted before the call, because the call may throw and the step must still be
                // marked as disturbed.
                ++gActions;
                gNodes[x_]->destroy(kad::KaDatabaseClient::getInternalClient());
                return true;
            case MoveBelow:
                ++gActions;
                gNodes[x_]->addBelow(gNodes[y_]);
                return true;
            case Detach:
                ++gActions;
                gNodes[x_]->addBelow(nullptr);
                return true;
            case ThrowKad:
                ++gActions;
                // Thrown by pointer, to match the `catch (kad::Exception*)` handlers below, which
                // delete what they catch.
                throw new kad::GenericException("hostile listener");
            case ThrowForeign:
                ++gActions;
                throw std::runtime_error("hostile listener");
            case RemoveSelf:
                ++gActions;
                // Unregisters in the middle of its own delivery. The object itself stays in the
                // deque, so `this` remains valid.
                gNodes[node_]->removeListener(this, gNodes[node_], info_);
                return true;
            default:
                return true;
        }
    }

private:
    int node_;
    const kad::KaEventInfo* info_;
    Action action_;
    int x_, y_;
};

/// The tree as it should be.
struct Model {
    // The parent's number, or -1 for none. `children` holds the same links the other way, from
    // left to right; insert and unlink keep the two in step.
    int parent[kPool + 1];
    std::vector<int> children[kPool + 1];
    bool dead[kPool + 1];

    Model() {
        for (int i = 0; i <= kPool; ++i) {
            parent[i] = -1;
            dead[i] = false;
        }
    }
    // Climbs the parent links until -1, so they must be free of rings. With 3 below 2 below 1,
    // inSubtree(3, 1) visits 3, 2, 1 and is true, while inSubtree(1, 3) is false. A node counts as
    // being in its own subtree.
    bool inSubtree(int node, int top) const {  // node is top or below it
        for (int n = node; n >= 0; n = parent[n])
            if (n == top) return true;
        return false;
    }
    // Leaves n's own children in place, so a whole subtree moves along with its top. Does nothing
    // for a node without a parent.
    void unlink(int n) {
        if (parent[n] < 0) return;
        auto& c = children[parent[n]];
        for (auto it = c.begin(); it != c.end(); ++it)
            if (*it == n) {
                c.erase(it);
                break;
            }
        parent[n] = -1;
    }
    // `at` counts positions in p's list without n. A caller that computes it from that list must
    // unlink n first; the unlink here then has no effect.
    void insert(int n, int p, std::size_t at) {
        unlink(n);
        children[p].insert(children[p].begin() + static_cast<std::ptrdiff_t>(at), n);
        parent[n] = p;
    }
    // n must have a parent, as -1 would index outside `children`; the sibling operations test this
    // before they call it.
    std::size_t position(int n) const {
        const auto& c = children[parent[n]];
        for (std::size_t i = 0; i < c.size(); ++i)
            if (c[i] == n) return i;
        return c.size();
    }
    // Each nested kill ends by unlinking its node from this list, which is what brings the loop to
    // its end.
    void kill(int n) {
        while (!children[n].empty()) kill(children[n].back());
        unlink(n);
        dead[n] = true;
    }
    // Kills everything below n, while n stays alive and keeps its place under its parent.
    void empty(int n) {
        while (!children[n].empty()) kill(children[n].back());
    }
};

// gIndex knows just the nine nodes of this input, so a stray pointer is caught by its address,
// before readTree follows any link through it.
int indexOf(const KaInterface* n, const std::string& what) {
    auto it = gIndex.find(n);
    check(it != gIndex.end(), what + ": a node that is not one of the tree's");
    return it->second;
}

/// Reads the real tree into `m`, checking on the way that it is a tree.
void readTree(Model& m) {
    m = Model();
    for (int i = 0; i <= kPool; ++i) {
        KaInterface* n = gNodes[i];
        // Destroyed nodes are read as well; the references held in `refs` keep them readable until
        // the input ends.
        m.dead[i] = n->isDestroyed();
        const std::string at = "node " + std::to_string(i);
        KaInterface* previous = nullptr;
        int count = 0;
        for (KaInterface* c = n->getFirstDown(); c; c = c->getRight()) {
            // Nine nodes leave room for at most eight children, so a ninth means that the sibling
            // links form a ring.
            check(++count <= kPool, at + ": its children do not end");
            const int ci = indexOf(c, at + "'s child");
            check(c->getUp() == n, at + ": a child names another parent");
            check(c->getLeft() == previous, at + ": a child's left link is wrong");
            m.children[i].push_back(ci);
            previous = c;
        }
        // `previous` is now the last child seen, or null if there was none, so this covers the
        // empty list too.
        check(n->getLastDown() == previous, at + ": the last child is wrong");
        if (KaInterface* up = n->getUp()) {
            m.parent[i] = indexOf(up, at + "'s parent");
            // The loop above proves that listed children name this parent. This proves the
            // reverse: a node that names a parent must also be found in that parent's list.
            bool listed = false;
            for (KaInterface* c = up->getFirstDown(); c && !listed; c = c->getRight())
                listed = c == n;
            check(listed, at + ": its parent does not list it");
        }
        if (m.dead[i]) {
            check(!n->getUp(), at + ": destroyed, yet still below a parent");
            check(!n->getFirstDown(), at + ": destroyed, yet still with children");
        }
    }
    // A second pass, because climbing needs the parent of every node to be filled in.
    for (int i = 0; i <= kPool; ++i) {
        // A chain of nine distinct nodes has at most eight parent links, so passing the bound of
        // nine steps means a ring.
        int steps = 0;
        for (int n = m.parent[i]; n >= 0; n = m.parent[n])
            check(++steps <= kPool + 1, "node " + std::to_string(i) + " is below itself");
        if (!m.dead[i] && m.parent[i] >= 0)
            check(!m.dead[m.parent[i]],
                  "node " + std::to_string(i) + " lives below a destroyed node");
    }
}

// A node comes before its children, and a child's whole subtree before the next child. With 1 and
// 2 below the root and 3 below 1, the order is 0, 1, 3, 2.
void preOrder(const Model& m, int n, std::vector<int>& out) {
    out.push_back(n);
    for (int c : m.children[n]) preOrder(m, c, out);
}

// Finishes one level before the next: the tree that preOrder lists as 0, 1, 3, 2 comes out here as
// 0, 1, 2, 3.
void levelOrder(const Model& m, int n, std::vector<int>& out) {
    std::vector<int> level{n};
    while (!level.empty()) {
        std::vector<int> next;
        for (int x : level) {
            out.push_back(x);
            for (int c : m.children[x]) next.push_back(c);
        }
        level = next;
    }
}

template <typename Iterator>
std::vector<int> walk(KaInterface* start, const char* name) {
    std::vector<int> seen;
    Iterator it(start, false);
    while (it.hasMoreElements()) {
        // Tested before each element is taken, so a walk that offers more after ten elements fails
        // instead of running forever.
        check(seen.size() <= static_cast<std::size_t>(kPool) + 1,
              std::string(name) + " does not end");
        seen.push_back(indexOf(static_cast<KaInterface*>(it.nextElement()), name));
    }
    return seen;
}

// Covers just the tree under node 0. Detached subtrees are checked by readTree alone.
void checkWalks(const Model& m) {
    std::vector<int> depth, breadth;
    preOrder(m, 0, depth);
    levelOrder(m, 0, breadth);
    check(walk<kad::KaDepthFirstIterator>(gNodes[0], "the depth-first walk") == depth,
          "the depth-first walk differs from the tree");
    check(walk<kad::KaBreadthFirstIterator>(gNodes[0], "the breadth-first walk") == breadth,
          "the breadth-first walk differs from the tree");
}

// Children are compared as sequences, so the right nodes in the wrong sibling order count as a
// difference.
bool sameTree(const Model& a, const Model& b) {
    for (int i = 0; i <= kPool; ++i)
        if (a.parent[i] != b.parent[i] || a.children[i] != b.children[i] || a.dead[i] != b.dead[i])
            return false;
    return true;
}

int gBaseline = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The event descriptors are made on first use and kept: make them now.
    for (unsigned i = 0; i < 4; ++i) structureEvent(i);
    KaInterface::getInternalEvent("");
    // Taken after the calls above, so that interfaces they create and keep are not mistaken for
    // leaked nodes at the end of an input.
    gBaseline = kaGetInterfaceCount();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kad::fuzz::FuzzInput in(data, size);
    std::deque<Hostile> listeners;  // outlive the nodes' lists: destroyed last
    {
        // The end of this block drops the references, which must happen before the listeners are
        // cleared and the interfaces are counted.
        std::vector<kad::NodeRef> refs;
        gIndex.clear();
        for (int i = 0; i <= kPool; ++i) {
            refs.push_back(kad::NodeRef::adopt(
                new KaInterface(nullptr, nullptr, nullptr, kad::kSubTypeLibrary)));
            gNodes[i] = refs.back().get();
            gNodes[i]->setState(KaInterface::kActive);
            gIndex[gNodes[i]] = i;
        }
        Model model;
        kad::KaDatabaseClient* client = kad::KaDatabaseClient::getInternalClient();
        int steps = 0;
        while (!in.empty() && ++steps <= 64) {
            const unsigned op = in.below(9);
            // Starts at 1, so no operation moves or destroys the root directly; b may be 0, as a
            // target or as the node to empty.
            const int a = 1 + static_cast<int>(in.below(kPool));
            const int b = static_cast<int>(in.below(kPool + 1));
            if (op == 7) {  // a listener on node a
                const kad::KaEventInfo* info = structureEvent(in.byte());
                auto action = static_cast<Hostile::Action>(in.below(Hostile::kActions));
                const int x = 1 + static_cast<int>(in.below(kPool));
                const int y = static_cast<int>(in.below(kPool + 1));
                // Tested only after all operands are drawn, so a step consumes the same input
                // whether the node is alive or not.
                if (gNodes[a]->isDestroyed()) continue;
                if (std::getenv("KAD_FUZZ_TRACE"))
                    std::fprintf(stderr, "step %d: listener on %d for %s: action %d on %d, %d\n",
                                 steps, a, info->getName(), static_cast<int>(action), x, y);
                // The node is given the element's address. A deque keeps its elements in place
                // when it grows at the end, where a vector would move them.
                listeners.emplace_back(a, info, action, x, y);
                gNodes[a]->addListener(&listeners.back(), gNodes[a], info);
                continue;
            }
            if (op == 8) {  // listeners of node a go
                // Goes through every listener and event, including pairs never registered on this
                // node, so removing a stranger is exercised too.
                for (Hostile& l : listeners)
                    for (unsigned e = 0; e < 4; ++e)
                        gNodes[a]->removeListener(&l, gNodes[a], structureEvent(e));
                continue;
            }

            // What the operation does when nothing disturbs it; `predicted` is
            // false when the outcome is not predicted (a refused request).
            Model expected = model;
            bool predicted = !model.dead[a] && !model.dead[b];
            switch (op) {
                case 0:
                case 1:
                    // Refuses a move below a's own subtree, and also a == b, since a node is in
                    // its own subtree.
                    predicted = predicted && !model.inSubtree(b, a);
                    if (predicted) {
                        expected.unlink(a);
                        // The size is read after a was unlinked. If b's children are {a, 2},
                        // unlinking leaves {2}, the position is 1 and the result is {2, a}.
                        expected.insert(a, b, op == 0 ? expected.children[b].size() : 0);
                    }
                    break;
                case 2:
                case 3:
                    // b needs a parent to have siblings, and that parent must not lie inside the
                    // subtree being moved.
                    predicted = predicted && a != b && model.parent[b] >= 0 &&
                                !model.inSubtree(model.parent[b], a);
                    if (predicted) {
                        expected.unlink(a);
                        // With siblings {1, 2, 3}, a = 1, b = 3 and op 3, the unlink leaves {2,
                        // 3}, b is at 1, `at` is 2 and the result is {2, 3, 1}. Measured before
                        // the unlink, `at` would be 3, past the end of the shortened list.
                        const std::size_t at = expected.position(b) + (op == 3 ? 1 : 0);
                        expected.insert(a, model.parent[b], at);
                    }
                    break;
                case 4:
                    // b plays no part here or in case 5, so a dead b must not cancel the forecast.
                    predicted = !model.dead[a];
                    if (predicted) expected.unlink(a);
                    break;
                case 5:
                    predicted = !model.dead[a];
                    if (predicted) expected.kill(a);
                    break;
                default:
                    predicted = !model.dead[b];
                    if (predicted) expected.empty(b);
                    break;
            }

            if (std::getenv("KAD_FUZZ_TRACE"))
                std::fprintf(stderr, "step %d: operation %u on %d, %d\n", steps, op, a, b);
            gActionsLeft = kActionsPerStep;
            gActions = 0;
            bool threw = false;
            try {
                switch (op) {
                    case 0:
                        gNodes[a]->addBelow(gNodes[b]);
                        break;
                    case 1:
                        gNodes[a]->addFirstBelow(gNodes[b]);
                        break;
                    case 2:
                        gNodes[a]->addLeft(gNodes[b]);
                        break;
                    case 3:
                        gNodes[a]->addRight(gNodes[b]);
                        break;
                    case 4:
                        gNodes[a]->addBelow(nullptr);
                        break;
                    case 5:
                        gNodes[a]->destroy(client);
                        break;
                    default:
                        gNodes[b]->destroyTree();
                        break;
                }
            } catch (kad::Exception* e) {
                delete e;
                threw = true;
            } catch (const std::exception&) {
                threw = true;
            }
            gActionsLeft = 0;

            Model actual;
            // Must come before checkWalks: it rules out rings, on which preOrder and levelOrder
            // would not end.
            readTree(actual);
            checkWalks(actual);
            // After a refused request or a listener's action, an exception or an unforeseen shape
            // is accepted; only the consistency checks above apply.
            if (predicted && gActions == 0) {
                check(!threw, "step " + std::to_string(steps) + ": operation " +
                                  std::to_string(op) + " failed with nobody in its way");
                check(sameTree(actual, expected), "step " + std::to_string(steps) + ": operation " +
                                                      std::to_string(op) + " on " +
                                                      std::to_string(a) + ", " + std::to_string(b) +
                                                      " left another tree than expected");
            }
            // Takes over the real state, so that a disturbed step does not spoil the forecasts of
            // later ones.
            model = actual;
        }

        // Everything goes: the root's tree, then whatever was left detached.
        gActionsLeft = 0;
        // Only nodes without a parent are destroyed here; their descendants must go with them,
        // which the loop after this one checks.
        for (int i = 0; i <= kPool; ++i) {
            if (gNodes[i]->getUp() || gNodes[i]->isDestroyed()) continue;
            try {
                gNodes[i]->destroy(client);
            } catch (kad::Exception* e) {
                delete e;
            } catch (const std::exception&) {}
        }
        for (int i = 0; i <= kPool; ++i)
            check(gNodes[i]->isDestroyed(), "a node outlived the teardown");
    }
    listeners.clear();
    check(kaGetInterfaceCount() == gBaseline,
          "the nodes were not all freed: " + std::to_string(kaGetInterfaceCount() - gBaseline) +
              " remain");
    return 0;
}
