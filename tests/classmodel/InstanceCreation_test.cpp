// InstanceCreation_test.cpp - factory values of new instances, heard and unheard alike.
//
// A new instance that nobody listens to takes its factory values without the
// bookkeeping of events; whoever listens (the class, the database, or a
// listener a descriptor adds while the values go in) sees the same writes,
// failures and events as a plain set would give.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/events/KaPropertyEvent.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/kad.h"
#include "support/ClassModelFixtures.hpp"
#include "support/CountingType.hpp"
#include "support/NodeFixtures.hpp"
#include "support/NonNegativeType.hpp"
#include "support/TestClasses.hpp"

namespace kad {
namespace {

using test::CountingType;
using test::RecordingListener;
using test::TestClassBuilder;
using test::TestPropInfo;
using Log = std::vector<std::string>;

KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }

TestPropInfo* propertyOf(KaClass* cls, const char* name) {
    return static_cast<TestPropInfo*>(cls->getProperty(name, true)->getObject());
}

/// Who listens while instances are created.
enum class Listening { kNobody, kClass, kDatabase };

class InstanceCreationTest : public ::testing::TestWithParam<Listening> {
protected:
    InstanceCreationTest() {
        cls = TestClassBuilder("Made")
                  .property("Size", &counted, {},
                            [this](KaInterface* n, KaPropInfo* p, void* v) {
                                writes.push_back("Size");
                                TestPropInfo::storeValue(n, p, v);
                            })
                  .property("Level", &nonNegative, {},
                            [this](KaInterface* n, KaPropInfo* p, void* v) {
                                writes.push_back("Level");
                                TestPropInfo::storeValue(n, p, v);
                            })
                  .build();
        cls->database = db;
        size = propertyOf(cls.get(), "Size");
        level = propertyOf(cls.get(), "Level");
        size->setFactoryValue(counted.make(4));
        switch (GetParam()) {
            case Listening::kNobody:
                break;
            case Listening::kClass:
                for (KaPropInfo* p :
                     {static_cast<KaPropInfo*>(size), static_cast<KaPropInfo*>(level)})
                    cls->addListener(&heard, p, KaPropInfo::propertyPostSetEvent());
                break;
            case Listening::kDatabase:
                db->addListener(&heard, nullptr, KaPropInfo::propertyPostSetEvent());
                break;
        }
    }
    ~InstanceCreationTest() override {
        cls.reset();
        KaInterface::releaseReference(db->getInterface());
        EXPECT_EQ(counted.live(), 0) << "a value leaked or was destroyed twice";
    }

    /// The events a listener of the class or database heard: none while nobody listens.
    Log expectedHeard(Log events) const {
        return GetParam() == Listening::kNobody ? Log{} : events;
    }

