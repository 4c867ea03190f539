// PropertyAccess_test.cpp - access checks, AbortSet, locks, hostile listeners and event order.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaInstancePropInfo.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/events/KaPropertyEvent.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/CountingType.hpp"
#include "support/TestClasses.hpp"

namespace kad {
namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addAccessEnvironment();

using test::CountingType;
using test::TestClassBuilder;
using test::TestPropInfo;
using test::thrownId;
using Log = std::vector<std::string>;

KaDatabaseClient* internal() {
    return KaDatabaseClient::getInternalClient();
}
KaDatabaseClient* external() {
    return KaDatabaseClient::getExternalClient();
}

/// Runs a callback for every event it hears, logging "<tag><event type>".
class HookListener final : public KaListener {
public:
    HookListener(Log* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
    bool handleEvent(KaEvent* event) override {
        log_->push_back(tag_ + event->getType());
        if (onEvent) onEvent(event);
        return true;
    }
    std::function<void(KaEvent*)> onEvent;

private:
    Log* log_;
    std::string tag_;
};

/// One instance of class "Thing" with the counted property "Size", in a
/// database of its own. The node count and the live values return to where
/// they started when the fixture goes.
class PropertyAccessTest : public ::testing::Test {
protected:
    PropertyAccessTest() {
        cls = TestClassBuilder("Thing")
                  .property("Size", &type, {},
                            [this](KaInterface* n, KaPropInfo* p, void* v) {
                                ++writes;
                                TestPropInfo::storeValue(n, p, v);
                            })
                  .property("Other", &type)
                  .property("Empty", &type,
                            [](KaInterface*, KaPropInfo*) -> void* { return nullptr; })
                  .build();
        size = static_cast<TestPropInfo*>(cls->getProperty("Size", true)->getObject());
        node = cls->createObject(internal(), nullptr);
        node->setDatabase(db);
        writes = 0;
    }
    ~PropertyAccessTest() override {
        KaInterface::releaseReference(node);
        cls.reset();
        KaInterface::releaseReference(dbNode);
        EXPECT_EQ(type.live(), 0) << "a value leaked or was destroyed twice";
    }

    /// Writes `v` through `set`, the value staying the test's.
    void setSize(int v, KaDatabaseClient* client = internal()) {
        std::unique_ptr<void, std::function<void(void*)>> value(
            type.make(v), [this](void* p) { type.destroy(p); });
        node->set(client, size, value.get());
    }
    int readSize() {
        void* v = node->get(internal(), size);
        const int result = CountingType::valueOf(v);
        node->release(internal(), size, v);
        return result;
    }
    void listen(KaListenerManagerHost* host, const KaEventSource* source, HookListener& l) {
        for (KaEventInfo* info :
             {KaPropInfo::propertyPreSetEvent(), KaPropInfo::propertyPostSetEvent(),
              KaPropInfo::propertyPreGetEvent(), KaPropInfo::propertyPostGetEvent()})
            host->addListener(&l, source, info);
    }

