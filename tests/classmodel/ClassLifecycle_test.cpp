// ClassLifecycle_test.cpp - how instances, classes and packages begin and end.
//
// Instance creation that fails halfway, classes whose node or package goes
// while instances or subclasses still use them, packages that cannot be set
// up, and descriptors deleted directly.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaApplicationManager.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaClassManager.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/classmodel/KaRuntimeEventInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/kad.h"
#include "kad/types/KaTypeRepository.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/ClassModelFixtures.hpp"
#include "support/NodeFixtures.hpp"
#include "support/TestClasses.hpp"
#include "testing/AllocationFailure.hpp"

namespace kad {
namespace {

using test::RecordingListener;
using test::TestClassBuilder;
using test::TestClassFamily;
using test::thrownId;

// The initialiser runs while the program loads, before the tests start. Nothing reads the pointer
// afterwards, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const kAccessEnvironment = test::addAccessEnvironment();

KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }

KaDataType* doubleType() { return KaTypeRepository::getType("double", false); }

// The lookup gives the descriptor's node, and the descriptor itself is the object behind that
// node. A name the class does not have gives null instead of a crash on getObject().
KaPropInfo* propertyOf(KaClass* cls, const char* name) {
    KaInterface* node = cls->getProperty(name, true);
    return node ? static_cast<KaPropInfo*>(node->getObject()) : nullptr;
}

// A value obtained with get() has to go back through release() with the same client and property.
// The double is copied out first, so the result does not depend on the released storage.
double valueOf(KaInterface* instance, KaPropInfo* prop) {
    void* value = instance->get(internal(), prop);
    double d = *static_cast<double*>(value);
    instance->release(internal(), prop, value);
    return d;
}

// The set receives the address of this function's own parameter, which is valid only until the
// call returns.
void setValue(KaInterface* instance, KaPropInfo* prop, double d) {
    instance->set(internal(), prop, &d);
}

// ---- Creation that fails -------------------------------------------------------------------

enum class Failure { kKaD, kForeign };

// The two kinds travel differently: a KaD error is thrown as a pointer to a heap object that the
// catcher must delete, the foreign one by value. As the function never returns, a listener can end
// with a call to it and needs no return statement.
[[noreturn]] void fail(Failure how) {
    if (how == Failure::kKaD) throw new ErrorIdException(makeMessageId(kClassComponent, "Test"));
    throw std::runtime_error("foreign failure");
}

TEST(ClassLifecycleCreation, AFailingListenerLeavesNothingBelowTheParent) {
    struct Case {
        const char* name;
        bool
            onParent;  // "ObjectChildAdded" on the parent, else "ClassInstanceCreated" on the class
        Failure how;
    } cases[] = {
        {"child added, KaD error", true, Failure::kKaD},
        {"child added, foreign", true, Failure::kForeign},
        {"instance created, KaD error", false, Failure::kKaD},
        {"instance created, foreign", false, Failure::kForeign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingListener failing(nullptr);  // outlives what it listens to
        TestClassFamily family;
        test::OwnedNode parent("parent");
        // The explicit bool fits what onEvent is called for, although the body always leaves by an
        // exception. The captured case stays valid because the listener runs only within this loop
        // round.
        failing.onEvent = [&](KaEvent*) -> bool { fail(c.how); };
        // The two places are reached at different points of one creation: the parent announces its
        // new child, the class its new instance. Either way the half-made instance has to be
        // undone.
        if (c.onParent)
            parent->addListener(&failing, parent.get(), KaInterface::objectChildAddedEvent());
        else
            family.root->addListener(&failing, family.root.get(),
                                     KaClass::classInstanceCreatedEvent());
        // Counted after the parent, the class family and the listener are set up, so a difference
        // later can come only from the creation itself.
        const int nodes = kaGetInterfaceCount();
        bool thrown = false;
        try {
            (void)family.root->createObject(internal(), parent.get());
        } catch (Exception* e) {
            // The handler owns the thrown object. The flag becomes true only if the kind caught is
            // the kind thrown: in "child added, foreign" an Exception* arriving here would leave
            // it false, so a translated failure does not pass.
            delete e;
            thrown = c.how == Failure::kKaD;
        } catch (const std::runtime_error&) {
            thrown = c.how == Failure::kForeign;
        }
        EXPECT_TRUE(thrown) << "the listener's own failure reaches the caller";
        // Three separate traces of a failed creation are checked: the link below the parent, the
        // class's count of instances, and the number of nodes alive.
        EXPECT_EQ(parent->getFirstDown(), nullptr);
        EXPECT_EQ(family.root->getInstanceCount(), 0);
        EXPECT_EQ(kaGetInterfaceCount(), nodes);
    }
}

TEST(ClassLifecycleCreation, RunningOutOfMemoryLeavesNothingBelowTheParent) {
    TestClassFamily family;
    test::OwnedNode parent("parent");
    const int nodes = kaGetInterfaceCount();
    // Fail each allocation of one creation in turn until a creation succeeds.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        KaInterface* made = nullptr;
        bool outOfMemory = false;
        {
            // The scope closes before the checks below, so the allocations that the assertions
            // make are neither counted nor failed.
            AllocationFailureScope failing(AllocationFailureScope::Kind::Nth, n);
            try {
                made = family.root->createObject(internal(), parent.get());
            } catch (OutOfMemoryException* e) {
                delete e;
                outOfMemory = true;
            }
        }
        // No exception means that this round's n lies beyond the allocations that had to succeed.
        // With k such allocations the rounds 1 to k fail and round k + 1 ends the loop here.
        if (!outOfMemory) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(parent->getFirstDown(), made);
            // Two steps are needed: destroy() ends the instance and takes it from the parent, and
            // releasing the reference that createObject handed out lets the node itself go.
            // Without the second the final count would be one too high.
            made->destroy(internal());
            KaInterface::releaseReference(made);
            break;
        }
        EXPECT_EQ(parent->getFirstDown(), nullptr);
        EXPECT_EQ(family.root->getInstanceCount(), 0);
        EXPECT_EQ(kaGetInterfaceCount(), nodes);
        // A creation that never succeeds would loop for ever; the assertion leaves the test at n =
        // 1000.
        ASSERT_LT(n, 1000);
    }
    EXPECT_EQ(kaGetInterfaceCount(), nodes);
}

