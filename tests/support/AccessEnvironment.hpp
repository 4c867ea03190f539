// AccessEnvironment.hpp - the process-wide objects of databases, events and property access, made
// before the first test.
//
// Databases, operations and event nodes get their classes from singletons
// that are created on first use and never freed, as are the transaction
// events. Creating them inside a test would charge that test for their
// nodes, so a test program that uses them adds this environment, which makes
// them (and gives their nodes their meta-classes) before the first test.
#pragma once

#include <gtest/gtest.h>

#include "classmodel/ClassModelUpcalls.hpp"
#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/EventDataClasses.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/transactions/KaOperation.hpp"
#include "support/ClassModelFixtures.hpp"

namespace kad::test {

class AccessEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        static bool done = false;
        if (done) return;
        done = true;
        InstanceUpcalls& up = instanceUpcalls();
        for (auto make : {up.databaseClass, up.operationClass, up.transactionClass}) {
            if (make) make()->getInterface();
        }
        for (int kind = 0; kind < 6; ++kind) {
            KaClass* cls = getEventDataClass(static_cast<EventDataKind>(kind));
            cls->getInterface();
            for (KaInterface* p = cls->getProperties(); p; p = p->getRight())
                static_cast<KaPropInfo*>(p->getObject())->getInterface();
        }
        for (KaEventInfo* info :
             {KaDatabase::transactionBegunEvent(), KaDatabase::transactionCommittedEvent(),
              KaDatabase::transactionRolledBackEvent(), KaPropInfo::propertyPreGetEvent(),
              KaPropInfo::propertyPostGetEvent(), KaPropInfo::propertyPreSetEvent(),
              KaPropInfo::propertyPostSetEvent(), KaClass::classInstanceCreatedEvent(),
              KaClass::classInstanceBeingDestroyedEvent(), KaOperation::operationUndoneEvent(),
              KaOperation::operationRedoneEvent()})
            info->getInterface();
    }
};

/// Adds the environment; call from a namespace-scope initializer of each test file.
inline ::testing::Environment* addAccessEnvironment() {
    return ::testing::AddGlobalTestEnvironment(new AccessEnvironment);
}

}  // namespace kad::test
