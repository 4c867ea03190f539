// KaEventInfo_test.cpp - event descriptors: names, declaring class, delivery order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaRuntimeEventInfo.hpp"
#include "kad/events/InternalEventInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/instances/KaInterface.hpp"
#include "support/NodeFixtures.hpp"
#include "support/TestClasses.hpp"

namespace kad {
namespace {

// Checks event descriptors in three respects: whether a name is copied or borrowed, which class a
// descriptor reports, and who hears an event in what order. A class hands out an event as a node,
// and eventOf unwraps the descriptor behind it with an unchecked cast, so it must be given an
// event's node. The first test builds its own descriptor and ends it through its node, while the
// others take theirs from a family of a root class and a subclass.
KaEventInfo* eventOf(KaInterface* node) { return static_cast<KaEventInfo*>(node->getObject()); }

TEST(KaEventInfo, NamesAreBorrowedOrCopiedAsAsked) {
    test::ScopedTestMetaClasses meta;
    std::string text = "Declared";
    auto* runtime = new KaRuntimeEventInfo(text.c_str());
    // Overwriting the source tells a copy from a borrowed pointer: the constructor must have taken
    // its own copy for the name to stay "Declared".
    text = "changed";
    EXPECT_STREQ(runtime->getName(), "Declared");
    EXPECT_EQ(runtime->getEventDataDescription(), nullptr);
    runtime->setEventDataDescription("the data");
    EXPECT_STREQ(runtime->getEventDataDescription(), "the data");
    static const char constant[] = "Fixed";
    // With false the descriptor keeps the caller's pointer, so the text has to outlive it; the
    // static array does. EXPECT_EQ and EXPECT_NE on char pointers compare addresses, not text,
    // which is what separates the two modes here.
    runtime->setName(constant, false);
    EXPECT_EQ(runtime->getName(), constant);
    runtime->setName(constant, true);
    EXPECT_NE(runtime->getName(), constant);
    EXPECT_STREQ(runtime->getDisplayName(), "Fixed");
    // The node owns the descriptor: releasing it destroys both.
    KaInterface::releaseReference(runtime->getInterface());
}

TEST(KaEventInfo, DeclaredEventsKnowTheirClassFixedOnesHaveNone) {
    test::TestClassFamily family;
    KaEventInfo* changed = eventOf(family.root->getEvent("Changed"));
    EXPECT_EQ(changed->getClass(), family.root.get());
    EXPECT_TRUE(changed->isReadOnly());
    // Looking up an inherited event through the subclass still gives the class that declared it,
    // not the one asked.
    EXPECT_EQ(eventOf(family.sub->getEvent("Changed"))->getClass(), family.root.get());
    EXPECT_EQ(eventOf(family.sub->getEvent("Moved"))->getClass(), family.sub.get());
    EXPECT_EQ(KaInterface::objectChildAddedEvent()->getClass(), nullptr);
}

TEST(KaEventInfo, SendReachesTheClassBeforeTheInstance) {
    test::TestClassFamily family;
    std::vector<std::string> log;
    test::RecordingListener onRoot(&log, "root:"), onSub(&log, "sub:"),
        onInstance(&log, "instance:");
    KaEventInfo* changed = eventOf(family.root->getEvent("Changed"));
    KaInterface* instance = family.sub->createObject(internalClient(), nullptr);
    family.root->addListener(&onRoot, family.root.get(), changed);
    family.sub->addListener(&onSub, family.sub.get(), changed);
    instance->addListener(&onInstance, instance, changed);
    {
        KaEvent event(instance, changed);
        changed->send(internalClient(), instance, &event);
    }
    // Only the instance's own class hears it, not its ancestors.
    EXPECT_EQ(log, (std::vector<std::string>{"sub:Changed", "instance:Changed"}));
    // The instance was created without a parent, so no tree destroys it; it has to go before the
    // family's classes do at the end of the scope.
    KaInterface::releaseReference(instance);
}

}  // namespace
}  // namespace kad
