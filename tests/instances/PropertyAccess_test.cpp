// PropertyAccess_test.cpp - access checks, AbortSet, locks, hostile listeners and event order.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaInstancePropInfo.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/classmodel/KaRuntimeClass.hpp"
#include "kad/classmodel/KaRuntimePropInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/events/KaPropertyEvent.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaIndexedPropInfo.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/kad.h"
#include "support/AccessEnvironment.hpp"
#include "support/CountingType.hpp"
#include "support/NodeFixtures.hpp"
#include "support/RecordingHost.hpp"
#include "support/TestClasses.hpp"
#include "testing/AllocationFailure.hpp"

namespace kad {
namespace {

// Checks property reads and writes made through a node: which client is let in, which listeners
// hear of it and in what order, when the node stays locked, and how failures come back. Most tests
// share a fixture holding one instance, its class and a database; listeners append to a common log
// that is compared as a whole, and a counter in the setter shows whether a write got through.
// Plain calls are judged by the id of the error they throw, the E variants by what they record in
// a status. Many listeners destroy nodes, remove descriptors or throw in the middle of an access.
// Values made by a test must be given back, since the fixture ends by demanding that none is live.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addAccessEnvironment();

using test::CountingType;
using test::TestClassBuilder;
using test::TestPropInfo;
using test::thrownId;
using Log = std::vector<std::string>;

// The internal client is admitted by either the public or the private access flag; the external
// one below needs the public flag.
KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }
KaDatabaseClient* external() { return KaDatabaseClient::getExternalClient(); }

using test::RecordingListener;

/// An indexed instance property: elements are counted values kept here.
class Elements final : public KaIndexedPropInfo {
public:
    /// `writes` counts the element writes; it outlives the descriptor.
    Elements(const char* name, CountingType* type, int* writes) : writes_(writes), type_(type) {
        setName(name, true);
    }
    const char* getDisplayName() override { return getName(); }
    void* getFactoryDefault() override { return nullptr; }
    void applyFactoryDefault(KaInterface*) override {}
    KaDataType* getDataType(KaInterface*) override { return type_; }
    KaDataType* getIndexedDataType() override { return type_; }
    // The plain, non-indexed pair is inert: it yields null and stores nothing, so the write
    // counter moves only through the indexed calls.
    void* getValue(KaDatabaseClient*, KaInterface*) override { return nullptr; }
    void setValue(KaDatabaseClient*, KaInterface*, void*) override {}
    // Makes a new value for each read, which releaseValueI must destroy. The map lookup inserts a
    // missing index as 0, so reading an element that was never written gives 0.
    void* getValueI(KaDatabaseClient*, KaInterface*, int index) override {
        return type_->make(elements[index]);
    }
    void* getValueIE(KaDatabaseClient* c, KaInterface* n, int index, KaErrorStatus*) override {
        return getValueI(c, n, index);
    }
    // Keeps just the number taken out of the value, so the caller still owns the value it passed
    // and has to destroy it.
    void setValueI(KaDatabaseClient*, KaInterface*, void* value, int index) override {
        elements[index] = CountingType::valueOf(value);
        ++*writes_;
    }
    void setValueIE(KaDatabaseClient* c, KaInterface* n, void* value, int index,
                    KaErrorStatus*) override {
        setValueI(c, n, value, index);
    }
    // The other half of getValueI: a read without this call would leave a value live and fail the
    // fixture's final check.
    void releaseValueI(KaDatabaseClient*, KaInterface*, void* value, int) override {
        type_->destroy(value);
    }

    // Public so that a test can look at a stored number directly, without a get that would send
    // events and lock the node.
    std::map<int, int> elements;

private:
    // The count lives outside the descriptor because
    // IndexedAccessHoldsTheDescriptorLikeThePlainOne has a listener remove the descriptor and then
    // still checks how many writes happened.
    int* writes_;
    CountingType* type_;
};

/// One instance of class "Thing" with the counted property "Size", in a
/// database of its own. The node count and the live values return to where
/// they started when the fixture goes.
class PropertyAccessTest : public ::testing::Test {
protected:
    // The order matters: the class comes first because both the descriptor and the instance are
    // taken from it, and the counter is cleared last because creating an instance runs setters for
    // the initial values.
    PropertyAccessTest() {
        cls = TestClassBuilder("Thing")
                  .property("Size", &type, {},
                            [this](KaInterface* n, KaPropInfo* p, void* v) {
                                // Counts first and then stores as usual, so a test can see both
                                // that the setter ran and what value it left.
                                ++writes;
                                TestPropInfo::storeValue(n, p, v);
                            })
                  .property("Other", &type)
                  .property("Empty", &type,
                            [](KaInterface*, KaPropInfo*) -> void* { return nullptr; })
                  .build();
        size = static_cast<TestPropInfo*>(cls->getProperty("Size", true)->getObject());
        node = cls->createObject(internal(), nullptr);
        // Puts the instance into the database, which makes the database one of the hosts that hear
        // about its properties.
        node->setDatabase(db);
        writes = 0;
    }
    // The instance goes before its class, and the class before the database. The class is reset by
    // hand because members are destroyed after this body has run, which would be too late for the
    // live count: values held by the instance or the class must be gone when it is taken.
    ~PropertyAccessTest() override {
        KaInterface::releaseReference(node);
        cls.reset();
        KaInterface::releaseReference(dbNode);
        EXPECT_EQ(type.live(), 0) << "a value leaked or was destroyed twice";
    }

