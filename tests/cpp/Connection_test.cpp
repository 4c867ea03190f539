// Lambda listeners, their scoped connections and blockers, under hostile callbacks.
#include <optional>
#include <vector>

#include "LampModel.hpp"

namespace kad::test {
namespace {

using Connections = LampTest;

TEST_F(Connections, PreAndPostSetCarryTheNewValueUntilTheConnectionDies) {
    Ref l = Ref::create(lamp.get());
    std::vector<std::string> heard;
    {
        // While a pre-set listener runs, the object still holds the old value and the event
        // carries the new one. The lamp starts at its factory 50, so setting 75 is heard as "75
        // over 50".
        Connection pre = l.onPreSet("Level", [&](const PropertyChange& c) {
            heard.push_back(std::string(c.type()) + " " + std::to_string(int(c.value<double>())) +
                            " over " + std::to_string(int(c.object().get<double>("Level"))));
        });
        // By the time of the post-set event the value is stored, so this listener reads 75 back
        // from the object as text rather than from the event.
        Connection post = l.onSet("Level", [&](const PropertyChange& c) {
            heard.push_back(std::string(c.type()) + " " + c.name() + " " +
                            c.object().getText(c.property()));
        });
        EXPECT_TRUE(pre.connected());
        l.set("Level", 75.0);
        l.set("Level", 75.0);  // an equal value is not announced
    }
    l.set("Level", 80.0);  // the connections are gone
    EXPECT_EQ(heard,
              (std::vector<std::string>{"PropertyPreSet 75 over 50", "PropertyPostSet Level 75"}));
}

TEST_F(Connections, ConnectionDestroyedInsideItsOwnCallback) {
    Ref l = Ref::create(lamp.get());
    int calls = 0;
    // The optional is declared before the lambda that captures it by reference, so the callback
    // can end the very connection it is running under.
    std::optional<Connection> c;
    // The string is captured by value and too long for in-place storage, so the closure owns heap
    // memory. Reading its size after the reset shows that the closure lives until the callback
    // returns.
    c.emplace(l.onSet("Level", [&, big = std::string(100, 'x')](const PropertyChange&) {
        ++calls;
        c.reset();  // frees nothing the running callback still uses
        EXPECT_EQ(big.size(), 100u);
    }));
    l.set("Level", 1.0);
    // The first call dropped the connection, so nobody hears this set and the count stays at 1.
    l.set("Level", 2.0);
    EXPECT_EQ(calls, 1);
}

TEST_F(Connections, CallbackDestroyingTheSourceDuringDelivery) {
    Ref l = Ref::create(lamp.get());
    int later = 0;
    // This listener destroys the node before the new value is stored. The set then cannot go on:
    // it throws InvalidHandle and the post-set listener is not reached.
    Connection destroyer =
        l.onPreSet("Level", [&](const PropertyChange& c) { c.object().destroy(); });
    Connection after = l.onSet("Level", [&](const PropertyChange&) { ++later; });
    expectError("TARSEL:class:InvalidHandle", [&] { l.set("Level", 1.0); });
    EXPECT_FALSE(l.alive());
    EXPECT_EQ(later, 0);
    EXPECT_FALSE(destroyer.connected());  // the node took its lists along
}

TEST_F(Connections, BlockerSuspendsDeliveryAndMayOutliveItsConnection) {
    Ref l = Ref::create(lamp.get());
    int calls = 0;
    std::optional<Connection> c;
    c.emplace(l.onSet("Level", [&](const PropertyChange&) { ++calls; }));
    {
        // Blocks on one connection nest. When the inner blocker ends, the outer one still holds
        // delivery back, so the set to 1.0 is not counted.
        Blocker outer(*c);
        {
            Blocker inner(*c);
            EXPECT_TRUE(c->blocked());
        }
        l.set("Level", 1.0);
        EXPECT_EQ(calls, 0);
        c.reset();  // the blocker still holds the listener
        l.set("Level", 2.0);
    }
    EXPECT_EQ(calls, 0);
    std::optional<Blocker> b;
    Connection d = l.onSet("Level", [&](const PropertyChange&) { ++calls; });
    // Locals go in reverse order, so the blocker, declared before the connection d, is destroyed
    // after it and after the node.
    b.emplace(d);
    // Lifting the block by hand resumes delivery while the blocker object still exists, so the set
    // to 3.0 is the one call counted.
    b->unblock();
    l.set("Level", 3.0);
    EXPECT_EQ(calls, 1);
    l.destroy();  // the blocker outlives the source too
}

TEST_F(Connections, StructureAndClassAndDatabaseEvents) {
    Ref parent = Ref::create(lamp.get());
    std::vector<std::string> heard;
    auto say = [&](std::string what) { heard.push_back(std::move(what)); };
    Connection added = parent.onChildAdded(
        [&](const ChildChange& c) { say("added " + c.child().get<std::string>("Name")); });
    Connection removed =
        parent.onChildRemoved([&](const ChildChange& c) { say(std::string(c.type())); });
    Connection created = onInstanceCreated(spot.get(), [&](const NodeEvent& e) {
        say("created " + std::string(e.object().cls()->getName()));
    });
    auto* level = static_cast<KaPropInfo*>(lamp->getProperty("Level", true)->getObject());
    // Registered on Lamp with Lamp's own descriptor, this also hears Level being set on a Spot: 50
    // as the child is made, then 5.
    Connection classSet = onSet(lamp.get(), level, [&](const PropertyChange& c) {
        say("class heard " + std::to_string(int(c.value<double>())));
    });
    Ref child = Ref::create(spot.get());
    // The child gets its name before it is attached, because the listener for added children reads
    // that name.
    child.set("Name", "spot");
    child.node()->addBelow(parent.node());
    Connection dying = child.onBeingDestroyed(
        [&](const NodeEvent& e) { say("dying " + e.object().get<std::string>("Name")); });
    child.set("Level", 5.0);  // inherited: heard by the class that declares it
    // The dying node can still be read by its own listener, which reports the name. The parent
    // hears of the removal after that.
    child.destroy();
    // The factory value is written (and heard) as the instance is made.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"class heard 50", "created Spot", "added spot",
                                        "class heard 5", "dying spot", "ObjectChildRemoved"}));
}

