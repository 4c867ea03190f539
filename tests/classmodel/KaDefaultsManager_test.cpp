// KaDefaultsManager_test.cpp - user defaults on nodes, applied to new instances below them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaDefaultsManager.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/ClassModelFixtures.hpp"
#include "support/CountingType.hpp"
#include "support/NodeFixtures.hpp"
#include "support/NonNegativeType.hpp"
#include "support/TestClasses.hpp"

namespace kad {
namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addAccessEnvironment();

using test::TestClassBuilder;
using test::thrownId;

KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }
KaDataType* dbl() { return KaTypeRepository::getType("double", false); }

using test::NonNegativeType;

/// A tree grandparent -> parent (plain nodes) and the classes "Axes"
/// ("XLim", "YLim", "Fixed" without the Default flag, "Picky" refusing
/// negative values, "Hostile" whose setter runs `onHostileSet` when given 1) and its
/// subclass "LogAxes". "XLim" has the factory value 1.
class DefaultsTest : public ::testing::Test {
protected:
    DefaultsTest() {
        axes = TestClassBuilder("Axes")
                   .property("XLim", dbl())
                   .property("YLim", dbl())
                   .property("Fixed", dbl())
                   .property("Checked", &nonNegative)
                   .property("Picky", dbl(), {},
                             [](KaInterface* n, KaPropInfo* p, void* v) {
                                 if (v && *static_cast<double*>(v) < 0) {
                                     if (*static_cast<double*>(v) < -100)
                                         throw std::runtime_error("foreign");
                                     throw new InvalidEnumValueException("negative");
                                 }
                                 test::TestPropInfo::storeValue(n, p, v);
                             })
                   .property("Hostile", dbl(), {},
                             [this](KaInterface* n, KaPropInfo* p, void* v) {
                                 test::TestPropInfo::storeValue(n, p, v);
                                 if (onHostileSet && v && *static_cast<double*>(v) == 1)
                                     onHostileSet(n);
                             })
                   .build();
        logAxes = TestClassBuilder("LogAxes").superClass(axes.get()).build();
        prop("Fixed")->setAccess("Default", false);
        double one = 1;
        static_cast<test::TestPropInfo*>(prop("XLim"))->setFactoryValue(dbl()->copy(&one));
        other = TestClassBuilder("Other").property("Width", dbl()).build();
        mid = parent.get();
        mid->addBelow(grandparent);
        parent.release();
    }
    ~DefaultsTest() override {
        onHostileSet = nullptr;
        grandparent->destroyTree();  // the instances go before their classes
    }

    KaPropInfo* prop(const char* name) {
        return static_cast<KaPropInfo*>(axes->getProperty(name, true)->getObject());
    }
    void setDefault(KaInterface* node, KaClass* cls, const char* name, double v) {
        KaDefaultsManager::setDefault(node, cls, prop(name), dbl()->copy(&v));
    }
    /// A new instance of `cls` below `where`, kept by the tree.
    KaInterface* create(KaClass* cls, KaInterface* where) {
        NodeRef made = NodeRef::adopt(cls->createObject(internal(), where));
        return made.get();
    }
    double read(KaInterface* n, const char* name) {
        void* v = n->get(internal(), prop(name));
        double result = v ? *static_cast<double*>(v) : -1;
        n->release(internal(), prop(name), v);
        return result;
    }

    test::ScopedTestMetaClasses meta;
    NonNegativeType nonNegative;  // outlives the classes
    std::unique_ptr<test::TestClass> axes;
    std::unique_ptr<test::TestClass> logAxes;
    std::unique_ptr<test::TestClass> other;
    test::OwnedNode grandparent{"grandparent"};
    test::OwnedNode parent{"parent"};  // handed to the tree
    KaInterface* mid = nullptr;        // the parent
    std::function<void(KaInterface*)> onHostileSet;
};