    /// Writes `v` through `set`, the value staying the test's.
    void setSize(int v, KaDatabaseClient* client = internal()) {
        // The smart pointer destroys the value also when the set throws, which many tests expect
        // it to do. Without it a refused set would leave a live value behind and fail the
        // fixture's last check.
        std::unique_ptr<void, std::function<void(void*)>> value(
            type.make(v), [this](void* p) { type.destroy(p); });
        node->set(client, size, value.get());
    }
    // A get leaves the node locked until the matching release, so the two are paired here and a
    // call leaves the node as it found it.
    int readSize() {
        void* v = node->get(internal(), size);
        // The number is read before the release, since the value may not be touched once it has
        // been given back.
        const int result = CountingType::valueOf(v);
        node->release(internal(), size, v);
        return result;
    }
    // Subscribes to both halves of a set and of a get, so the log shows how far an access came: a
    // pre event without its post event means that it was cut short or not yet released.
    void listen(KaListenerManagerHost* host, const KaEventSource* source, RecordingListener& l) {
        for (KaEventInfo* info :
             {KaPropInfo::propertyPreSetEvent(), KaPropInfo::propertyPostSetEvent(),
              KaPropInfo::propertyPreGetEvent(), KaPropInfo::propertyPostGetEvent()})
            host->addListener(&l, source, info);
    }

    // Members are built in this order and destroyed in reverse, so the metaclasses and the value
    // type are there before the class that uses them and are still there after it.
    test::ScopedTestMetaClasses meta;
    CountingType type;
    KaDatabase* db = new KaDatabase("access", nullptr);
    // The database is not deleted directly. This node's reference stands for it and is given back
    // in the destructor.
    KaInterface* dbNode = db->getInterface();
    std::unique_ptr<test::TestClass> cls;
    // Belongs to the class, so it is valid until the class is reset.
    TestPropInfo* size = nullptr;
    KaInterface* node = nullptr;
    // Setter calls on "Size" since the last reset. Tests with an indexed descriptor pass the
    // address of this same counter, so that it covers both kinds of write.
    int writes = 0;
    Log log;
};

// Turns off one flag at a time. With PublicSet off the external client loses its set while the
// internal one still gets in through PrivateSet; with PrivateSet off nobody loses anything,
// because PublicSet is enough for both.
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
        // Sets all four flags in each pass, so nothing carries over from the case before. "None"
        // matches no flag name and therefore leaves all four on.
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
    // Both refusals came before the setter was reached. The counter is read before the internal
    // set below, which does write.
    EXPECT_EQ(writes, 0);
    setSize(3, internal());
    EXPECT_EQ(readSize(), 3);

    // Nothing at all: even the internal client is refused, and getE records it.
    size->setAccess("PrivateGet", false);
    KaErrorStatus status;
    // PublicGet is still off from above, so with PrivateGet gone too there is no flag left that
    // admits a get. The E variant answers null and puts the error in the status instead of
    // throwing.
    EXPECT_EQ(node->getE(internal(), size, &status), nullptr);
    ASSERT_EQ(status.getNumberOfErrors(), 1);
    EXPECT_STREQ(dynamic_cast<ErrorIdException*>(status.getLastError())->getId(),
                 "TARSEL:class:GetDenied");
}

TEST_F(PropertyAccessTest, DeniedInstancePropertyNamesTheInstance) {
    // This descriptor belongs to the one node and not to its class, so the refusal has to name the
    // instance where the test above expects the class name.
    auto* own = new KaInstancePropInfo("Note");
    own->setAccess("PublicSet", false);
    node->addInstanceProperty(own);
    std::string message;
    // The null value plays no part, because access is refused before the value is used.
    EXPECT_EQ(thrownId([&] { node->set(external(), own, nullptr); }, &message),
              "TARSEL:class:SetDenied");
    EXPECT_NE(message.find("instance"), std::string::npos) << message;
}

