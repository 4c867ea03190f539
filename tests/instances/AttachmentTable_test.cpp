// Attachment tables of many nodes at once: each node finds its own values
// while other nodes' tables come and go in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kad/kad.h"
#include "support/NodeFixtures.hpp"

namespace kad {
namespace {

using test::newNode;

TEST(AttachmentTables, EveryNodeKeepsItsOwnValuesWhileOthersGo) {
    const int before = kaGetInterfaceCount();
    const int key = KaInterface::nextUniqueAttachmentKey();
    std::mt19937 rng(7);
    struct Item {
        KaInterface* node;
        bool attached;
    };
    std::vector<Item> items;
    for (int i = 0; i < 3000; ++i) {
        Item item{newNode(), rng() % 3 != 0};
        if (item.attached) {
            item.node->setAttachment(key, item.node);
            item.node->setAttachment("name", &items);
        }
        items.push_back(item);
    }
    const auto check = [&] {
        for (const Item& item : items) {
            ASSERT_EQ(item.node->getAttachment(key), item.attached ? item.node : nullptr);
            ASSERT_EQ(item.node->getAttachment("name"), item.attached ? &items : nullptr);
        }
    };
    check();
    std::shuffle(items.begin(), items.end(), rng);
    while (!items.empty()) {
        // Release a batch (their tables leave the side table), attach to a
        // few that had none, and look everything up again.
        for (int i = 0; i < 200 && !items.empty(); ++i) {
            KaInterface::releaseReference(items.back().node);
            items.pop_back();
        }
        for (std::size_t i = 0; i < items.size(); i += 17)
            if (!items[i].attached) {
                items[i].node->setAttachment(key, items[i].node);
                items[i].node->setAttachment("name", &items);
                items[i].attached = true;
            }
        check();
    }
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

}  // namespace
}  // namespace kad
