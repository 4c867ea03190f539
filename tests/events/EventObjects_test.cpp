// EventObjects_test.cpp - event objects, their nodes and data classes, and host-made events.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/EventDataClasses.hpp"
#include "kad/events/KaClassEvent.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/events/KaPropertyEvent.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/CountingType.hpp"
#include "support/RecordingHost.hpp"
#include "support/TestClasses.hpp"

namespace kad {
namespace {

// The initialiser does its work during static initialisation, before the tests run. The pointer is
// not read afterwards, hence the attribute.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addAccessEnvironment();

using test::TestClassBuilder;

KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }

/// The value of the event-data property `name` of `eventNode`.
void* readField(KaInterface* eventNode, const char* name) {
    KaInterface* propNode = eventNode->getDatabaseClass()->getProperty(name, true);
    EXPECT_NE(propNode, nullptr) << name;
    // A failed EXPECT does not leave the function, so this return keeps a missing property from
    // being dereferenced below.
    if (!propNode) return nullptr;
    auto* prop = static_cast<KaPropInfo*>(propNode->getObject());
    void* value = eventNode->get(internal(), prop);
    // Each get is paired with a release. The pointer is used after that, which holds for these
    // fields as long as the event behind the node lives.
    eventNode->release(internal(), prop, value);
    return value;  // the fields hand out values they keep
}

// Provides a class with one property and one declared event, an instance of it, and the descriptor
// of the property, from which the tests build events by hand.
class EventObjectsTest : public ::testing::Test {
protected:
    // The class is built in the body because it needs the meta-classes and the property type,
    // which are members and exist by then.
    EventObjectsTest() {
        cls = TestClassBuilder("Gadget").property("Size", &type).event("Changed").build();
        node = cls->createObject(internal(), nullptr);
        size = static_cast<KaPropInfo*>(cls->getProperty("Size", true)->getObject());
    }
    ~EventObjectsTest() override {
        // The instance gives up its reference before its class is deleted.
        KaInterface::releaseReference(node);
        cls.reset();
    }