TEST_F(PropertyAccessTest, AbortSetSkipsAnEqualValueEntirely) {
    RecordingListener l(&log, "");
    listen(node, size, l);
    setSize(5);
    ASSERT_EQ(writes, 1);
    log.clear();
    // The rows build on each other, starting from a stored 5. Writing 5 with the flag on does
    // nothing; writing 6 changes the value and sends both events; writing 6 again with the flag
    // off goes through although the value is equal.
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
    // The table has left 6 stored. This is a separate object with the same number, so skipping the
    // write shows that values are compared by content and not by address.
    void* same = type.make(6);
    node->setE(internal(), size, same, nullptr);
    type.destroy(same);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(PropertyAccessTest, GetLocksUntilReleaseAndOnlyForAValue) {
    setSize(2);
    writes = 0;
    // Held on purpose without a release, so that the following calls meet a locked node.
    void* value = node->get(internal(), size);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(node->isLocked());
    EXPECT_EQ(thrownId([&] { setSize(3); }), "TARSEL:class:InterfaceLocked");
    KaErrorStatus status;
    // Same refusal as the plain set above, but recorded. Passing the held value itself is no way
    // round the lock.
    node->setE(internal(), size, value, &status);
    EXPECT_EQ(status.getNumberOfErrors(), 1);
    // A destroy on a locked node neither throws nor takes effect; the node has to survive for the
    // release below.
    node->destroy(internal());
    EXPECT_FALSE(node->isDestroyed()) << "a locked node refuses destruction";
    node->release(internal(), size, value);
    EXPECT_FALSE(node->isLocked());
    setSize(3);
    // One write in total: the two attempts on the locked node did not reach the setter.
    EXPECT_EQ(writes, 1);

    // A getter that returns null locks nothing.
    auto* empty = static_cast<KaPropInfo*>(cls->getProperty("Empty", true)->getObject());
    // Since null takes no lock, a caller that gets null has nothing to release.
    EXPECT_EQ(node->get(internal(), empty), nullptr);
    EXPECT_FALSE(node->isLocked());
}

TEST_F(PropertyAccessTest, GetSendsPreGetAndReleaseSendsPostGet) {
    RecordingListener l(&log, "");
    listen(node, size, l);
    setSize(1);
    log.clear();
    void* value = node->get(internal(), size);
    EXPECT_EQ(log, (Log{"PropertyPreGet"}));
    node->release(internal(), size, value);
    EXPECT_EQ(log, (Log{"PropertyPreGet", "PropertyPostGet"}));
    // The listener stays registered; clearing the flag on the property alone is enough to silence
    // its events.
    size->setAccess("Listener", false);
    log.clear();
    EXPECT_EQ(readSize(), 1);
    EXPECT_TRUE(log.empty()) << "without listener access a get sends nothing";
}

// A get asks each host for the lists of its own event: listeners of other
// events, and managers emptied by removals, send nothing, while one
// registered for the event, also during the get, is heard.
TEST_F(PropertyAccessTest, GetEventsReachOnlyTheirListenersOnEveryHost) {
    KaEventInfo* preGet = KaPropInfo::propertyPreGetEvent();
    KaEventInfo* postGet = KaPropInfo::propertyPostGetEvent();
    KaEventInfo* postSet = KaPropInfo::propertyPostSetEvent();
    // Pairs a host with the source its listeners are registered under. The node and the class use
    // the descriptor, the database uses null.
    struct Host {
        KaListenerManagerHost* host;
        const KaEventSource* source;
    };
    RecordingListener other(&log, "other:");
    // Managers on all three hosts, for another event; the node's with a table.
    node->addListener(&other, size, postSet);
    auto* otherProp = static_cast<KaPropInfo*>(cls->getProperty("Other", true)->getObject());
    // Same event as the one tested below but for another property, so the node does have pre-get
    // listeners and must still tell the sources apart.
    node->addListener(&other, otherProp, preGet);
    cls->addListener(&other, size, postSet);
    db->addListener(&other, nullptr, postSet);
    // Each pass removes the listeners it added, so the next host starts with nobody listening for
    // gets of "Size".
    for (Host h : {Host{node, size}, Host{cls.get(), size}, Host{db, nullptr}}) {
        SCOPED_TRACE(h.source ? (h.host == node ? "node" : "class") : "database");
        EXPECT_EQ(readSize(), 0);
        EXPECT_TRUE(log.empty()) << "nobody listens for gets of this property";

        RecordingListener late(&log, "late:");
        RecordingListener l(&log, "");
        // Runs inside the get, after the pre-get event has started and before readSize releases.
        // The new listener is heard only if the lists are looked up again at the release and not
        // remembered from the get.
        l.onEvent = [&](KaEvent*) {
            h.host->addListener(&late, h.source, postGet);
            return true;
        };
        h.host->addListener(&l, h.source, preGet);
        EXPECT_EQ(readSize(), 0);
        EXPECT_EQ(log, (Log{"PropertyPreGet", "late:PropertyPostGet"}))
            << "a post-get listener added by the pre-get one hears the release";
        // Both listeners are locals of this pass, so they have to come off before it ends; this
        // also leaves behind the emptied managers that the last check needs.
        h.host->removeListener(&l, h.source, preGet);
        h.host->removeListener(&late, h.source, postGet);
        log.clear();
    }
    EXPECT_EQ(readSize(), 0);
    EXPECT_TRUE(log.empty()) << "managers emptied by removals send nothing";
}

TEST_F(PropertyAccessTest, EventsReachInstanceThenClassThenDatabase) {
    RecordingListener onNode(&log, "node:"), onClass(&log, "class:"), onDatabase(&log, "db:");
    node->addListener(&onNode, size, KaPropInfo::propertyPostSetEvent());
    cls->addListener(&onClass, size, KaPropInfo::propertyPostSetEvent());
    db->addListener(&onDatabase, nullptr, KaPropInfo::propertyPostSetEvent());
    KaPropertySetEvent* seen = nullptr;
    // The pointer is kept just to learn whether the cast worked. The event is over by the time it
    // is checked, so it is compared with null and not followed.
    onDatabase.onEvent = [&](KaEvent* e) {
        seen = dynamic_cast<KaPropertySetEvent*>(e);
        return true;
    };
    setSize(4);
    EXPECT_EQ(log, (Log{"node:PropertyPostSet", "class:PropertyPostSet", "db:PropertyPostSet"}));
    EXPECT_NE(seen, nullptr) << "a set sends property-set events";
}

TEST_F(PropertyAccessTest, PreSetListenerThatDestroysTheNode) {
    RecordingListener l(&log, "");
    node->addListener(&l, size, KaPropInfo::propertyPreSetEvent());
    // The destroy happens while the set is under way. The fixture's own reference keeps the node's
    // memory, and the set must notice the change after the listeners return and before it calls
    // the setter.
    l.onEvent = [&](KaEvent*) {
        node->destroy(internal());
        return true;
    };
    EXPECT_EQ(thrownId([&] { setSize(9); }), "TARSEL:class:InvalidHandle");
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(node->isDestroyed());
    // The E variants record it; with a null status they stay silent.
    KaErrorStatus status;
    // Three calls but two errors: the one with a null status has nowhere to record its failure and
    // must not throw either.
    node->setE(internal(), size, nullptr, nullptr);
    node->setE(internal(), size, nullptr, &status);
    EXPECT_EQ(node->getE(internal(), size, &status), nullptr);
    ASSERT_EQ(status.getNumberOfErrors(), 2);
    EXPECT_STREQ(dynamic_cast<ErrorIdException*>(status.getError(0))->getId(),
                 "TARSEL:class:InvalidHandle");
}

TEST_F(PropertyAccessTest, PreGetListenerThatDestroysTheNode) {
    setSize(1);
    RecordingListener l(&log, "");
    node->addListener(&l, size, KaPropInfo::propertyPreGetEvent());
    l.onEvent = [&](KaEvent*) {
        node->destroy(internal());
        return true;
    };
    // The pre-get event goes out before the node is locked. Were it the other way round, the
    // listener's destroy would be refused, as it is for a locked node in
    // GetLocksUntilReleaseAndOnlyForAValue.
    EXPECT_EQ(thrownId([&] { node->get(internal(), size); }), "TARSEL:class:InvalidHandle");
    EXPECT_FALSE(node->isLocked());
}

TEST_F(PropertyAccessTest, PreSetListenerThatRemovesTheDescriptorSkipsTheWrite) {
    // An instance property belongs to no read-only class: a listener may take
    // it away in the middle of a set.
    auto* own = new KaInstancePropInfo("Note");
    node->addInstanceProperty(own);
    // The premise of the test: were the descriptor read-only, the listener could not take it away.
    ASSERT_FALSE(own->isReadOnly());
    RecordingListener remover(&log, "");
    node->addListener(&remover, own, KaPropInfo::propertyPreSetEvent());
    node->addListener(&remover, own, KaPropInfo::propertyPostSetEvent());
    remover.onEvent = [&](KaEvent*) {
        // Destroying its node removes the descriptor, so `own` must not be followed after the set;
        // the final check looks the property up by name instead.
        own->getInterface()->destroy(internal());
        return true;
    };
    // No error is expected here. Losing the descriptor quietly ends the set, whereas losing the
    // node itself makes it throw.
    node->set(internal(), own, nullptr);
    EXPECT_EQ(log, (Log{"PropertyPreSet"})) << "no post-set event after the removal";
    EXPECT_EQ(node->getInstanceProperty("Note"), nullptr);
}

TEST_F(PropertyAccessTest, EVariantsNeverLetListenerExceptionsEscape) {
    RecordingListener l(&log, "");
    listen(node, size, l);
    // Thrown as a pointer to a heap object, so a handler has to catch the pointer type. The std
    // exceptions further down are thrown by value and need another handler.
    l.onEvent = [](KaEvent*) -> bool { throw new GenericException("listener failed"); };
    KaErrorStatus status;
    void* v = type.make(7);
    node->setE(internal(), size, v, &status);
    node->setE(internal(), size, v, nullptr);
    type.destroy(v);
    EXPECT_EQ(node->getE(internal(), size, &status), nullptr);
    EXPECT_FALSE(node->isLocked());
    // One error from the setE with a status and one from getE. The setE with a null status
    // swallows its exception.
    ASSERT_EQ(status.getNumberOfErrors(), 2);
    EXPECT_STREQ(status.getMessage(0), "listener failed");
    EXPECT_EQ(thrownId([&] { setSize(7); }), "?") << "the plain set passes it on";
}

TEST_F(PropertyAccessTest, KeptEventNodeIsDestroyedAfterTheSend) {
    RecordingListener l(&log, "");
    node->addListener(&l, size, KaPropInfo::propertyPreSetEvent());
    // Holds a reference to the event's node beyond the send.
    ExternalRefHold kept;
    l.onEvent = [&](KaEvent* e) {
        kept.reset(e->getEventInterface());
        return true;
    };
    setSize(2);
    ASSERT_NE(kept.get(), nullptr);
    // The reference keeps the node's memory but not its life: once the delivery is over the node
    // is destroyed and no longer leads to the event object.
    EXPECT_TRUE(kept.get()->isDestroyed());
    EXPECT_EQ(kept.get()->getObject(), nullptr);
}

/// The value of the event-data property `name` of a kept event node.
void* readEventField(KaInterface* eventNode, const char* name) {
    // The property is looked up by name in the class of the event's node, so this works while that
    // node is still alive, that is, from within a listener.
    auto* prop = static_cast<KaPropInfo*>(
        eventNode->getDatabaseClass()->getProperty(name, true)->getObject());
    void* value = eventNode->get(internal(), prop);
    // Released at once so that the event node does not stay locked. The returned pointer is
    // therefore good for comparing, not for following.
    eventNode->release(internal(), prop, value);
    return value;
}

TEST_F(PropertyAccessTest, PreAndPostSetEventsAreFreshToEveryListener) {
    // The two events of one write may share an object: a listener must not
    // tell, whatever it does to the first one.
    RecordingListener l(&log, "");
    listen(node, size, l);
    void* other = type.make(99);
    ExternalRefHold preNode;
    std::vector<void*> values;
    std::vector<KaDatabaseClient*> clients;
    l.onEvent = [&](KaEvent* e) -> bool {
        auto* set = dynamic_cast<KaPropertySetEvent*>(e);
        // Needed because `listen` also subscribes to the two get events, which the readSize at the
        // end sets off.
        if (!set) return true;
        // Noted before any tampering, so each entry shows the event as it reached the listener.
        values.push_back(set->getNewValue());
        clients.push_back(set->getClient());
        if (e->getType() == std::string("PropertyPreSet")) {
            // Changes the first event in ways the second must not show. The write must not pick up
            // the 99 either, which the readSize at the end confirms.
            set->setNewValue(other);
            set->setClient(nullptr);
            // Keeps the node of the first pre-set event only; the post-set events of both writes
            // are compared with it.
            if (!preNode.get()) preNode.reset(e->getEventInterface());
        } else {
            EXPECT_TRUE(preNode.get()->isDestroyed()) << "the pre-set node went with its delivery";
            EXPECT_NE(e->getEventInterface(), preNode.get());
            // The last entry was pushed a moment ago by this very event, so the one before it is
            // from the pre-set event of the same write. In the second write there are four entries
            // and index 2 is compared.
            EXPECT_EQ(readEventField(e->getEventInterface(), "NewValue"),
                      values[values.size() - 2]);
        }
        return true;
    };
    setSize(4);
    setSize(5, external());
    ASSERT_EQ(log, (Log{"PropertyPreSet", "PropertyPostSet", "PropertyPreSet", "PropertyPostSet"}));
    EXPECT_EQ(values[0], values[1]) << "the post-set event carries the written value";
    EXPECT_EQ(values[2], values[3]);
    // The null client set in the pre-set event must not show up in the post-set event, and the
    // second write must carry its own client, not that of the first.
    EXPECT_EQ(clients,
              (std::vector<KaDatabaseClient*>{internal(), internal(), external(), external()}));
    EXPECT_EQ(readSize(), 5);
    type.destroy(other);
}

TEST_F(PropertyAccessTest, KeptEventNodeOfADeadInstanceNeverReachesFreedMemory) {
    // A pre-set listener keeps the event's node, destroys the instance and
    // drops the last reference to it; later listeners of the same send
    // still read the event, and the kept node is read after the instance
    // is gone.
    KaInterface* victim = cls->createObject(internal(), nullptr);
    RecordingListener first(&log, "node:"), later(&log, "class:");
    victim->addListener(&first, size, KaPropInfo::propertyPreSetEvent());
    cls->addListener(&later, size, KaPropInfo::propertyPreSetEvent());
    ExternalRefHold kept;
    // After this returns the test holds no reference to the instance, yet the set on it is still
    // running. The send has to keep the instance in memory until its last listener is done.
    first.onEvent = [&](KaEvent* e) -> bool {
        kept.reset(e->getEventInterface());
        victim->destroy(internal());
        KaInterface::releaseReference(victim);
        return true;
    };
    later.onEvent = [&](KaEvent* e) -> bool {
        auto* event = static_cast<KaPropertyEvent*>(e);
        EXPECT_EQ(event->getObject(), victim);
        // Follows the pointer on purpose: the instance is destroyed by now but must still be there
        // to answer.
        EXPECT_TRUE(event->getObject()->isDestroyed());
        EXPECT_EQ(event->getProperty(), size);
        EXPECT_EQ(readEventField(kept.get(), "AffectedObject"), victim);
        return true;
    };
    void* v = type.make(3);
    // Both listeners run to the end first; the set reports the destroyed instance after that.
    EXPECT_EQ(thrownId([&] { victim->set(internal(), size, v); }), "TARSEL:class:InvalidHandle");
    type.destroy(v);
    EXPECT_EQ(log, (Log{"node:PropertyPreSet", "class:PropertyPreSet"}));
    ASSERT_NE(kept.get(), nullptr);
    EXPECT_TRUE(kept.get()->isDestroyed());
    EXPECT_EQ(kept.get()->getObject(), nullptr) << "cut off from the event and the instance";
    EXPECT_EQ(kept.get()->getDatabaseClass(), nullptr);
    // The class outlives this test body while the listener does not, so it has to be taken off.
    cls->removeListener(&later, size, KaPropInfo::propertyPreSetEvent());
}

TEST(PropertyEventsTest, DescriptorTakenAwayOnceItsClassIsNoLongerReadOnly) {
    // A run-time class is read-only only while it has instances. A pre-set
    // listener destroys the only one, then removes the descriptor: a later
    // listener of the same send still reads a live event.
    test::ScopedTestMetaClasses meta;
    CountingType type;
    auto* cls = new KaRuntimeClass("Loose");
    auto* prop = new KaRuntimePropInfo("Value", 0);
    prop->setDataType(&type);
    cls->addProperty(prop);
    KaInterface* node = cls->createObject(internal(), nullptr);
    ASSERT_TRUE(prop->isReadOnly());
    // Fetched in advance, because the listener destroys the descriptor through this node and the
    // later listener compares against it.
    KaInterface* descriptorNode = prop->getInterface();
    Log log;
    RecordingListener first(&log, "node:"), later(&log, "class:");
    node->addListener(&first, prop, KaPropInfo::propertyPreSetEvent());
    cls->addListener(&later, prop, KaPropInfo::propertyPreSetEvent());
    first.onEvent = [&](KaEvent*) -> bool {
        // The order is the point: as long as the instance lives the descriptor is read-only, so
        // the instance must go before the descriptor can be removed.
        node->destroy(internal());
        EXPECT_FALSE(prop->isReadOnly());
        descriptorNode->destroy(internal());
        return true;
    };
    // Keeps the removed descriptor's node in memory after the send, until the listener has been
    // taken off.
    ExternalRefHold source;
    later.onEvent = [&](KaEvent* e) -> bool {
        EXPECT_EQ(e->getSourceInterface(), descriptorNode);
        EXPECT_TRUE(e->getSourceInterface()->isDestroyed());
        EXPECT_EQ(static_cast<KaPropertyEvent*>(e)->getObject(), node);
        source.reset(e->getSourceInterface());
        return true;
    };
    void* v = type.make(3);
    EXPECT_EQ(thrownId([&] { node->set(internal(), prop, v); }), "TARSEL:class:InvalidHandle");
    type.destroy(v);
    EXPECT_EQ(log, (Log{"node:PropertyPreSet", "class:PropertyPreSet"}));
    cls->removeListener(&later, prop, KaPropInfo::propertyPreSetEvent());
    source.reset();
    // The instance's reference goes before its class is deleted, and the live count is taken after
    // both, as in the fixture's destructor.
    KaInterface::releaseReference(node);
    delete cls;
    EXPECT_EQ(type.live(), 0);
}

TEST_F(PropertyAccessTest, InitValuesAppliesFactoryOrZeroValuesByFlag) {
    // The property takes over this value: the test does not destroy it, and the fixture still
    // expects no live values at the end.
    size->setFactoryValue(type.make(12));
    auto* other = static_cast<TestPropInfo*>(cls->getProperty("Other", true)->getObject());
    // Created after the factory value was set, because initial values are applied at creation; the
    // fixture's node was made too early to have it.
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
    // Both properties hold 30 at this point. "Size" returns to its factory value 12, while
    // "Other", now without the flag, keeps 30 instead of going back to 0.
    fresh->initValues(true, false);
    EXPECT_EQ(read(size), 12);
    EXPECT_EQ(read(other), 30);
    KaInterface::releaseReference(fresh);
}

TEST_F(PropertyAccessTest, MissingAndForeignDescriptorsAreRefusedBeforeAnythingRuns) {
    // The stranger's property has the same name and type as the fixture's, so the refusal has to
    // go by the descriptor itself and not by its name.
    auto other = TestClassBuilder("Stranger").property("Size", &type).build();
    auto* foreign = static_cast<KaPropInfo*>(other->getProperty("Size", true)->getObject());
    RecordingListener l(&log, "");
    // Listening on the node and on the database means that an event sent before the refusal would
    // show up in the log.
    listen(node, nullptr, l);
    db->addListener(&l, nullptr, KaPropInfo::propertyPreSetEvent());
    void* v = type.make(3);
    // An indexed descriptor of another instance.
    KaInterface* stranger = other->createObject(internal(), nullptr);
    // Shares the fixture's counter, so a write that slipped through by the indexed route would be
    // noticed as well.
    auto* cells = new Elements("Cells", &type, &writes);
    stranger->addInstanceProperty(cells);
    struct Case {
        KaPropInfo* prop;
        KaIndexedPropInfo* indexed;
        const char* id;
    } cases[] = {{nullptr, nullptr, "TARSEL:class:InvalidArgument"},
                 {foreign, cells, "TARSEL:class:WrongObjectType"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        KaIndexedPropInfo* indexed = c.indexed;
        std::string message;
        EXPECT_EQ(thrownId([&] { node->set(internal(), c.prop, v); }, &message), c.id);
        // A null descriptor has no class whose name could appear in the message.
        if (c.prop) {
            EXPECT_NE(message.find("Stranger"), std::string::npos) << message;
        }
        EXPECT_EQ(thrownId([&] { (void)node->get(internal(), c.prop); }), c.id);
        EXPECT_EQ(thrownId([&] { node->setI(internal(), indexed, v, 0); }), c.id);
        EXPECT_EQ(thrownId([&] { (void)node->getI(internal(), indexed, 0); }), c.id);
        // Takes the errors of the four E calls below, one each, in the order they are made.
        KaErrorStatus status;
        node->setE(internal(), c.prop, v, &status);
        node->setIE(internal(), indexed, v, 0, &status);
        EXPECT_EQ(node->getE(internal(), c.prop, &status), nullptr);
        EXPECT_EQ(node->getIE(internal(), indexed, 0, &status), nullptr);
        ASSERT_EQ(status.getNumberOfErrors(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_STREQ(dynamic_cast<ErrorIdException*>(status.getError(i))->getId(), c.id);
        // A release does not throw and has no status to fill, so a bad descriptor is reported as a
        // warning to the host. A new recorder per case makes the expected count 2: one release and
        // one indexed release.
        test::RecordingHost host;
        node->release(internal(), c.prop, v);
        node->releaseI(internal(), indexed, v, 0);
        EXPECT_EQ(host.warningCount("KAD:core:PreconditionFailed"), 2u);
    }
    type.destroy(v);
    KaInterface::releaseReference(stranger);
    EXPECT_TRUE(log.empty()) << "no listener heard anything";
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(node->isLocked());
    // The node's own instance properties and its class's are accepted.
    auto* own = new KaInstancePropInfo("Note");
    node->addInstanceProperty(own);
    node->set(internal(), own, nullptr);
    setSize(4);
    EXPECT_EQ(readSize(), 4);
}

TEST_F(PropertyAccessTest, EOperationsRecordForeignExceptionsWithTheirText) {
    auto* elements = new Elements("Cells", &type, &writes);
    node->addInstanceProperty(elements);
    // Events go out only for a property with listener access, so this descriptor needs the flag
    // for the indexed cases to reach the listener.
    elements->setAccess("Listener", true);
    RecordingListener l(&log, "");
    // Names the event that throws in the current case. The others pass, so a post-set failure can
    // be reached without the pre-set event stopping it first. It must be set before the first
    // access, as the listener follows it.
    KaEventInfo* thrower = nullptr;
    l.onEvent = [&](KaEvent* e) {
        if (e->getType() == std::string(thrower->getDisplayName()))
            throw std::runtime_error("foreign failure");
        return true;
    };
    listen(node, size, l);
    listen(node, elements, l);
    void* v = type.make(8);
    struct Case {
        KaEventInfo* event;
        const char* name;
        std::function<void(KaErrorStatus*)> run;
    } cases[] = {
        {KaPropInfo::propertyPreSetEvent(), "setE pre",
         [&](KaErrorStatus* s) { node->setE(internal(), size, v, s); }},
        {KaPropInfo::propertyPostSetEvent(), "setE post",
         [&](KaErrorStatus* s) { node->setE(internal(), size, v, s); }},
        {KaPropInfo::propertyPreGetEvent(), "getE pre",
         [&](KaErrorStatus* s) { EXPECT_EQ(node->getE(internal(), size, s), nullptr); }},
        {KaPropInfo::propertyPreSetEvent(), "setIE pre",
         [&](KaErrorStatus* s) { node->setIE(internal(), elements, v, 1, s); }},
        {KaPropInfo::propertyPostSetEvent(), "setIE post",
         [&](KaErrorStatus* s) { node->setIE(internal(), elements, v, 1, s); }},
        {KaPropInfo::propertyPreGetEvent(), "getIE pre",
         [&](KaErrorStatus* s) { EXPECT_EQ(node->getIE(internal(), elements, 1, s), nullptr); }},
    };
    // Every case runs twice, first with a status and then with null. One recorded error is
    // expected, and the null run must keep quiet.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        thrower = c.event;
        KaErrorStatus status;
        EXPECT_NO_THROW(c.run(&status));
        EXPECT_NO_THROW(c.run(nullptr));
        ASSERT_EQ(status.getNumberOfErrors(), 1);
        EXPECT_STREQ(status.getLastMessage(), "foreign failure");
        EXPECT_FALSE(node->isLocked());
    }
    type.destroy(v);
    // The "setIE pre" case throws before the element is written; "setIE post" writes 8 and throws
    // afterwards, and the write is not undone.
    EXPECT_EQ(elements->elements[1], 8) << "the pre-set failure of one case, the write of the next";

    // copyE and sendE too: a copy's creation listener and an event listener.
    RecordingListener onSend(&log, "");
    onSend.onEvent = [](KaEvent*) -> bool { throw std::runtime_error("listener said no"); };
    node->addListener(&onSend, node, KaInterface::objectBeingDestroyedEvent());
    // Built by hand and sent directly, so the listener hears it although nothing is being
    // destroyed.
    KaEvent event(node, KaInterface::objectBeingDestroyedEvent());
    KaErrorStatus status;
    EXPECT_NO_THROW(
        node->sendE(internal(), KaInterface::objectBeingDestroyedEvent(), &event, &status));
    EXPECT_NO_THROW(
        node->sendE(internal(), KaInterface::objectBeingDestroyedEvent(), &event, nullptr));
    ASSERT_EQ(status.getNumberOfErrors(), 1);
    EXPECT_STREQ(status.getLastMessage(), "listener said no");
    // Taken off before the fixture lets the node go, since the listener is a local and throws for
    // each event it hears.
    node->removeListener(&onSend, node, KaInterface::objectBeingDestroyedEvent());

    RecordingListener onCreate(&log, "");
    onCreate.onEvent = [](KaEvent*) -> bool { throw std::runtime_error("no copies"); };
    // Copying creates an instance, which the class announces to its listeners. The throw therefore
    // comes when the copy already exists and has to be cleaned up.
    cls->addListener(&onCreate, cls.get(), KaClass::classInstanceCreatedEvent());
    // Taken just before the copy, so a node left over from it would raise the count.
    const int nodes = kaGetInterfaceCount();
    EXPECT_EQ(node->copyE(internal(), nullptr, &status), nullptr);
    // The status still holds the error of the sendE above, so the last message is checked and not
    // the first.
    EXPECT_STREQ(status.getLastMessage(), "no copies");
    EXPECT_EQ(kaGetInterfaceCount(), nodes) << "nothing half-made is left";
    cls->removeListener(&onCreate, cls.get(), KaClass::classInstanceCreatedEvent());
}

TEST_F(PropertyAccessTest, DescriptorAndMethodEOperationsRecordForeignExceptions) {
    bool armed = false;  // the new instance's initial values go through
    // Takes any arguments, so one function can serve as getter, setter and method body, whose
    // parameters differ.
    const auto fail = [&armed](auto...) -> void* {
        if (armed) throw std::runtime_error("storage failed");
        return nullptr;
    };
    auto failing = TestClassBuilder("Failing")
                       .property("Broken", &type, fail, fail)
                       .method("run", KaMethodInfo::kPublic, fail)
                       .build();
    auto* broken = static_cast<KaPropInfo*>(failing->getProperty("Broken", true)->getObject());
    auto* run = static_cast<KaMethodInfo*>(failing->getMethod("run")->getObject());
    KaInterface* victim = failing->createObject(internal(), nullptr);
    // Switched on after the instance exists, since its creation already runs the getter or setter.
    armed = true;
    KaErrorStatus status;
    int nOut = 0;
    // Four calls made directly on the descriptors, without the node's own access checks; each adds
    // one error to the shared status.
    EXPECT_EQ(broken->getValueE(internal(), victim, &status), nullptr);
    broken->setValueE(internal(), victim, nullptr, &status);
    broken->applyFactoryDefault(victim, &status);
    run->invokeMethodE(nullptr, &nOut, nullptr, 0, nullptr, &status);
    ASSERT_EQ(status.getNumberOfErrors(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(status.getMessage(i), "storage failed");
    KaInterface::releaseReference(victim);
}

TEST_F(PropertyAccessTest, IndexedAccessHoldsTheDescriptorLikeThePlainOne) {
    // An instance property belongs to no read-only class: a pre-set or
    // pre-get listener may remove it in the middle of the access.
    auto* elements = new Elements("Cells", &type, &writes);
    node->addInstanceProperty(elements);
    elements->setAccess("Listener", true);
    RecordingListener remover(&log, "");
    listen(node, elements, remover);
    remover.onEvent = [&](KaEvent* e) {
        // By the time a post-set event could arrive the descriptor would be gone, so it must not
        // be touched then; such an event would just appear in the log.
        if (e->getType() != std::string("PropertyPostSet"))
            elements->getInterface()->destroy(internal());
        return true;
    };
    void* v = type.make(5);
    // As with the plain set, a descriptor that disappears on the way ends the call without an
    // error.
    node->setI(internal(), elements, v, 2);
    type.destroy(v);
    EXPECT_EQ(writes, 0) << "no write through a removed descriptor";
    EXPECT_EQ(log, (Log{"PropertyPreSet"})) << "and no post-set event";
    EXPECT_EQ(node->getInstanceProperty("Cells"), nullptr);
}

TEST_F(PropertyAccessTest, EOperationsThatFailWithoutMemoryStillShowAnError) {
    // With no memory left the status cannot make its list: the failure must
    // show all the same.
    RecordingListener l(&log, "");
    listen(node, size, l);
    l.onEvent = [](KaEvent*) -> bool { throw new GenericException("refused"); };
    // Setting and getting fail through the listener on the node; copying needs this one, because
    // it fails at the announcement of the new instance.
    cls->addListener(&l, cls.get(), KaClass::classInstanceCreatedEvent());
    // Made before the shortage begins, as are the closures in the table, so that the allocations
    // that fail belong to the call under test.
    void* v = type.make(6);
    const int nodes = kaGetInterfaceCount();
    struct Case {
        const char* name;
        std::function<void(KaErrorStatus*)> run;
    } cases[] = {
        {"setE", [&](KaErrorStatus* s) { node->setE(internal(), size, v, s); }},
        {"getE", [&](KaErrorStatus* s) { EXPECT_EQ(node->getE(internal(), size, s), nullptr); }},
        {"copyE",
         [&](KaErrorStatus* s) { EXPECT_EQ(node->copyE(internal(), nullptr, s), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaErrorStatus status;
        {
            // The inner block ends the shortage before the checks run, which may need memory
            // themselves, while the status lives on outside it.
            AllocationFailureScope fail(AllocationFailureScope::Kind::AllAfter, 0);
            c.run(&status);
        }
        EXPECT_TRUE(kaErrorStatusIsError(&status));
        // The status reports the lack of memory and not the listener's "refused", and has to do so
        // without allocating anything for it.
        EXPECT_STREQ(kaErrorStatusGetLastMessage(&status), "Out of memory");
    }
    type.destroy(v);
    // Also covers the failed copy: even without memory it must leave no node behind.
    EXPECT_EQ(kaGetInterfaceCount(), nodes);
    cls->removeListener(&l, cls.get(), KaClass::classInstanceCreatedEvent());
}

}  // namespace
}  // namespace kad