TEST(ClassLifecycleCreation, ADestroyedParentIsRefused) {
    TestClassFamily family;
    test::OwnedNode parent("parent");
    parent->destroy(internal());
    // Makes sure that the refusal below is about a destroyed parent. The node can still be asked
    // because the OwnedNode refers to it.
    ASSERT_TRUE(parent->isDestroyed());
    const int nodes = kaGetInterfaceCount();
    // The parent pointer is not null, so the state of the node is what has to be noticed. The
    // checks after it show that the refusal leaves no instance, child or node.
    EXPECT_EQ(thrownId([&] { (void)family.root->createObject(internal(), parent.get()); }),
              "TARSEL:class:InvalidHandle");
    EXPECT_EQ(parent->getDown(), nullptr);
    EXPECT_EQ(family.root->getInstanceCount(), 0);
    EXPECT_EQ(kaGetInterfaceCount(), nodes);
}

// ---- Classes in use ------------------------------------------------------------------------

TEST(ClassLifecycleInUse, AClassNodeRefusesDestructionWhileInstancesLive) {
    TestClassFamily family;
    KaInterface* instance = family.root->createObject(internal(), nullptr);
    KaInterface* classNode = family.root->getInterface();
    // The plain destroy() gives way while an instance lives: it returns without an exception and
    // leaves the node as it was. The tests below use destroyUnconditional(), which does not give
    // way.
    classNode->destroy(internal());
    EXPECT_FALSE(classNode->isDestroyed());
    // A refusal must come before anything is dismantled, so the descriptors are still found.
    EXPECT_NE(family.root->getProperty("Position", true), nullptr);
    // The instance has to go before the end of the test, where the family deletes its classes.
    instance->destroy(internal());
    KaInterface::releaseReference(instance);
    // Nothing uses the class now; the family deletes it.
}

