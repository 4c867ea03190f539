// Range-for over children, subtrees and ancestors, also while the loop destroys nodes.
#include <vector>

#include "LampModel.hpp"

namespace kad::test {
namespace {

// figure { left { ticks, grid }, right }, and a root beside it.
class Ranges : public LampTest {
protected:
    // An empty parent, the default, makes a root. The name serves as the label by which the tests
    // tell nodes apart.
    Ref make(const char* name, const Object& parent = {}) {
        Ref n = Ref::create(lamp.get(), parent);
        n.set("Name", name);
        return n;
    }
    static std::string nameOf(const Object& o) { return o.get<std::string>("Name"); }

    // Members are initialised in declaration order, so each parent exists before its children and
    // siblings are added from left to right. These handles are released before the base fixture
    // deletes the classes.
    Ref figure = make("figure");
    Ref left = make("left", figure);
    Ref ticks = make("ticks", left);
    Ref grid = make("grid", left);
    Ref right = make("right", figure);
    Ref beside = make("beside");
};

TEST_F(Ranges, WalksInTreeOrderWithinTheSubtree) {
    std::vector<std::string> seen;
    for (auto [node, depth] : figure.subtree())
        seen.push_back(std::to_string(depth) + nameOf(node));
    EXPECT_EQ(seen, (std::vector<std::string>{"0figure", "1left", "2ticks", "2grid", "1right"}));

    seen.clear();
    // Depth counts from the node the walk starts at, so left is 1 below figure but 0 here.
    for (auto [node, depth] : left.subtree()) seen.push_back(std::to_string(depth) + nameOf(node));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"0left", "1ticks", "1grid"}));  // not right, not beyond

    seen.clear();
    for (Object child : figure.children()) seen.push_back(nameOf(child));
    // Ancestors come nearest first and leave out the starting node: grid yields left, then figure.
    for (Object up : grid.ancestors()) seen.push_back(nameOf(up));
    EXPECT_EQ(seen, (std::vector<std::string>{"left", "right", "left", "figure"}));
    for (Object none : beside.children()) ADD_FAILURE() << nameOf(none);
}

TEST_F(Ranges, LoopMayDestroyTheElementJustReturned) {
    std::vector<std::string> seen;
    // Destroying left inside the loop must not keep the walk from reaching right.
    for (Object child : figure.children()) {
        seen.push_back(nameOf(child));
        child.destroy();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"left", "right"}));
    EXPECT_EQ(figure.children().begin(), std::default_sentinel);
}

TEST_F(Ranges, SubtreeWalkSkipsWhatTheLoopDestroys) {
    struct Case {
        const char* destroyed;  // the node destroyed when the walk reaches it
        std::vector<std::string> seen;
    } cases[] = {
        {"left", {"figure", "left", "right"}},  // its subtree goes with it
        {"ticks", {"figure", "left", "ticks", "grid", "right"}},
        {"grid", {"figure", "left", "ticks", "grid", "right"}},
        {"right", {"figure", "left", "ticks", "grid", "right"}},
        {"figure", {"figure"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destroyed);
        // Each case builds its own tree, since the walk destroys part of it.
        Ref root = make("figure");
        Ref l = make("left", root), t = make("ticks", l), g = make("grid", l),
            r = make("right", root);
        std::vector<std::string> seen;
        for (auto [node, depth] : root.subtree()) {
            seen.push_back(nameOf(node));
            // Destroying left removes ticks and grid before they are reached, so the walk goes on
            // at right. Destroying the leaf ticks moves it on to grid, and destroying figure ends
            // it.
            if (seen.back() == c.destroyed) node.destroy();
        }
        EXPECT_EQ(seen, c.seen);
        // In the "figure" case the loop has already destroyed the root.
        if (root.alive()) root.destroy();
    }
}

TEST_F(Ranges, LoopMayDestroyTheWholeTree) {
    int steps = 0;
    for (auto [node, depth] : figure.subtree()) {
        ++steps;
        // The first node at depth 1 is left, the second step. The whole tree goes there, so the
        // walk ends with two steps counted.
        if (depth == 1) figure.destroy();
    }
    EXPECT_EQ(steps, 2);
    // The node ticks went with the tree, but its Ref still refers to the memory, so asking for
    // ancestors is allowed and gives an empty range.
    for (Object up : ticks.ancestors())
        ADD_FAILURE() << "a destroyed node has no ancestors: " << up.node();
}

}  // namespace
}  // namespace kad::test