    test::ScopedTestMetaClasses meta;
    CountingType counted;
    test::NonNegativeType nonNegative;
    KaDatabase* db = new KaDatabase("made", nullptr);
    Log log;
    Log writes;
    RecordingListener heard{&log};
    std::unique_ptr<test::TestClass> cls;
    TestPropInfo* size = nullptr;
    TestPropInfo* level = nullptr;
};

TEST_P(InstanceCreationTest, FactoryAndZeroValuesAreWrittenInPropertyOrder) {
    KaInterface* made = cls->createObject(internal(), nullptr);
    EXPECT_EQ(writes, (Log{"Size", "Level"}));
    void* v = made->get(internal(), size);
    EXPECT_EQ(CountingType::valueOf(v), 4);
    made->release(internal(), size, v);
    EXPECT_EQ(log, expectedHeard({"PropertyPostSet", "PropertyPostSet"}));
    KaInterface::releaseReference(made);
}

TEST_P(InstanceCreationTest, FailedFactoryValueUndoesTheInstanceWithTheSetsError) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string id;
        Log writes;
    } cases[] = {
        {"value refused by its type",
         [&] { level->setFactoryValue(new double(-1)); },
         "TARSEL:class:InvalidEnumValue",
         {"Size"}},
        {"set refused to every client",
         [&] {
             level->setAccess("PublicSet", false);
             level->setAccess("PrivateSet", false);
         },
         "TARSEL:class:SetDenied",
         {"Size"}},
        {"instance destroyed by an earlier setter",
         [&] {
             cls->addProperty(new TestPropInfo(
                 "Doom", &counted, {},
                 [](KaInterface* n, KaPropInfo*, void*) { n->destroyUnconditional(internal()); }));
             cls->addProperty(new TestPropInfo(
                 "Late", &counted, {},
                 [this](KaInterface*, KaPropInfo*, void*) { writes.push_back("Late"); }));
         },
         "TARSEL:class:InvalidHandle",
         {"Size", "Level"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        writes.clear();
        log.clear();
        const int before = kaGetInterfaceCount();
        EXPECT_EQ(test::thrownId([&] { (void)cls->createObject(internal(), nullptr); }), c.id);
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(cls->getInstanceCount(), 0);
        EXPECT_EQ(kaGetInterfaceCount(), before);
        // Undo the arrangement for the next case.
        level->setFactoryValue(nullptr);
        level->setAccess("PublicSet", true);
        level->setAccess("PrivateSet", true);
    }
}

TEST_P(InstanceCreationTest, EqualValueIsNotWrittenAgain) {
    // The setter would count a write; a native object already holding the
    // factory value is left alone under AbortSet, heard or not.
    auto same = TestClassBuilder("Same")
                    .property(
                        "Size", &counted,
                        [this](KaInterface*, KaPropInfo*) -> void* { return counted.make(4); },
                        [this](KaInterface*, KaPropInfo*, void*) { writes.push_back("Size"); })
                    .build();
    propertyOf(same.get(), "Size")->setFactoryValue(counted.make(4));
    KaInterface* made = same->createObject(internal(), nullptr);
    EXPECT_TRUE(writes.empty());
    KaInterface::releaseReference(made);
}

INSTANTIATE_TEST_SUITE_P(Listeners, InstanceCreationTest,
                         ::testing::Values(Listening::kNobody, Listening::kClass,
                                           Listening::kDatabase),
                         [](const ::testing::TestParamInfo<Listening>& info) {
                             switch (info.param) {
                                 case Listening::kNobody:
                                     return "Nobody";
                                 case Listening::kClass:
                                     return "Class";
                                 case Listening::kDatabase:
                                     break;
                             }
                             return "Database";
                         });

TEST(InstanceCreation, ListenerAddedByADescriptorHearsTheWriteItWasAddedIn) {
    test::ScopedTestMetaClasses meta;
    CountingType counted;
    Log log;
    RecordingListener late(&log);
    KaPropInfo* first = nullptr;
    KaPropInfo* second = nullptr;
    // The AbortSet read of "First" adds a listener to the new instance: that
    // write and every later one are announced.
    auto cls =
        TestClassBuilder("Listened")
            .property("First", &counted,
                      [&](KaInterface* n, KaPropInfo* p) -> void* {
                          if (!n->getListenerManager())
                              for (KaPropInfo* q : {first, second})
                                  for (KaEventInfo* info : {KaPropInfo::propertyPreSetEvent(),
                                                            KaPropInfo::propertyPostSetEvent()})
                                      n->addListener(&late, q, info);
                          return TestPropInfo::storedValue(n, p);
                      })
            .property("Second", &counted)
            .build();
    first = propertyOf(cls.get(), "First");
    second = propertyOf(cls.get(), "Second");
    static_cast<TestPropInfo*>(first)->setFactoryValue(counted.make(1));
    static_cast<TestPropInfo*>(second)->setFactoryValue(counted.make(2));
    KaInterface* made = cls->createObject(internal(), nullptr);
    EXPECT_EQ(log, (Log{"PropertyPreSet", "PropertyPostSet", "PropertyPreSet", "PropertyPostSet"}));
    KaInterface::releaseReference(made);
    cls.reset();
    EXPECT_EQ(counted.live(), 0);
}

TEST(InstanceCreation, SetterThatTakesTheNextPropertyAwayEndsTheCreation) {
    // The setter of "First" removes "Second" from the class while the new
    // instance takes its values: the removed descriptor no longer describes
    // the instance, and the creation fails without touching freed memory.
    test::ScopedTestMetaClasses meta;
    CountingType counted;
    Log writes;
    std::unique_ptr<test::TestClass> cls;
    cls = TestClassBuilder("Shrinking")
              .property("First", &counted, {},
                        [&](KaInterface* n, KaPropInfo* p, void* v) {
                            writes.push_back("First");
                            TestPropInfo::storeValue(n, p, v);
                            if (KaInterface* second = cls->getProperty("Second", true))
                                cls->removeProperty(static_cast<KaPropInfo*>(second->getObject()));
                        })
              .property("Second", &counted, {},
                        [&](KaInterface*, KaPropInfo*, void*) { writes.push_back("Second"); })
              .property("Third", &counted, {},
                        [&](KaInterface*, KaPropInfo*, void*) { writes.push_back("Third"); })
              .build();
    const int before = kaGetInterfaceCount();
    EXPECT_EQ(test::thrownId([&] { (void)cls->createObject(internal(), nullptr); }),
              "TARSEL:class:WrongObjectType");
    EXPECT_EQ(writes, Log{"First"});
    EXPECT_EQ(cls->getInstanceCount(), 0);
    EXPECT_EQ(cls->getProperty("Second", true), nullptr);
    EXPECT_EQ(kaGetInterfaceCount(), before - 1) << "the removed descriptor's node is gone";
    cls.reset();
    EXPECT_EQ(counted.live(), 0);
}

// A listener on the database hears the factory writes of a new instance and
// throws something foreign, destroys the new instance, destroys the
// descriptor the event comes from, or destroys the database it listens on: the creation ends with an error (the listener's own
// exception passes through, as from a set) or an instance, and nothing leaks or outlives its owner.
TEST(InstanceCreation, HostileListenerOfTheFactoryWrites) {
    enum class Act { kThrowForeign, kDestroySender, kDestroyDescriptor, kDestroyReceiver };
    struct Hostile final : KaListener {
        Act act{};
        bool handleEvent(KaEvent* event) override {
            ++heard;
            switch (act) {
                case Act::kThrowForeign:
                    throw std::runtime_error("foreign");
                case Act::kDestroySender:
                    static_cast<KaPropertyEvent*>(event)->getObject()->destroyUnconditional(
                        internal());
                    break;
                case Act::kDestroyDescriptor:
                    event->getSourceInterface()->destroyUnconditional(internal());
                    break;
                case Act::kDestroyReceiver:
                    if (KaInterface* node = db ? db->getInterface() : nullptr) {
                        db = nullptr;
                        node->destroyUnconditional(internal());
                    }
                    break;
            }
            return true;
        }
        KaDatabase* db = nullptr;
        int heard = 0;
    };
    const struct {
        Act act;
        const char* outcome;  // "made", the error id, or the foreign exception's text
    } cases[] = {
        {Act::kThrowForeign, "foreign"},
        {Act::kDestroySender, "TARSEL:class:InvalidHandle"},  // the next write finds it gone
        {Act::kDestroyDescriptor, "made"},  // the descriptor heard leaves; the rest go in
        {Act::kDestroyReceiver, "made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        const int before = kaGetInterfaceCount();
        {
            test::ScopedTestMetaClasses meta;
            CountingType counted;
            auto cls = TestClassBuilder("Harassed")
                           .property("Size", &counted)
                           .property("Level", &counted)
                           .build();
            propertyOf(cls.get(), "Size")->setFactoryValue(counted.make(1));
            propertyOf(cls.get(), "Level")->setFactoryValue(counted.make(2));
            auto* db = new KaDatabase("harassed", nullptr);
            cls->database = db;
            Hostile hostile;
            hostile.act = c.act;
            hostile.db = db;
            ExternalRefHold dbNode(db->getInterface());
            db->addListener(&hostile, nullptr, KaPropInfo::propertyPostSetEvent());
            KaInterface* made = nullptr;
            std::string outcome = "made";
            try {
                made = cls->createObject(internal(), nullptr);
            } catch (Exception* e) {
                auto* withId = dynamic_cast<ErrorIdException*>(e);
                outcome = withId ? withId->getId() : "?";
                delete e;
            } catch (const std::exception& e) {
                outcome = e.what();  // a listener's own exception passes through, as from a set
            }
            EXPECT_EQ(outcome, c.outcome);
            EXPECT_GE(hostile.heard, 1);
            if (made) KaInterface::releaseReference(made);
            // A destroyed database is gone; its node lives while it is held.
            if (!dbNode.get()->isDestroyed())
                db->removeListener(&hostile, nullptr, KaPropInfo::propertyPostSetEvent());
            KaInterface::releaseReference(dbNode.get());  // the creation reference
            EXPECT_EQ(cls->getInstanceCount(), 0);
            dbNode.reset();
            cls.reset();
            EXPECT_EQ(counted.live(), 0);
        }
        EXPECT_EQ(kaGetInterfaceCount(), before);
    }
}

// The destruction of an instance is heard wherever its only listener sits:
// on the class, on an ancestor of the class, or on the database.
TEST(InstanceDestruction, TheOnlyListenerOfTheDestructionHearsIt) {
    enum class Where { kClass, kAncestor, kDatabase };
    for (Where where : {Where::kClass, Where::kAncestor, Where::kDatabase}) {
        test::TestClassFamily family;
        auto* db = new KaDatabase("gone", nullptr);
        ExternalRefHold dbHold(db->getInterface());
        KaInterface::releaseReference(db->getInterface());
        family.sub->database = db;
        Log log;
        RecordingListener listener(&log);
        KaEventInfo* going = KaClass::classInstanceBeingDestroyedEvent();
        switch (where) {
            case Where::kClass:
                family.sub->addListener(&listener, family.sub.get(), going);
                break;
            case Where::kAncestor:
                family.root->addListener(&listener, family.root.get(), going);
                break;
            case Where::kDatabase:
                db->addListener(&listener, nullptr, going);
                break;
        }
        KaInterface* instance = family.sub->createObject(internal(), nullptr);
        EXPECT_TRUE(log.empty());
        instance->destroy(internal());
        EXPECT_EQ(log, Log{"ClassInstanceBeingDestroyed"}) << static_cast<int>(where);
        KaInterface::releaseReference(instance);
        EXPECT_EQ(family.root->getInstanceCount(), 0);
    }
}

}  // namespace
}  // namespace kad