TEST(ClassLifecycleInUse, AClassWhoseNodeIsDestroyedLivesUntilItsLastInstance) {
    auto cls = TestClassBuilder("Kept").property("Width", doubleType()).build();
    KaPropInfo* width = propertyOf(cls.get(), "Width");
    KaInterface* instance = cls->createObject(internal(), nullptr);
    setValue(instance, width, 2.5);
    KaInterface* classNode = cls->getInterface();
    // The hold keeps the old node's memory after its destruction. That allows isDestroyed() to be
    // asked, and it stops a fresh node from getting the same address, which would spoil the
    // comparison of the two below.
    ExternalRefHold holdClassNode(classNode);
    KaClass* kept = cls.release();  // its node owns it from here on

    // The instance does not prevent this call. The class loses its node and its owner, and from
    // here on only the instance keeps it alive.
    classNode->destroyUnconditional(internal());
    EXPECT_TRUE(classNode->isDestroyed());
    EXPECT_TRUE(kept->isOrphaned());
    EXPECT_EQ(instance->getDatabaseClass(), kept);
    EXPECT_EQ(kept->getInstanceCount(), 1);
    // The descriptors stay with the class, under a fresh node of it.
    EXPECT_NE(kept->getInterface(), classNode);
    EXPECT_FALSE(kept->getInterface()->isDestroyed());
    // The very same descriptor object is expected, not an equal one, since `width` was taken
    // before the destruction and is still used to read the value.
    EXPECT_EQ(kept->getProperty("Width", true)->getObject(), width);
    EXPECT_EQ(width->getClass(), kept);
    EXPECT_DOUBLE_EQ(valueOf(instance, width), 2.5);

    instance->destroy(internal());  // the last instance takes the class with it
    // The class is already gone here, so `kept` and `width` must not be used any more; only the
    // instance's own node still waits for its reference.
    KaInterface::releaseReference(instance);
}

TEST(ClassLifecycleInUse, WithoutMemoryForAFreshNodeTheDescriptorsStillOutliveTheOldOne) {
    auto cls = TestClassBuilder("Kept").property("Width", doubleType()).build();
    KaPropInfo* width = propertyOf(cls.get(), "Width");
    KaInterface* instance = cls->createObject(internal(), nullptr);
    KaInterface* classNode = cls->getInterface();
    ExternalRefHold holdClassNode(classNode);
    KaClass* kept = cls.release();
    {
        // With 0 allocations let through, every one in the scope fails, so the class cannot get
        // the fresh node that the test above expects.
        AllocationFailureScope failing(AllocationFailureScope::Kind::AllAfter, 0);
        // Nothing here catches an exception, so the destruction has to finish without memory and
        // without throwing.
        classNode->destroyUnconditional(internal());
    }
    EXPECT_TRUE(classNode->isDestroyed());
    EXPECT_TRUE(kept->isOrphaned());
    // The descriptor is reached through the class and compared with the pointer taken earlier. Had
    // it gone with the old node, this lookup would touch freed memory.
    EXPECT_EQ(kept->getProperty("Width", true)->getObject(), width);  // not freed
    instance->destroy(internal());  // the class, its descriptors and containers go
    KaInterface::releaseReference(instance);
}

