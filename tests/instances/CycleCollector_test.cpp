// The cycle collector: nodes that only refer to each other through handle properties.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kad/classmodel/KaClass.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/host/ClassObjectSystem.hpp"
#include "kad/instances/CycleCheckInhibitor.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/KaInterfaceCycleInfo.hpp"
#include "kad/instances/WeakKaInterfaceRef.hpp"
#include "kad/kad.h"
#include "kad/types/HandleTypes.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/NodeFixtures.hpp"
#include "support/TestClasses.hpp"
#include "testing/StandInCollector.hpp"

namespace kad {
namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addAccessEnvironment();

using test::TestClassBuilder;

KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }

/// Class "Linked" with the handle property "Other" and the handle vector "Many".
class CycleTest : public ::testing::Test {
protected:
    CycleTest() {
        cls = TestClassBuilder("Linked")
                  .property("Other", KaInterfaceType::getType())
                  .property("Many", KaInterfaceVectorType::getType())
                  .build();
        other = static_cast<KaPropInfo*>(cls->getProperty("Other", true)->getObject());
        many = static_cast<KaPropInfo*>(cls->getProperty("Many", true)->getObject());
        before = kaGetInterfaceCount();
    }
    KaInterface* make() { return cls->createObject(internal(), nullptr); }
    void link(KaInterface* from, KaInterface* to) { from->set(internal(), other, to); }
    static int collect(std::vector<KaInterface*> roots) {
        std::vector<vesh::RefManager*> managers;
        for (KaInterface* n : roots) managers.push_back(n->getRefManager());
        return vesh::StandInCollector::collect(managers.data(), static_cast<int>(managers.size()));
    }

    test::ScopedTestMetaClasses meta;
    std::unique_ptr<test::TestClass> cls;
    KaPropInfo* other = nullptr;
    KaPropInfo* many = nullptr;
    int before = 0;  // nodes before the test's instances
};

