// CInterfaceMisuse_test.cpp - C-interface misuse the fuzzer found, kept as cases.
#include <gtest/gtest.h>

#include <memory>

#include "kad/kad.h"
#include "reliability/ReliabilitySupport.hpp"
#include "support/RecordingHost.hpp"
#include "support/TestClasses.hpp"

namespace kad {
namespace {

// A stop node is freed as soon as its ring empties, without the teardown an
// instance gets: a value stored on it would be lost with its table.
TEST(CInterfaceMisuse, AStopNodeTakesNoAttachment) {
    test::RecordingHost host;
    std::unique_ptr<test::TestClass> cls = test::TestClassBuilder("Holder").build();
    KaInterface* parent = kacCreateObject(cls.get(), true);
    KaInterface* child = kacCreateObject(cls.get(), true);
    kaiSetParent(child, parent);
    KaInterface* stop = kaiGetChildren(parent);
    ASSERT_NE(stop, nullptr);
    const int key = kaiGetNextUniqueAttachmentKey();
    int value = 0;
    const long blocks = host.liveBlocks();
    kaiSetAttachment(stop, key, &value);
    EXPECT_EQ(kaiGetAttachment(stop, key), nullptr);
    EXPECT_EQ(host.warningCount("KAD:core:PreconditionFailed"), 1u);
    EXPECT_EQ(host.liveBlocks(), blocks);
    kaiSetParent(child, nullptr);  // the ring empties: the stop node goes
    kaiDestroy(child);
    kaiDestroy(parent);
}

}  // namespace
}  // namespace kad