TEST_F(DefaultsTest, NearestAncestorMostSpecificClassAndLatestEntryWin) {
    setDefault(grandparent, axes.get(), "XLim", 10);
    setDefault(grandparent, axes.get(), "YLim", 20);
    setDefault(mid, axes.get(), "XLim", 30);  // overrides the grandparent's
    setDefault(grandparent, logAxes.get(), "YLim", 40);

    KaInterface* child = create(axes.get(), mid);
    EXPECT_EQ(read(child, "XLim"), 30);
    EXPECT_EQ(read(child, "YLim"), 20);
    KaInterface* log = create(logAxes.get(), mid);
    EXPECT_EQ(read(log, "XLim"), 30);  // a superclass's default reaches the subclass
    EXPECT_EQ(read(log, "YLim"), 40);  // the subclass's own default wins over it

    // Two entries for one property: both apply in order, so the second wins;
    // removing takes out the first only.
    setDefault(mid, axes.get(), "YLim", 50);
    setDefault(mid, axes.get(), "YLim", 60);
    EXPECT_EQ(read(create(axes.get(), mid), "YLim"), 60);
    KaDefaultsManager::removeDefault(mid, axes.get(), prop("YLim"));
    EXPECT_EQ(read(create(axes.get(), mid), "YLim"), 60);
    KaDefaultsManager::removeDefault(mid, axes.get(), prop("YLim"));
    EXPECT_EQ(read(create(axes.get(), mid), "YLim"), 20);  // the grandparent's again

    // Removing the parent's XLim default lets the grandparent's through; with
    // none left the factory value stays.
    KaDefaultsManager::removeDefault(mid, axes.get(), prop("XLim"));
    EXPECT_EQ(read(create(axes.get(), mid), "XLim"), 10);
    KaDefaultsManager::removeDefault(grandparent, axes.get(), prop("XLim"));
    EXPECT_EQ(read(create(axes.get(), mid), "XLim"), 1);
    // Removing what is not there does nothing.
    KaDefaultsManager::removeDefault(mid, axes.get(), prop("XLim"));
}

TEST_F(DefaultsTest, DefaultsApplyOnlyBelowTheirNodeAndOnlyAtCreation) {
    setDefault(mid, axes.get(), "XLim", 5);
    KaInterface* outside = create(axes.get(), grandparent);
    EXPECT_EQ(read(outside, "XLim"), 1);  // a sibling branch keeps the factory value

    // A default set on the instance's own node is for its children, not for it.
    KaInterface* child = create(axes.get(), mid);
    setDefault(child, axes.get(), "YLim", 7);
    EXPECT_EQ(read(child, "YLim"), 0);
    EXPECT_EQ(read(create(axes.get(), child), "YLim"), 7);

    // Moving keeps the values and the defaults a node holds; defaults are not
    // applied again below the new parent.
    child->addBelow(grandparent);
    EXPECT_EQ(read(child, "XLim"), 5);
    EXPECT_EQ(read(create(axes.get(), child), "YLim"), 7);

    // A copy is a new instance below its parent: it takes that parent's
    // defaults for what it does not copy, and carries no defaults of its own.
    prop("XLim")->setAccess("Copy", false);
    NodeRef copy = NodeRef::adopt(child->copy(internal(), mid));
    EXPECT_EQ(read(copy.get(), "XLim"), 5);
    EXPECT_EQ(KaDefaultsManager::of(copy.get()), nullptr);
    EXPECT_EQ(read(create(axes.get(), copy.get()), "YLim"), 0);
}