    // Members are destroyed in reverse order, so the meta-classes and the property type, declared
    // first, outlast the class that uses them.
    test::ScopedTestMetaClasses meta;
    test::CountingType type;
    std::unique_ptr<test::TestClass> cls;
    KaInterface* node = nullptr;
    KaPropInfo* size = nullptr;
};

TEST_F(EventObjectsTest, EventNodeIsMadeOnceAndDiesWithTheEvent) {
    ExternalRefHold kept;
    {
        KaEvent event(node, KaInterface::objectBeingDestroyedEvent());
        // The node is asked for twice and must be the same one, which also carries the event as
        // its object.
        KaInterface* first = event.getEventInterface();
        EXPECT_EQ(event.getEventInterface(), first);
        EXPECT_EQ(first->getDatabaseClass(), getEventDataClass(EventDataKind::kEventData));
        EXPECT_EQ(first->getObject(), &event);
        EXPECT_STREQ(static_cast<const char*>(readField(first, "Type")), "ObjectBeingDestroyed");
        EXPECT_EQ(readField(first, "Source"), node);
        // The hold keeps the node's memory readable after the event is gone, so the test can see
        // that it is marked destroyed and no longer points at the event.
        kept.reset(first);
    }
    EXPECT_TRUE(kept.get()->isDestroyed());
    EXPECT_EQ(kept.get()->getObject(), nullptr);
}

TEST_F(EventObjectsTest, EventNodeDiesWithTheEventWhateverItsListenersThrow) {
    // A listener on the kept node's destruction throws a foreign exception
    // while the event goes: dropped with a warning, the node cut off from the
    // event it outlives.
    struct Thrower final : KaListener {
        // A std::runtime_error is not a KaD exception pointer, so this exercises the path for
        // exceptions of foreign types.
        bool handleEvent(KaEvent*) override { throw std::runtime_error("not now"); }
    } thrower;
    // The recording host has to be in place before the event ends, since the warning is raised
    // during its destruction.
    test::RecordingHost host;
    ExternalRefHold kept;
    {
        KaEvent event(node, KaInterface::objectBeingDestroyedEvent());
        kept.reset(event.getEventInterface());
        // The listener waits on the event node's own destruction, so it runs when the event leaves
        // this scope. It is declared before the hold and therefore outlives the node.
        kept.get()->addListener(&thrower, kept.get(), KaInterface::objectBeingDestroyedEvent());
    }
    EXPECT_EQ(kept.get()->getObject(), nullptr);
    EXPECT_EQ(kept.get()->getDatabaseClass(), nullptr);
    EXPECT_EQ(host.warningCount("KAD:core:FailureDropped"), 1u);
}

TEST_F(EventObjectsTest, PropertyEventIsAboutTheDescriptorAndTheInstance) {
    KaPropertyEvent plain(size, node, KaPropInfo::propertyPreGetEvent());
    // The source of a property event is the descriptor's node, while getObject gives the instance
    // whose property is concerned.
    EXPECT_EQ(plain.getSourceInterface(), size->getInterface());
    EXPECT_EQ(plain.getProperty(), size);
    EXPECT_EQ(plain.getObject(), node);
    EXPECT_FALSE(plain.isIndexed());
    // An index of -1 marks an event about the property as a whole.
    EXPECT_EQ(plain.getIndex(), -1);
    KaPropertyEvent indexed(size, node, KaPropInfo::propertyPreGetEvent(), 4);
    EXPECT_TRUE(indexed.isIndexed());
    EXPECT_EQ(indexed.getIndex(), 4);

    // The value belongs to the test: the event hands back this same pointer as NewValue, and the
    // test destroys it at the end.
    void* value = type.make(8);
    KaPropertySetEvent set(size, node, KaPropInfo::propertyPreSetEvent(), value);
    KaInterface* data = set.getEventInterface();
    EXPECT_EQ(data->getDatabaseClass(), getEventDataClass(EventDataKind::kPropertySetEventData));
    EXPECT_EQ(readField(data, "AffectedObject"), node);
    EXPECT_EQ(readField(data, "NewValue"), value);
    auto* newValue = static_cast<KaPropInfo*>(
        data->getDatabaseClass()->getProperty("NewValue", true)->getObject());
    // The data type of NewValue depends on the node it is asked for. For this one it is the type
    // of Size, so the same field can describe values of other properties.
    EXPECT_EQ(newValue->getDataType(data), &type) << "the type of the property the event is about";
    type.destroy(value);
}

TEST_F(EventObjectsTest, EventDataFieldsCannotBeWritten) {
    KaEvent event(node, KaInterface::objectBeingDestroyedEvent());
    KaInterface* data = event.getEventInterface();
    auto* typeProp =
        static_cast<KaPropInfo*>(data->getDatabaseClass()->getProperty("Type", true)->getObject());
    // Even the internal client is refused, so the fields are read-only for everyone who goes
    // through set.
    EXPECT_EQ(test::thrownId([&] { data->set(internal(), typeProp, nullptr); }),
              "TARSEL:class:SetDenied");
}

TEST_F(EventObjectsTest, ClassEventHoldsItsInstance) {
    KaClassEvent event(cls.get(), node, KaClass::classInstanceCreatedEvent());
    // Here the source is the class's node, and the instance is found in the Instance field.
    EXPECT_EQ(event.getSourceInterface(), cls->getInterface());
    EXPECT_EQ(readField(event.getEventInterface(), "Instance"), node);
}

TEST_F(EventObjectsTest, InternalEventsAreFoundByExactName) {
    EXPECT_EQ(KaInterface::getInternalEvent("ObjectChildAdded"),
              KaInterface::objectChildAddedEvent());
    EXPECT_EQ(KaInterface::getInternalEvent("ObjectParentChanged"),
              KaInterface::objectParentChangedEvent());
    // A prefix is not enough here, unlike in property lookup: "ObjectChild" begins the name
    // "ObjectChildAdded" and still finds nothing. "Changed" is declared by the test class, so it
    // is no internal event either.
    EXPECT_EQ(KaInterface::getInternalEvent("ObjectChild"), nullptr);
    EXPECT_EQ(KaInterface::getInternalEvent("Changed"), nullptr);
}

TEST_F(EventObjectsTest, HostMadeEventBelongsToItsNode) {
    KaClass* eventData = getEventDataClass(EventDataKind::kEventData);
    struct Case {
        KaInterface* source;
        const char* name;
        const char* error;
    } cases[] = {
        {nullptr, "Changed", "TARSEL:class:InvalidHandle"},
        {node, "NoSuchEvent", "TARSEL:class:InvalidEventName"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // The creation arguments are the source node and then the event name. They travel as
        // untyped pointers, which is why the name loses its const.
        void* args[] = {c.source, const_cast<char*>(c.name)};
        EXPECT_EQ(test::thrownId([&] {
                      (void)eventData->createObject(internal(), nullptr, args, 2, nullptr);
                  }),
                  c.error);
    }
    // "Changed" is the event the fixture declares on the node's class, so this pair is accepted.
    void* args[] = {node, const_cast<char*>("Changed")};
    KaInterface* made = eventData->createObject(internal(), nullptr, args, 2, nullptr);
    ASSERT_NE(made, nullptr);
    auto* event = static_cast<KaEvent*>(made->getObject());
    // Ownership runs the other way from the stack events above: here the node owns the event, so
    // the pointer must not be used once the node is destroyed.
    EXPECT_TRUE(event->isOwnedByNode());
    EXPECT_STREQ(event->getType(), "Changed");
    EXPECT_EQ(readField(made, "Source"), node);
    made->destroy(internal());  // deletes the event
    // Destroying the node ends the object, but the creation reference still has to be given back.
    KaInterface::releaseReference(made);

    // The other five classes make nothing.
    EXPECT_EQ(getEventDataClass(EventDataKind::kChildEventData)
                  ->createObject(internal(), nullptr, args, 2, nullptr),
              nullptr);
}

TEST_F(EventObjectsTest, SendOnADestroyedNodeFailsOrRecords) {
    KaInterface* doomed = cls->createObject(internal(), nullptr);
    // The hold must come before the creation reference is released; it then keeps the memory valid
    // through destroy and the calls that follow.
    ExternalRefHold hold(doomed);
    KaInterface::releaseReference(doomed);
    doomed->destroy(internal());
    KaEvent event(doomed, KaInterface::objectBeingDestroyedEvent());
    // The two forms report the same condition differently: send throws, while sendE writes the
    // error to the status it is given.
    EXPECT_EQ(test::thrownId([&] {
                  doomed->send(internal(), KaInterface::objectBeingDestroyedEvent(), &event);
              }),
              "TARSEL:class:InvalidHandle");
    KaErrorStatus status;
    doomed->sendE(internal(), KaInterface::objectBeingDestroyedEvent(), &event, &status);
    // Without a status there is nowhere to record the error, and the call must still return
    // without throwing. The count of 1 therefore comes from the call before.
    doomed->sendE(internal(), KaInterface::objectBeingDestroyedEvent(), &event, nullptr);
    EXPECT_EQ(status.getNumberOfErrors(), 1);
}

}  // namespace
}  // namespace kad
