// TransactionModel_test.cpp - random changes in nested transactions, undone and redone, against a model.
//
// Each seed builds a small tree, then runs transactions of random writes,
// creations, destructions of subtrees and moves, some with a nested
// transaction that is rolled back or committed on its own. A plain model of
// values and tree shape follows every change and is compared with the real
// tree after each one. Afterwards every transaction is undone, newest
// first, and redone, oldest first, twice; after each the tree must be as the
// model saw it before or after that transaction.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "transactions/TransactionFixture.hpp"

namespace kad {
namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addTransactionEnvironment();

using test::internal;

/// Values and tree shape as they should be.
struct Model {
    struct Node {
        bool alive = true;
        int parent = -1;
        int value = 0, other = 0;
        std::vector<int> children;
    };
    std::vector<Node> nodes;

    int add(int parent) {
        nodes.push_back(Node{});
        nodes.back().parent = parent;
        if (parent >= 0) nodes[parent].children.push_back(static_cast<int>(nodes.size()) - 1);
        return static_cast<int>(nodes.size()) - 1;
    }
    void detach(int n) {
        auto& siblings = nodes[nodes[n].parent].children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), n));
    }
    void kill(int n) {
        nodes[n].alive = false;
        for (int c : nodes[n].children) kill(c);
    }
    void destroy(int n) {
        detach(n);
        kill(n);
    }
    void move(int n, int parent) {
        detach(n);
        nodes[n].parent = parent;
        nodes[parent].children.push_back(n);
    }
    bool isBelow(int n, int ancestor) const {
        for (int p = n; p >= 0; p = nodes[p].parent)
            if (p == ancestor) return true;
        return false;
    }
    std::string shape(int n) const {
        std::string s;
        for (int c : nodes[n].children) {
            s += s.empty() ? "" : " ";
            s += std::to_string(c);
            if (!nodes[c].children.empty()) s += "(" + shape(c) + ")";
        }
        return s;
    }
    /// Nodes made after this model was taken count as dead.
    std::string render(size_t count) const {
        std::string s = shape(0) + " |";
        for (size_t i = 1; i < count; ++i)
            s += i < nodes.size() && nodes[i].alive
                     ? " " + std::to_string(nodes[i].value) + "/" + std::to_string(nodes[i].other)
                     : std::string(" x");
        return s;
    }
};

class TransactionModelTest : public test::TransactionTest {
protected:
    std::string render() {
        std::string s = shape(root) + " |";
        for (size_t i = 1; i < nodes.size(); ++i) {
            KaInterface* n = nodes[i]->get();
            s += n->isDestroyed()
                     ? std::string(" x")
                     : " " + std::to_string(get(n)) + "/" + std::to_string(get(n, other));
        }
        return s;
    }
    int pick(const std::vector<int>& ids) {
        return ids[std::uniform_int_distribution<size_t>(0, ids.size() - 1)(rng)];
    }
    int chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; }
    std::vector<int> alive(bool withRoot) const {
        std::vector<int> ids;
        for (size_t i = withRoot ? 0 : 1; i < model.nodes.size(); ++i)
            if (model.nodes[i].alive) ids.push_back(static_cast<int>(i));
        return ids;
    }

    /// One random change, made both in the tree and in the model.
    void step(std::vector<int>& createdHere) {
        std::vector<int> items = alive(false);
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        if (items.empty() || kind < 3) {
            const int parent = pick(alive(true));
            make(nodes[parent]->get());
            createdHere.push_back(model.add(parent));
        } else if (kind < 7) {
            const int n = pick(items);
            const int v = std::uniform_int_distribution<int>(1, 99)(rng);
            const bool second = chance(30);
            set(nodes[n]->get(), v, second ? other : value);
            (second ? model.nodes[n].other : model.nodes[n].value) = v;
        } else if (kind < 9) {
            const int n = pick(items);
            nodes[n]->get()->destroy(internal());
            model.destroy(n);
        } else {
            // Moves are not operations of their own: only a node made in this
            // transaction moves, below an older node, so that undoing the
            // creations takes the moves back.
            std::vector<int> movable;
            for (int c : createdHere)
                if (model.nodes[c].alive) movable.push_back(c);
            if (movable.empty()) return;
            const int n = pick(movable);
            std::vector<int> targets;
            for (int t : alive(true))
                if (t < n && !model.isBelow(t, n)) targets.push_back(t);
            if (targets.empty()) return;
            const int target = pick(targets);
            nodes[n]->get()->addBelow(nodes[target]->get());
            model.move(n, target);
        }
    }
    void steps(int count, std::vector<int>& createdHere) {
        for (int i = 0; i < count; ++i) {
            step(createdHere);
            ASSERT_EQ(render(), model.render(nodes.size())) << "after step " << i;
        }
    }
    KaTransaction* beginRandom() { return begin(true, chance(50), chance(50)); }

    struct Unit {
        KaTransaction* transaction;
        Model before, after;
    };

    std::mt19937 rng;
    Model model;
};

