// The nodes that stand for data types: one per registered type, gone with its registration.
#include <gtest/gtest.h>

#include "kad/instances/KaInterface.hpp"
#include "kad/kad.h"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/NumberTypes.hpp"
#include "types/TypeTesting.hpp"

using namespace kad;
using kad::test::NamedIntType;

// Registers a local type, checks that repeated lookups share one node, then removes and
// re-registers it to get another, using the global interface count to show that each removal frees
// the node.
TEST(TypeInterface, SameNodeUntilTheTypeIsRemovedThenAFreshOne) {
    NamedIntType type("test.typeNode");
    // Taken before registration, so nodes that already exist cancel out of the later comparisons.
    int before = kaGetInterfaceCount();
    KaTypeRepository::addType(&type);
    KaInterface* node = KaTypeRepository::getTypeInterface(&type);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getObject(), &type);
    EXPECT_EQ(node->getDatabase(), nullptr);
    EXPECT_EQ(KaTypeRepository::getTypeInterface(&type), node);
    EXPECT_EQ(kaGetInterfaceCount(), before + 1);

    KaTypeRepository::removeType(&type);
    EXPECT_EQ(kaGetInterfaceCount(), before);
    KaTypeRepository::addType(&type);
    // Not compared with the old pointer, since the allocator may reuse a freed address.
    KaInterface* fresh = KaTypeRepository::getTypeInterface(&type);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getObject(), &type);
    KaTypeRepository::removeType(&type);
    EXPECT_EQ(kaGetInterfaceCount(), before);
}