TEST_F(CycleTest, CollectorFreesATwoNodeCycleHeldOnlyThroughHandles) {
    KaInterface* a = make();
    KaInterface* b = make();
    link(a, b);
    link(b, a);
    WeakKaInterfaceRef watchA(a), watchB(b);
    KaInterface::releaseReference(a);
    KaInterface::releaseReference(b);
    // Reference counting alone cannot free them: each holds the other.
    EXPECT_EQ(watchA.get(), a);
    EXPECT_EQ(kaGetInterfaceCount(), before + 2);
    EXPECT_EQ(collect({a}), 2);
    EXPECT_EQ(watchA.get(), nullptr);
    EXPECT_EQ(watchB.get(), nullptr);
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST_F(CycleTest, CollectorLeavesACycleThatAHostReferenceReaches) {
    // a <-> b, and the host holds c, which refers to a through a handle vector.
    KaInterface* a = make();
    KaInterface* b = make();
    KaInterface* c = make();
    link(a, b);
    link(b, a);
    Vector held;
    held.addElement(a);
    held.addElement(nullptr);
    c->set(internal(), many, &held);
    c->internalToExternal();  // the host's handle
    KaInterface::releaseReference(a);
    KaInterface::releaseReference(b);
    EXPECT_EQ(collect({a, b}), 0);
    EXPECT_EQ(collect({c}), 0);
    EXPECT_FALSE(a->isDestroyed());

    // Once the host lets go of c, the three form garbage together: c goes by
    // its count, and a and b are left to the collector.
    c->releaseExternalReference();
    EXPECT_EQ(kaGetInterfaceCount(), before + 2);
    EXPECT_EQ(collect({b}), 2);
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST_F(CycleTest, CollectorFreesACycleWithItsSubtree) {
    // a <-> b, and a has a child that refers to a too.
    KaInterface* a = make();
    KaInterface* b = make();
    link(a, b);
    link(b, a);
    KaInterface* kid = cls->createObject(internal(), a);
    link(kid, a);
    KaInterface::releaseReference(kid);
    KaInterface::releaseReference(a);
    KaInterface::releaseReference(b);
    EXPECT_EQ(kaGetInterfaceCount(), before + 4);  // a, b, kid and a's stop node
    EXPECT_EQ(collect({b}), 3);                    // the stop node goes with a's tree
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST_F(CycleTest, CycleInfoWalksSubtreeThenClassThenInstanceProperties) {
    KaInterface* a = make();
    KaInterface* b = make();
    KaInterface* kid = cls->createObject(internal(), a);
    link(a, b);
    auto info = std::unique_ptr<vesh::CycleInfo>(a->getRefManager()->createCycleInfo(nullptr));
    std::vector<std::pair<KaInterface*, bool>> seen;
    while (vesh::CycleInfo* next = info->nextReference()) {
        seen.push_back({static_cast<KaInterfaceCycleInfo*>(next)->getNode(), next->isRootInfo()});
        EXPECT_EQ(next->destroyAndReturnParent(), info.get());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<KaInterface*, bool>>{{kid, false}, {b, true}}));
    EXPECT_EQ(static_cast<KaInterfaceCycleInfo*>(info.get())->getPhase(),
              KaInterfaceCycleInfo::kDone);
    EXPECT_EQ(info->nextReference(), nullptr);
    link(a, nullptr);
    KaInterface::releaseReference(kid);
    KaInterface::releaseReference(a);
    KaInterface::releaseReference(b);
}

TEST_F(CycleTest, WalkFromARootSeesCycleFlagsTheHostSetDirectly) {
    // top (held by the host) > mid > leaf. Asking leaf first remembers "kept
    // from outside"; then the host's collector flags top's external count as
    // its own, writing the cycle word itself. A walk from top must report
    // mid and leaf, which nothing outside keeps any more.
    using RM = KaInterfaceRefManager;
    KaInterface* top = make();
    KaInterface* mid = cls->createObject(internal(), top);
    KaInterface* leaf = cls->createObject(internal(), mid);
    top->internalToExternal();
    EXPECT_TRUE(leaf->isThereAnExternalParent());
    top->getRefManager()->cycleWord |= RM::kCollectorExternal;
    auto info = std::unique_ptr<vesh::CycleInfo>(top->getRefManager()->createCycleInfo(nullptr));
    std::vector<KaInterface*> seen;
    while (vesh::CycleInfo* next = info->nextReference()) {
        seen.push_back(static_cast<KaInterfaceCycleInfo*>(next)->getNode());
        next->destroyAndReturnParent();
    }
    EXPECT_EQ(seen, (std::vector<KaInterface*>{mid, leaf}));
    EXPECT_FALSE(leaf->isThereAnExternalParent());
    top->getRefManager()->cycleWord &= static_cast<std::uint16_t>(~RM::kCollectorExternal);
    KaInterface::externalParentsChanged();
    EXPECT_TRUE(leaf->isThereAnExternalParent());
    KaInterface::releaseReference(leaf);
    KaInterface::releaseReference(mid);
    top->releaseExternalReference();
}

// ---- Host arrays -----------------------------------------------------------------------------

Vector* gArrayNodes = nullptr;  // what the fake array-to-nodes function returns

void* nodesOfArray(void*) { return gArrayNodes->elements(); }

TEST_F(CycleTest, HostArrayInfoReportsTheNodesTheHostFunctionFinds) {
    KaInterface* a = make();
    Vector nodes;
    nodes.addElement(nullptr);
    nodes.addElement(a);
    gArrayNodes = &nodes;
    auto* array = reinterpret_cast<HostArray*>(&nodes);  // only passed through

    kaRegisterVESHKaDInterface();
    vesh::KaDCycleInfoFcn make = vesh::veshGetKaDCycleInfoFcn();
    ASSERT_NE(make, nullptr);
    {
        std::unique_ptr<vesh::ExtCycleInfo> none(make(array));
        EXPECT_FALSE(none->hasMore());  // no array-to-nodes function yet
    }
    kaSetGetInterfacesFromArrayFcn(nodesOfArray);
    {
        std::unique_ptr<vesh::ExtCycleInfo> info(make(array));
        EXPECT_TRUE(info->hasMore());
        std::unique_ptr<vesh::CycleInfo> first(info->nextReference());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(static_cast<KaInterfaceCycleInfo*>(first.get())->getNode(), a);
        EXPECT_EQ(info->nextReference(), nullptr);
        std::unique_ptr<vesh::ExtCycleInfo> nullArray(make(nullptr));
        EXPECT_FALSE(nullArray->hasMore());
    }
    kaSetGetInterfacesFromArrayFcn(nullptr);
    vesh::veshRegisterKaDCycleInfoFcn(nullptr);
    gArrayNodes = nullptr;
    EXPECT_EQ(kaiGetCycleCount(), 0);
    KaInterface::releaseReference(a);
}

TEST(CombinationEnum, YieldsTheFirstThenTheSecond) {
    Vector first, second;
    first.addElement(&first);
    second.addElement(&second);
    second.addElement(nullptr);
    CombinationEnum both(first.elements(), second.elements());
    std::vector<void*> seen;
    while (both.hasMoreElements()) seen.push_back(both.nextElement());
    EXPECT_EQ(seen, (std::vector<void*>{&first, &second, nullptr}));
    CombinationEnum none(nullptr, nullptr);
    EXPECT_FALSE(none.hasMoreElements());
}

// ---- Counters --------------------------------------------------------------------------------

TEST(CycleCheckCounter, InhibitorKeepsTheCounterOnlyInTheDefaultMemoryMode) {
    for (bool alternativeMode : {false, true}) {
        SCOPED_TRACE(alternativeMode);
        vesh::omSetVeshUsingUSM(alternativeMode);
        test::OwnedNode n("n");
        n->getReference();
        n->getExternalReference();  // not the sole owner: the counter goes up
        EXPECT_EQ(n->getRefManager()->counter(), 1);
        {
            CycleCheckInhibitor inhibit;
            CycleCheckInhibitor nested;
            KaInterface::releaseReference(n);
        }
        EXPECT_EQ(n->getRefManager()->counter(), alternativeMode ? 0 : 1);
        EXPECT_FALSE(vesh::RefManager::sInhibitCycleClear);
        n->releaseExternalReference();
    }
    vesh::omSetVeshUsingUSM(false);
}

TEST(CycleCheckCounter, SaturatesAtItsLimitAndKeepsTheFlags) {
    test::OwnedNode n("n");
    n->setNoCycleDetectionFlag(true);
    for (int i = 0; i < 5000; ++i) n->getExternalReference();
    EXPECT_EQ(n->getRefManager()->counter(), 4095);
    EXPECT_TRUE(n->getRefManager()->cycleWord & KaInterfaceRefManager::kNoCycleDetection);
    EXPECT_TRUE(n->getRefManager()->cycleWord & KaInterfaceRefManager::kCollectorManaged);
    for (int i = 0; i < 5000; ++i) n->releaseExternalReference();
    EXPECT_EQ(n->getRefManager()->counter(), 0);
}

}  // namespace
}  // namespace kad