TEST(ClassLifecycleInUse, DeletingAPackageKeepsClassesThatInstancesAndSubclassesUse) {
    // Taken before the package exists, so the comparison at the end covers the package, its three
    // classes, their descriptors, the instance and the database together.
    const int nodes = kaGetInterfaceCount();
    auto* package = new KaApplication("dying", true);
    // The unique pointers are released because the package owns the classes once addLocalClass has
    // taken them; keeping both owners would delete them twice.
    KaClass* base = TestClassBuilder("Base").property("Width", doubleType()).build().release();
    KaClass* derived = TestClassBuilder("Derived").superClass(base).build().release();
    KaClass* unused = TestClassBuilder("Unused").build().release();
    for (KaClass* c : {base, derived, unused}) package->addLocalClass(c);
    // Looked up on the subclass although the superclass declares it. The descriptor therefore
    // belongs to `base`, which has no instance of its own and must survive for the sake of
    // `derived`.
    KaPropInfo* width = propertyOf(derived, "Width");
    KaInterface* instance = derived->createObject(internal(), nullptr);
    // The hold is taken before the creation reference is given back. In the opposite order the
    // instance could lose its last reference in between.
    ExternalRefHold holdInstance(instance);
    KaInterface::releaseReference(instance);
    setValue(instance, width, 4.0);

    // The instance keeps `derived`, and `derived` keeps `base`. Nothing keeps `unused`, so it has
    // to go with the package, or the final count would not match.
    delete package;
    EXPECT_EQ(KaApplicationManager::getApplication("dying"), nullptr);
    ASSERT_FALSE(instance->isDestroyed());
    // The instance keeps its class, its inherited property and its database.
    EXPECT_EQ(instance->getDatabaseClass(), derived);
    EXPECT_TRUE(derived->isOrphaned());
    EXPECT_TRUE(base->isOrphaned());
    EXPECT_EQ(derived->getPackage(), nullptr);
    EXPECT_EQ(derived->getProperty("Width", true)->getObject(), width);
    EXPECT_DOUBLE_EQ(valueOf(instance, width), 4.0);
    // A second write and read show that the orphaned class still serves sets, and not just values
    // stored earlier.
    setValue(instance, width, 5.0);
    EXPECT_DOUBLE_EQ(valueOf(instance, width), 5.0);
    ASSERT_NE(instance->getDatabase(), nullptr);
    EXPECT_TRUE(instance->getDatabase()->isOrphaned());

    // The last instance takes the subclass, then the superclass and the database.
    instance->destroy(internal());
    // The hold is the last reference to the instance's node, so it has to be dropped before the
    // nodes are counted.
    holdInstance.reset();
    EXPECT_EQ(kaGetInterfaceCount(), nodes);
}

TEST(ClassLifecycleInUse, AListenerThatDestroysTheClassNodeDuringASetLeavesTheClassInPlace) {
    auto cls = TestClassBuilder("Target").property("Width", doubleType()).build();
    KaPropInfo* width = propertyOf(cls.get(), "Width");
    KaInterface* instance = cls->createObject(internal(), nullptr);
    KaInterface* classNode = cls->getInterface();
    ExternalRefHold holdClassNode(classNode);
    KaClass* target = cls.release();  // its node owns it from here on
    // Declared at test level and not in an inner block, so it is still there when the class that
    // refers to it goes with the last instance.
    RecordingListener destroying(nullptr);
    // This runs inside the set, between its start and the write of the value. The set still needs
    // the class and the descriptor afterwards, so neither may be freed here.
    destroying.onEvent = [&](KaEvent*) {
        classNode->destroy(internal());               // refused: an instance lives
        classNode->destroyUnconditional(internal());  // the class lives on by itself
        return true;
    };
    // The listener sits on the class, not on the instance, and is bound to one property and one
    // event.
    target->addListener(&destroying, width, KaPropInfo::propertyPreSetEvent());
    setValue(instance, width, 7.0);
    // One set gives one event, even though the class loses its node while that event is being
    // handled.
    EXPECT_EQ(destroying.calls, 1);
    EXPECT_TRUE(classNode->isDestroyed());
    EXPECT_TRUE(target->isOrphaned());
    EXPECT_EQ(instance->getDatabaseClass(), target);
    instance->destroy(internal());  // the last instance takes the class with it
    KaInterface::releaseReference(instance);
}