TEST_F(Connections, DatabaseHearsItsInstances) {
    auto* db = new KaDatabase("lamps", nullptr);
    // The class must belong to the database before the instance is made, or the listeners
    // registered on the database would miss its creation.
    lamp->database = db;
    std::vector<std::string> heard;
    {
        Connection created =
            onInstanceCreated(db, [&](const NodeEvent& e) { heard.push_back(e.type()); });
        Connection set = onSet(db, [&](const PropertyChange& c) { heard.push_back(c.name()); });
        Ref l = Ref::create(lamp.get());
        // The dash separates what creation announces from the later set. Mode and Serial have no
        // factory value, so neither is heard before it.
        heard.push_back("-");
        l.set("Mode", std::int32_t{1});
        l.destroy();
    }
    // Factory values are written before the creation is announced.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"Level", "Name", "ClassInstanceCreated", "-", "Mode"}));
    // Both connections and the instance ended with the scope above, before the database gives up
    // this reference.
    KaInterface::releaseReference(db->getInterface());
}

TEST_F(Connections, CallbackMayReturnFalseAndThrow) {
    Ref l = Ref::create(lamp.get());
    // This callback returns a bool where the others return nothing; both forms are accepted. The
    // refusal itself is the exception, thrown as a pointer that expectError takes over and
    // deletes.
    Connection c = l.onPreSet("Name", [](const PropertyChange& c) {
        if (c.value<std::string>() == "bad")
            throw new ErrorIdException("KAD:test:Refused", "refused");
        return true;
    });
    expectError("KAD:test:Refused", [&] { l.set("Name", "bad"); });
    l.set("Name", "good");
    EXPECT_EQ(l.get<std::string>("Name"), "good");
}

}  // namespace
}  // namespace kad::test