TEST_F(DefaultsTest, BadDefaultsAreRefusedAndNothingIsStored) {
    double v = 3, negative = -1;
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* id;
        std::vector<std::string> named;  // what the message names
    } cases[] = {
        {"Default flag off",
         [&] { KaDefaultsManager::setDefault(grandparent, axes.get(), prop("Fixed"), &v); },
         "TARSEL:class:DefaultAccess",
         {"Fixed"}},
        {"removing with the flag off",
         [&] { KaDefaultsManager::removeDefault(grandparent, axes.get(), prop("Fixed")); },
         "TARSEL:class:DefaultAccess",
         {"Fixed"}},
        {"property of another class",
         [&] { KaDefaultsManager::setDefault(grandparent, other.get(), prop("XLim"), &v); },
         "TARSEL:class:InvalidProperty",
         {"XLim", "Other"}},
        {"value the type refuses",
         [&] {
             KaDefaultsManager::setDefault(grandparent, axes.get(), prop("Checked"), &negative);
         },
         "TARSEL:class:InvalidEnumValue",
         {"negative"}},
        {"no node",
         [&] { KaDefaultsManager::setDefault(nullptr, axes.get(), prop("XLim"), &v); },
         "TARSEL:class:InvalidHandle",
         {}},
        {"no class",
         [&] { KaDefaultsManager::setDefault(grandparent, nullptr, prop("XLim"), &v); },
         "TARSEL:class:InvalidArgument",
         {"second"}},
        {"no property",
         [&] { KaDefaultsManager::setDefault(grandparent, axes.get(), nullptr, &v); },
         "TARSEL:class:InvalidArgument",
         {"third"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        EXPECT_EQ(thrownId(c.action, &message), c.id);
        for (const std::string& name : c.named)
            EXPECT_NE(message.find(name), std::string::npos) << message;
        EXPECT_EQ(KaDefaultsManager::of(grandparent), nullptr);  // no manager left behind
    }
}

TEST_F(DefaultsTest, RefusedDefaultsAreSkippedAndTheOthersStillApply) {
    // One setter refuses with a KaD error, one with a foreign exception:
    // neither reaches the caller of createObject.
    setDefault(mid, axes.get(), "Picky", -1);
    setDefault(mid, axes.get(), "YLim", 2);
    setDefault(grandparent, axes.get(), "Picky", 4);
    setDefault(mid, logAxes.get(), "Picky", -1000);
    setDefault(mid, logAxes.get(), "XLim", 3);
    KaInterface* child = create(axes.get(), mid);
    EXPECT_EQ(read(child, "Picky"), 4);  // the refused default left the earlier value
    EXPECT_EQ(read(child, "YLim"), 2);
    KaInterface* log = create(logAxes.get(), mid);
    EXPECT_EQ(read(log, "Picky"), 4);
    EXPECT_EQ(read(log, "XLim"), 3);
}

TEST_F(DefaultsTest, SettersThatChangeTheDefaultsOrDestroyNodesDuringTheirApplication) {
    struct Case {
        const char* what;
        std::function<void(KaInterface* holder, KaInterface* instance)> hostile;
        double yLim;      // what the instance holds afterwards; -1: it is destroyed
        double nextYLim;  // what the next instance receives
    } cases[] = {
        {"removes its own and a later default",
         [this](KaInterface* h, KaInterface*) {
             KaDefaultsManager::removeDefault(h, axes.get(), prop("Hostile"));
             KaDefaultsManager::removeDefault(h, axes.get(), prop("YLim"));
         },
         0, 0},
        {"adds a default",
         [this](KaInterface* h, KaInterface*) { setDefault(h, axes.get(), "YLim", 9); }, 8, 9},
        {"destroys the node that holds the defaults",
         [](KaInterface* h, KaInterface*) { h->destroy(internal()); }, -1, -1},
        {"destroys the instance", [](KaInterface*, KaInterface* n) { n->destroy(internal()); }, -1,
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::OwnedNode made{"holder"};
        KaInterface* holder = made.get();
        holder->addBelow(mid);
        made.release();
        setDefault(holder, axes.get(), "Hostile", 1);
        setDefault(holder, axes.get(), "YLim", 8);
        bool fired = false;
        onHostileSet = [&](KaInterface* n) {
            if (fired) return;
            fired = true;
            c.hostile(holder, n);
        };
        NodeRef instance = NodeRef::adopt(axes->createObject(internal(), holder));
        ASSERT_TRUE(fired);
        if (c.yLim < 0) {
            EXPECT_TRUE(instance->isDestroyed());
        } else {
            EXPECT_EQ(read(instance.get(), "YLim"), c.yLim);
        }
        if (c.nextYLim >= 0) {
            EXPECT_EQ(read(create(axes.get(), holder), "YLim"), c.nextYLim);
        }
        onHostileSet = nullptr;
    }
}

}  // namespace
}  // namespace kad