TEST(ClassLifecycleInUse, AClassListThatGoesLeavesTheClassesInUseAlive) {
    auto* list = new KaClassManager;
    // Released from the unique pointers because the list owns its classes and deletes them when it
    // goes.
    KaClass* used = TestClassBuilder("Listed").property("Width", doubleType()).build().release();
    KaClass* unused = TestClassBuilder("Idle").build().release();
    list->addClass(used);
    list->addClass(unused);
    KaInterface* instance = used->createObject(internal(), nullptr);
    delete list;  // takes the idle class with it
    EXPECT_TRUE(used->isOrphaned());
    // The class in use still has a living node, unlike a class whose own node was destroyed.
    EXPECT_FALSE(used->getInterface()->isDestroyed());
    EXPECT_EQ(instance->getDatabaseClass(), used);
    // With the list gone, the instance is all that keeps the class, so this also frees it.
    instance->destroy(internal());
    KaInterface::releaseReference(instance);
}

// ---- Packages that cannot be made ------------------------------------------------------------

TEST(ClassLifecyclePackages, ATakenNameLeavesNothingBehind) {
    KaApplication first("taken", true);
    // Counted with the first package in place, so only what the refused one leaves behind could
    // change it.
    const int nodes = kaGetInterfaceCount();
    // The constructor throws, so no pointer comes back and the language frees the raw memory.
    // Everything the constructor had made by then must be undone by the constructor itself.
    EXPECT_EQ(thrownId([] { new KaApplication("taken", true); }),
              "TARSEL:class:ApplicationRedefined");
    EXPECT_EQ(kaGetInterfaceCount(), nodes);
    // The cleanup of the refused package must not remove the name, which still belongs to the
    // first one.
    EXPECT_EQ(KaApplicationManager::getApplication("taken"), first.getInterface());
}

/// Runs `attempt` failing its n-th allocation for n = 1, 2, ... until it
/// succeeds; after each failure (only OutOfMemoryException*) `check` runs.
void sweepOutOfMemory(const std::function<void()>& attempt, const std::function<void()>& check) {
    for (long n = 1; n < 1000; ++n) {
        SCOPED_TRACE(n);
        try {
            // The scope sits inside the try block, so unwinding ends it before the handler runs.
            // Deleting the exception and running `check` then happen with normal allocation.
            AllocationFailureScope failing(AllocationFailureScope::Kind::Nth, n);
            attempt();
            // The attempt came through, so there is no later allocation left to fail and `check`
            // is not run for it.
            return;
        } catch (OutOfMemoryException* e) {
            delete e;
        }
        check();
    }
    ADD_FAILURE() << "never succeeded";
}

TEST(ClassLifecyclePackages, SetupOutOfMemoryLeavesTheNameFree) {
    const int nodes = kaGetInterfaceCount();
    KaApplication* made = nullptr;
    // The assignment happens only after the constructor has finished, so `made` stays null through
    // all the failing rounds.
    sweepOutOfMemory([&] { made = new KaApplication("fragile", true); },
                     [&] {
                         // A name registered too early would stay behind here, pointing to a
                         // package that was never completed, and would block the next round.
                         EXPECT_EQ(KaApplicationManager::getApplication("fragile"), nullptr);
                         EXPECT_EQ(kaGetInterfaceCount(), nodes);
                     });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(KaApplicationManager::getApplication("fragile"), made->getInterface());
    delete made;
    EXPECT_EQ(kaGetInterfaceCount(), nodes);

    // setup() on its own: a package left without its default database is not registered.
    KaApplication late("late", false);
    // Counted after the constructor, because the node of `late` itself stays through every failed
    // setup.
    const int lateNodes = kaGetInterfaceCount();
    // Unlike the sweep above, each round uses the same object, so a failed setup must also leave
    // the package fit for another try.
    sweepOutOfMemory([&] { late.setup(); },
                     [&] {
                         EXPECT_EQ(KaApplicationManager::getApplication("late"), nullptr);
                         EXPECT_EQ(late.getDefaultDatabase(), nullptr);
                         // Without a parent the node is not linked below anything, so a half set
                         // up package cannot be reached from above.
                         EXPECT_EQ(late.getInterface()->getUp(), nullptr);
                         EXPECT_EQ(kaGetInterfaceCount(), lateNodes);
                     });
    EXPECT_EQ(KaApplicationManager::getApplication("late"), late.getInterface());
    EXPECT_NE(late.getDefaultDatabase(), nullptr);
}