    test::ScopedTestMetaClasses meta;
    CountingType type;
    KaDatabase* db = new KaDatabase("access", nullptr);
    KaInterface* dbNode = db->getInterface();
    std::unique_ptr<test::TestClass> cls;
    TestPropInfo* size = nullptr;
    KaInterface* node = nullptr;
    int writes = 0;
    Log log;
};

TEST_F(PropertyAccessTest, AccessFlagsDecideForExternalAndInternalClients) {
    struct Case {
        const char* flag;  // the one flag turned off
        bool externalGet, externalSet, internalGet, internalSet;
    } cases[] = {
        {"None", true, true, true, true},
        {"PublicSet", true, false, true, true},
        {"PublicGet", false, true, true, true},
        {"PrivateSet", true, true, true, true},  // the external flag still opens it to everyone
        {"PrivateGet", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        for (const char* flag : {"PublicSet", "PublicGet", "PrivateSet", "PrivateGet"})
            size->setAccess(flag, std::string(flag) != c.flag);
        EXPECT_EQ(node->isGetAllowed(external(), size), c.externalGet);
        EXPECT_EQ(node->isSetAllowed(external(), size), c.externalSet);
        EXPECT_EQ(node->isGetAllowed(internal(), size), c.internalGet);
        EXPECT_EQ(node->isSetAllowed(internal(), size), c.internalSet);
    }
    // Only internal access: refused to the external client, with the property and class named.
    size->setAccess("PublicSet", false);
    size->setAccess("PublicGet", false);
    size->setAccess("PrivateSet", true);
    size->setAccess("PrivateGet", true);
    std::string message;
    EXPECT_EQ(thrownId([&] { setSize(3, external()); }, &message), "TARSEL:class:SetDenied");
    EXPECT_NE(message.find("Size"), std::string::npos) << message;
    EXPECT_NE(message.find("Thing"), std::string::npos) << message;
    EXPECT_EQ(thrownId([&] { node->get(external(), size); }, &message), "TARSEL:class:GetDenied");
    EXPECT_NE(message.find("Size"), std::string::npos) << message;
    EXPECT_EQ(writes, 0);
    setSize(3, internal());
    EXPECT_EQ(readSize(), 3);

    // Nothing at all: even the internal client is refused, and getE records it.
    size->setAccess("PrivateGet", false);
    KaErrorStatus status;
    EXPECT_EQ(node->getE(internal(), size, &status), nullptr);
    ASSERT_EQ(status.getNumberOfErrors(), 1);
    EXPECT_STREQ(dynamic_cast<ErrorIdException*>(status.getLastError())->getId(),
                 "TARSEL:class:GetDenied");
}

TEST_F(PropertyAccessTest, DeniedInstancePropertyNamesTheInstance) {
    auto* own = new KaInstancePropInfo("Note");
    own->setAccess("PublicSet", false);
    node->addInstanceProperty(own);
    std::string message;
    EXPECT_EQ(thrownId([&] { node->set(external(), own, nullptr); }, &message),
              "TARSEL:class:SetDenied");
    EXPECT_NE(message.find("instance"), std::string::npos) << message;
}

TEST_F(PropertyAccessTest, AbortSetSkipsAnEqualValueEntirely) {
    HookListener l(&log, "");
    listen(node, size, l);
    setSize(5);
    ASSERT_EQ(writes, 1);
    log.clear();
    struct Case {
        bool abortSet;
        int value;
        int writes;
        Log events;
    } cases[] = {
        {true, 5, 0, {}},
        {true, 6, 1, {"PropertyPreSet", "PropertyPostSet"}},
        {false, 6, 1, {"PropertyPreSet", "PropertyPostSet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "AbortSet " << c.abortSet << ", value " << c.value);
        size->setAccess("AbortSet", c.abortSet);
        writes = 0;
        log.clear();
        setSize(c.value);
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(log, c.events);
    }
    // setE with AbortSet behaves the same.
    size->setAccess("AbortSet", true);
    writes = 0;
    log.clear();
    void* same = type.make(6);
    node->setE(internal(), size, same, nullptr);
    type.destroy(same);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(PropertyAccessTest, GetLocksUntilReleaseAndOnlyForAValue) {
    setSize(2);
    writes = 0;
    void* value = node->get(internal(), size);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(node->isLocked());
    EXPECT_EQ(thrownId([&] { setSize(3); }), "TARSEL:class:InterfaceLocked");
    KaErrorStatus status;
    node->setE(internal(), size, value, &status);
    EXPECT_EQ(status.getNumberOfErrors(), 1);
    node->destroy(internal());
    EXPECT_FALSE(node->isDestroyed()) << "a locked node refuses destruction";
    node->release(internal(), size, value);
    EXPECT_FALSE(node->isLocked());
    setSize(3);
    EXPECT_EQ(writes, 1);

    // A getter that returns null locks nothing.
    auto* empty = static_cast<KaPropInfo*>(cls->getProperty("Empty", true)->getObject());
    EXPECT_EQ(node->get(internal(), empty), nullptr);
    EXPECT_FALSE(node->isLocked());
}

TEST_F(PropertyAccessTest, GetSendsPreGetAndReleaseSendsPostGet) {
    HookListener l(&log, "");
    listen(node, size, l);
    setSize(1);
    log.clear();
    void* value = node->get(internal(), size);
    EXPECT_EQ(log, (Log{"PropertyPreGet"}));
    node->release(internal(), size, value);
    EXPECT_EQ(log, (Log{"PropertyPreGet", "PropertyPostGet"}));
    size->setAccess("Listener", false);
    log.clear();
    EXPECT_EQ(readSize(), 1);
    EXPECT_TRUE(log.empty()) << "without listener access a get sends nothing";
}

TEST_F(PropertyAccessTest, EventsReachInstanceThenClassThenDatabase) {
    HookListener onNode(&log, "node:"), onClass(&log, "class:"), onDatabase(&log, "db:");
    node->addListener(&onNode, size, KaPropInfo::propertyPostSetEvent());
    cls->addListener(&onClass, size, KaPropInfo::propertyPostSetEvent());
    db->addListener(&onDatabase, nullptr, KaPropInfo::propertyPostSetEvent());
    KaPropertySetEvent* seen = nullptr;
    onDatabase.onEvent = [&](KaEvent* e) { seen = dynamic_cast<KaPropertySetEvent*>(e); };
    setSize(4);
    EXPECT_EQ(log, (Log{"node:PropertyPostSet", "class:PropertyPostSet", "db:PropertyPostSet"}));
    EXPECT_NE(seen, nullptr) << "a set sends property-set events";
}

TEST_F(PropertyAccessTest, PreSetListenerThatDestroysTheNode) {
    HookListener l(&log, "");
    node->addListener(&l, size, KaPropInfo::propertyPreSetEvent());
    l.onEvent = [&](KaEvent*) { node->destroy(internal()); };
    EXPECT_EQ(thrownId([&] { setSize(9); }), "TARSEL:class:InvalidHandle");
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(node->isDestroyed());
    // The E variants record it; with a null status they stay silent.
    KaErrorStatus status;
    node->setE(internal(), size, nullptr, nullptr);
    node->setE(internal(), size, nullptr, &status);
    EXPECT_EQ(node->getE(internal(), size, &status), nullptr);
    ASSERT_EQ(status.getNumberOfErrors(), 2);
    EXPECT_STREQ(dynamic_cast<ErrorIdException*>(status.getError(0))->getId(),
                 "TARSEL:class:InvalidHandle");
}

TEST_F(PropertyAccessTest, PreGetListenerThatDestroysTheNode) {
    setSize(1);
    HookListener l(&log, "");
    node->addListener(&l, size, KaPropInfo::propertyPreGetEvent());
    l.onEvent = [&](KaEvent*) { node->destroy(internal()); };
    EXPECT_EQ(thrownId([&] { node->get(internal(), size); }), "TARSEL:class:InvalidHandle");
    EXPECT_FALSE(node->isLocked());
}

TEST_F(PropertyAccessTest, PreSetListenerThatRemovesTheDescriptorSkipsTheWrite) {
    // An instance property belongs to no read-only class: a listener may take
    // it away in the middle of a set.
    auto* own = new KaInstancePropInfo("Note");
    node->addInstanceProperty(own);
    ASSERT_FALSE(own->isReadOnly());
    HookListener remover(&log, "");
    node->addListener(&remover, own, KaPropInfo::propertyPreSetEvent());
    node->addListener(&remover, own, KaPropInfo::propertyPostSetEvent());
    remover.onEvent = [&](KaEvent*) { own->getInterface()->destroy(internal()); };
    node->set(internal(), own, nullptr);
    EXPECT_EQ(log, (Log{"PropertyPreSet"})) << "no post-set event after the removal";
    EXPECT_EQ(node->getInstanceProperty("Note"), nullptr);
}

TEST_F(PropertyAccessTest, EVariantsNeverLetListenerExceptionsEscape) {
    HookListener l(&log, "");
    listen(node, size, l);
    l.onEvent = [](KaEvent*) { throw new GenericException("listener failed"); };
    KaErrorStatus status;
    void* v = type.make(7);
    node->setE(internal(), size, v, &status);
    node->setE(internal(), size, v, nullptr);
    type.destroy(v);
    EXPECT_EQ(node->getE(internal(), size, &status), nullptr);
    EXPECT_FALSE(node->isLocked());
    ASSERT_EQ(status.getNumberOfErrors(), 2);
    EXPECT_STREQ(status.getMessage(0), "listener failed");
    EXPECT_EQ(thrownId([&] { setSize(7); }), "?") << "the plain set passes it on";
}

TEST_F(PropertyAccessTest, KeptEventNodeIsDestroyedAfterTheSend) {
    HookListener l(&log, "");
    node->addListener(&l, size, KaPropInfo::propertyPreSetEvent());
    ExternalRefHold kept;
    l.onEvent = [&](KaEvent* e) { kept.reset(e->getEventInterface()); };
    setSize(2);
    ASSERT_NE(kept.get(), nullptr);
    EXPECT_TRUE(kept.get()->isDestroyed());
    EXPECT_EQ(kept.get()->getObject(), nullptr);
}

TEST_F(PropertyAccessTest, InitValuesAppliesFactoryOrZeroValuesByFlag) {
    size->setFactoryValue(type.make(12));
    auto* other = static_cast<TestPropInfo*>(cls->getProperty("Other", true)->getObject());
    KaInterface* fresh = cls->createObject(internal(), nullptr);
    auto read = [&](KaPropInfo* p) {
        void* v = fresh->get(internal(), p);
        const int result = CountingType::valueOf(v);
        fresh->release(internal(), p, v);
        return result;
    };
    EXPECT_EQ(read(size), 12);
    EXPECT_EQ(read(other), 0) << "no factory value: the type's zero value";

    // A reset applies only properties with the Reset flag.
    void* v = type.make(30);
    fresh->set(internal(), size, v);
    fresh->set(internal(), other, v);
    type.destroy(v);
    other->setAccess("Reset", false);
    fresh->initValues(true, false);
    EXPECT_EQ(read(size), 12);
    EXPECT_EQ(read(other), 30);
    KaInterface::releaseReference(fresh);
}

}  // namespace
}  // namespace kad