TEST_F(TransactionModelTest, UndoAndRedoOfRandomTransactionsFollowTheModel) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rng.seed(seed);
        model = Model{};
        model.add(-1);  // the fixture's root node
        nodes.resize(1);
        std::vector<int> initial;
        for (int i = 0; i < 6; ++i) {
            const int parent = pick(alive(true));
            make(nodes[parent]->get(), i + 1);
            model.nodes[model.add(parent)].value = i + 1;
        }
        ASSERT_EQ(render(), model.render(nodes.size()));

        std::vector<Unit> units;
        for (int u = 0; u < 6; ++u) {
            Model before = model;
            KaTransaction* t = beginRandom();
            hold(t);
            std::vector<int> created;
            steps(std::uniform_int_distribution<int>(5, 20)(rng), created);
            if (chance(40)) {
                Model nestedBefore = model;
                KaTransaction* nested = beginRandom();
                hold(nested);
                std::vector<int> nestedCreated;
                steps(std::uniform_int_distribution<int>(3, 12)(rng), nestedCreated);
                if (chance(50)) {
                    nested->rollback(nullptr);
                    const size_t made = model.nodes.size();
                    model = nestedBefore;
                    while (model.nodes.size() < made) {
                        model.nodes.emplace_back();
                        model.nodes.back().alive = false;
                    }
                    ASSERT_EQ(render(), model.render(nodes.size())) << "after the rollback";
                    steps(3, created);
                } else {
                    // The committed nested transaction is undone on its own,
                    // after the outer one's changes; the outer one ends now.
                    nested->commit(nullptr);
                    t->commit(nullptr);
                    units.push_back({t, before, nestedBefore});
                    units.push_back({nested, nestedBefore, model});
                    continue;
                }
            }
            t->commit(nullptr);
            units.push_back({t, before, model});
        }
        ASSERT_EQ(db->getCurrentTransaction(), db->getRootTransaction());

        for (int cycle = 0; cycle < 2; ++cycle) {
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            for (size_t k = units.size(); k-- > 0;) {
                KaErrorStatus status;
                units[k].transaction->undo(&status);
                EXPECT_EQ(status.getNumberOfErrors(), 0);
                ASSERT_EQ(render(), units[k].before.render(nodes.size()))
                    << "after undoing transaction " << k;
            }
            for (size_t k = 0; k < units.size(); ++k) {
                KaErrorStatus status;
                units[k].transaction->redo(&status);
                EXPECT_EQ(status.getNumberOfErrors(), 0);
                ASSERT_EQ(render(), units[k].after.render(nodes.size()))
                    << "after redoing transaction " << k;
            }
        }
        held.clear();
        for (size_t i = nodes.size(); i-- > 1;)
            if (!nodes[i]->get()->isDestroyed()) nodes[i]->get()->destroy(internal());
    }
}

}  // namespace
}  // namespace kad