// ---- Descriptors ----------------------------------------------------------------------------

TEST(ClassLifecycleDescriptors, ADescriptorOfAnotherClassIsRefused) {
    TestClassFamily family;
    auto other = TestClassBuilder("Other").build();
    // Done before the count, so any nodes this makes belong to the starting number.
    other->initChildren();
    // These nodes serve twice: their descriptors are offered to the other class, and the nodes
    // themselves are compared at the end to show that the owner still has them.
    KaInterface* position = family.root->getProperty("Position", true);
    KaInterface* changed = family.root->getEvent("Changed");
    KaInterface* reset = family.root->getMethod("reset");
    const int nodes = kaGetInterfaceCount();
    struct Case {
        const char* name;
        std::function<void()> add;
    } cases[] = {
        {"property", [&] { other->addProperty(static_cast<KaPropInfo*>(position->getObject())); }},
        {"event", [&] { other->addEvent(static_cast<KaEventInfo*>(changed->getObject())); }},
        {"method", [&] { other->addMethod(static_cast<KaMethodInfo*>(reset->getObject())); }},
    };
    // The lambdas have done nothing so far; each add runs inside thrownId, one after the other on
    // the same class.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownId(c.add), "TARSEL:class:ImproperOperation");
    }
    // A null descriptor, what a failed lookup gives, is refused as clearly.
    for (const auto& add : std::vector<std::function<void()>>{
             [&] { other->addProperty(nullptr); }, [&] { other->addEvent(nullptr); },
             [&] { other->addMethod(nullptr); }, [&] { other->removeProperty(nullptr); }})
        EXPECT_EQ(thrownId(add), "TARSEL:class:InvalidArgument");
    // The sum is zero only if none of the three kinds was added.
    EXPECT_EQ(
        other->getNumberOfProperties() + other->getNumberOfEvents() + other->getNumberOfMethods(),
        0);
    EXPECT_EQ(family.root->getProperty("Position", true), position);
    EXPECT_EQ(family.root->getEvent("Changed"), changed);
    EXPECT_EQ(family.root->getMethod("reset"), reset);
    EXPECT_EQ(kaGetInterfaceCount(), nodes);
}

TEST(ClassLifecycleDescriptors, DeletingADescriptorDirectlyFreesItsNodeWhateverItsKind) {
    auto cls = TestClassBuilder("Holder").build();
    cls->initChildren();
    // Counted once the class is ready. Both halves of the test must return to this number.
    const int nodes = kaGetInterfaceCount();
    // Before joining a class: the descriptor held its node's creation reference.
    delete new KaRuntimeEventInfo("Loose");
    EXPECT_EQ(kaGetInterfaceCount(), nodes);

    // In a class: the class forgets it and its node goes.
    auto* event = new KaRuntimeEventInfo("Joined");
    cls->addEvent(event);
    // Without this the null expected after the deletion would prove nothing, as the event might
    // never have been in the class.
    ASSERT_NE(cls->getEvent("Joined"), nullptr);
    // The class still lists the descriptor at this point. Its entry has to go along with it, or
    // the lookup below would reach freed memory.
    delete event;
    EXPECT_EQ(cls->getEvent("Joined"), nullptr);
    EXPECT_EQ(cls->getNumberOfEvents(), 0);
    EXPECT_EQ(kaGetInterfaceCount(), nodes);
}

}  // namespace
}  // namespace kad
