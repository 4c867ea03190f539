// KaClass_test.cpp - classes: lookup, tables and containers, inheritance, instances.
#include "kad/classmodel/KaClass.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaInstancePropInfo.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/classmodel/KaPropInfoTemplate.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/host/Warnings.hpp"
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

namespace kad {
namespace {

using test::RecordingListener;
using test::TestClassBuilder;
using test::TestClassFamily;
using test::TestPropInfo;
using test::thrownId;

[[maybe_unused]] ::testing::Environment* const kAccessEnvironment = test::addAccessEnvironment();

KaDataType* doubleType() { return KaTypeRepository::getType("double", false); }

// The cast is unchecked: the node must come from a property lookup or a property container. Null
// passes through.
KaPropInfo* descriptorOf(KaInterface* node) {
    return node ? static_cast<KaPropInfo*>(node->getObject()) : nullptr;
}

// A missing node, a node without a descriptor and a descriptor without a name all read as "-", so
// tables of cases can state "not found" as an ordinary string.
std::string nameOf(KaInterface* node) {
    KaPropInfo* p = descriptorOf(node);
    return p && p->getName() ? p->getName() : "-";
}

/// The property names of a class in container order.
std::vector<std::string> propertyNames(KaClass* cls) {
    std::vector<std::string> names;
    // getProperties gives the first property node and getRight its next sibling, so the result
    // shows the order as well as the names.
    for (KaInterface* n = cls->getProperties(); n; n = n->getRight()) names.push_back(nameOf(n));
    return names;
}

// The count covers the whole log and not one class, so within a test the expected numbers add up:
// 0, then 1, then 2.
std::size_t inexactWarnings() { return warningLog().count("TARSEL:class:InexactPropertyName"); }

// ---- Lookup ---------------------------------------------------------------------------------

TEST(KaClassLookup, ExactNamesWinAndUniquePrefixesSelect) {
    TestClassFamily family;
    // The root has Position, Pos and Count. "Pos" is also a prefix of Position, but the exact name
    // wins; "Posi" fits Position alone; "po" is a prefix of two names and a full match for
    // neither, so it throws.
    struct Case {
        const char* requested;
        const char* expected;  // null: ambiguous
    } cases[] = {
        {"Pos", "Pos"},     {"Posi", "Position"}, {"position", "Position"},
        {"COUNT", "Count"}, {"po", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        if (c.expected) {
            EXPECT_EQ(nameOf(family.root->getProperty(c.requested, false)), c.expected);
        } else {
            // The message has to name the class, since the requested prefix alone would not say
            // where the clash is.
            std::string message;
            EXPECT_EQ(thrownId([&] { family.root->getProperty(c.requested, false); }, &message),
                      "TARSEL:class:AmbiguousPropertyException");
            EXPECT_NE(message.find("TestRoot"), std::string::npos) << message;
        }
    }
    // A name that matches nothing gives null; the exception is reserved for ambiguity.
    EXPECT_EQ(family.root->getProperty("Size", false), nullptr);
    EXPECT_EQ(inexactWarnings(), 0u);  // the root class does not warn
}

TEST(KaClassLookup, InexactNameWarnsOnceOnAWarningClassUnlessSuppressed) {
    test::ScopedTestMetaClasses meta;
    auto warning =
        TestClassBuilder("Warning").property("Position", doubleType()).warnOnInexactNames().build();
    auto below = TestClassBuilder("Below").superClass(warning.get()).build();

    EXPECT_EQ(nameOf(warning->getProperty("Position", false)), "Position");
    EXPECT_EQ(inexactWarnings(), 0u);
    // Passing true suppresses the warning but not the match: a name in the wrong case still finds
    // its property.
    EXPECT_EQ(nameOf(warning->getProperty("position", true)), "Position");
    EXPECT_EQ(inexactWarnings(), 0u);
    // A difference in case alone already counts as inexact, even though the name is complete.
    EXPECT_EQ(nameOf(warning->getProperty("position", false)), "Position");
    EXPECT_EQ(inexactWarnings(), 1u);
    // Subclasses inherit the warning.
    EXPECT_EQ(nameOf(below->getProperty("Posit", false)), "Position");
    EXPECT_EQ(inexactWarnings(), 2u);
}

TEST(KaClassLookup, DottedNamesWalkSubPropertyClasses) {
    test::ScopedTestMetaClasses meta;
    // A field name too long for a fixed buffer, and a rival sharing its first
    // few thousand characters: only the whole name tells them apart.
    const std::string longField = "b" + std::string(3000, 'x') + "Q";
    // Both long names have 3002 characters and differ in the last one. The short field "b" is a
    // prefix of both, so "a.b" also tests that the exact name is preferred.
    const std::string rival = "b" + std::string(3000, 'x') + "R";
    auto fields = TestClassBuilder("Fields")
                      .property("b", doubleType())
                      .property(longField.c_str(), doubleType())
                      .property(rival.c_str(), doubleType())
                      .build();

    // Only getSubPropertyClass matters for the lookup; the value accessors are stubs. It ignores
    // the instance, which is why the calls below can pass null.
    struct StructProp final : KaPropInfoTemplate {
        StructProp(const char* n, KaClass* f) : fieldsClass(f) { name = n; }
        void* getValue(kad::KaDatabaseClient*, kad::KaInterface*) override { return nullptr; }
        void setValue(kad::KaDatabaseClient*, kad::KaInterface*, void*) override {}
        KaClass* getSubPropertyClass(KaInterface*) override { return fieldsClass; }
        // Borrowed, not owned. The fields class is declared before the owner class and therefore
        // outlives the descriptor that points to it.
        KaClass* fieldsClass;
    };
    test::TestClass owner("Owner");
    owner.addProperty(new StructProp("a", fields.get()));
    owner.addProperty(new TestPropInfo("plain", doubleType(), {}, {}));

    // A dotted name counts as indirect even when it leads nowhere, as in "plain.b", whereas the
    // plain name "a" is direct.
    struct Case {
        std::string name;
        std::string expected;  // "-": no property
        bool indirect;
    } cases[] = {
        {"a", "a", false},           {"a.b", "b", true},     {"a." + longField, longField, true},
        {"a." + rival, rival, true}, {"plain.b", "-", true},  // no sub-property class
        {"a.zz.b", "-", true},                                // middle segment missing
        {"nothing.b", "-", true},
    };
    for (const Case& c : cases) {
        // The trace is cut to 40 characters so that a failure does not print a name of 3000.
        SCOPED_TRACE(c.name.substr(0, 40));
        // The flag starts at the opposite of the expected value, so a lookup that forgets to write
        // it fails the check below.
        bool indirect = !c.indirect;
        EXPECT_EQ(nameOf(owner.getCompoundProperty(nullptr, c.name.c_str(), &indirect)),
                  c.expected);
        EXPECT_EQ(indirect, c.indirect);
    }
}

TEST(KaClassLookup, CompoundLookupPrefersTheInstancesOwnProperties) {
    TestClassFamily family;
    KaInterface* instance = family.root->createObject(internalClient(), nullptr);
    instance->addInstanceProperty(new KaInstancePropInfo("Extra"));
    bool indirect = false;
    EXPECT_EQ(nameOf(family.root->getCompoundProperty(instance, "Extra", &indirect)), "Extra");
    // A property that belongs to the instance counts as indirect although its name has no full
    // stop.
    EXPECT_TRUE(indirect);
    EXPECT_EQ(nameOf(family.root->getCompoundProperty(instance, "Count", &indirect)), "Count");
    // The same variable still holds true from the previous lookup, so finding a class property
    // must actively set it to false.
    EXPECT_FALSE(indirect);
    KaInterface::releaseReference(instance);
}

// ---- Names ------------------------------------------------------------------------------------

TEST(KaClassNames, PropertyNameRule) {
    TestClassFamily family;
    // A valid name starts with a letter and goes on with letters, digits or underscores. The
    // accented name is written as UTF-8 bytes and is refused, and null is refused with the same
    // identifier as an empty name.
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"a_1", true},   {"Z", true},    {"", false},    {"_a", false},
                 {"1a", false},   {"a-b", false}, {"a b", false}, {"\xc3\xa9t\xc3\xa9", false},
                 {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // thrownId gives an empty string when nothing is thrown, so valid and invalid names share
        // one comparison.
        EXPECT_EQ(thrownId([&] { family.root->validatePropertyName(c.name); }),
                  c.valid ? "" : "TARSEL:class:IllegalPropertyName");
    }
    // addProperty applies the rule; the refused descriptor stays the caller's.
    auto* bad = new TestPropInfo("1st", doubleType(), {}, {});
    EXPECT_EQ(thrownId([&] { family.root->addProperty(bad); }), "TARSEL:class:IllegalPropertyName");
    // Still Position, Pos and Count: the name is checked before the container or the table is
    // changed.
    EXPECT_EQ(family.root->getNumberOfProperties(), 3);
    delete bad;
}

TEST(KaClassNames, ReservedNamesRestrictOnlySubclasses) {
    TestClassFamily family;
    // Two levels of subclass are built, to show that a reservation reaches beyond the direct
    // subclass.
    auto below = TestClassBuilder("Below").superClass(family.reserving.get()).build();
    auto further = TestClassBuilder("Further").superClass(below.get()).build();

    // The reserving class itself may have such properties.
    family.reserving->addProperty(new TestPropInfo("Parent", doubleType(), {}, {}));
    family.reserving->addProperty(new TestPropInfo("qvSize", doubleType(), {}, {}));
    // Asked about its own reserved name, the reserving class answers null, meaning that it is free
    // to use it.
    EXPECT_EQ(family.reserving->isReservedPropertyName("Parent"), nullptr);

    // Case does not matter, and a reservation can cover more than one fixed name: "QVx" shares
    // just its first two letters with "qvSize", and both are refused.
    for (const char* name : {"Parent", "parent", "qvSize", "QVx"}) {
        for (KaClass* cls :
             {static_cast<KaClass*>(below.get()), static_cast<KaClass*>(further.get())}) {
            SCOPED_TRACE(std::string(name) + " in " + cls->getName());
            // The answer is the class that made the reservation, not the one that was asked, even
            // from two levels below.
            EXPECT_EQ(cls->isReservedPropertyName(name), family.reserving.get());
            auto* p = new TestPropInfo(name, doubleType(), {}, {});
            std::string message;
            EXPECT_EQ(thrownId([&] { cls->addProperty(p); }, &message),
                      "TARSEL:class:ReservedProperty");
            EXPECT_NE(message.find(name), std::string::npos) << message;
            EXPECT_NE(message.find("TestReserving"), std::string::npos) << message;
            // A refused descriptor still belongs to the caller. Without this delete each pass of
            // the loop would leak one.
            delete p;
        }
    }
    EXPECT_EQ(below->isReservedPropertyName("Position"), nullptr);
}

TEST(KaClassNames, FullNameUsesThePackageUnlessGlobal) {
    test::ScopedTestMetaClasses meta;
    test::ScopedClassModelUpcalls up;
    // Static, so that the lambda below can reach it without a capture.
    static const char* packageName = "pkg";
    up->packageName = [](KaApplication*) { return packageName; };
    test::TestClass cls("cls");
    EXPECT_STREQ(cls.getFullName(), "cls");  // no package yet
    cls.setGlobal(false, false);             // forgets the cached name
    // The address serves as a non-null package pointer and nothing more: the replaced upcall
    // returns the name without looking at its argument.
    cls.setPackage(reinterpret_cast<KaApplication*>(&packageName));
    EXPECT_STREQ(cls.getFullName(), "pkg.cls");
    cls.setGlobal(true, true);
    EXPECT_STREQ(cls.getFullName(), "cls");
    EXPECT_TRUE(cls.isHostGlobal());
    cls.setGlobal(false, false);
    EXPECT_STREQ(cls.getFullName(), "pkg.cls");
    // The pointer does not lead to a real package, so it is removed before the class is destroyed.
    cls.setPackage(nullptr);
}

TEST(KaClassNames, ExceptionsNameThePropertyAndItsClass) {
    TestClassFamily family;
    KaPropInfo* count = descriptorOf(family.root->getProperty("Count", true));
    SetDeniedException denied(count);
    EXPECT_NE(std::string(denied.getMessage()).find("'Count' of class 'TestRoot'"),
              std::string::npos)
        << denied.getMessage();
    // This descriptor was never added to a class, so the message has no class to name and must
    // speak of an instance instead.
    KaInstancePropInfo loose("Loose");
    GetDeniedException classless(&loose);
    EXPECT_NE(std::string(classless.getMessage()).find("instance"), std::string::npos)
        << classless.getMessage();
}

// ---- Tables and containers ------------------------------------------------------------------

TEST(KaClassTables, ReplacingByCaseKeepsTheCountAndFreesTheOldDescriptor) {
    TestClassFamily family;
    family.sub.reset();  // a superclass changes only while it has no subclasses
    KaClass* root = family.root.get();
    // Taken after the subclass has gone, so that its nodes do not count in the comparison below.
    const int nodes = kaGetInterfaceCount();
    // Differs from the existing Position in case only, so it replaces that property: the count
    // stays at three, and the new descriptor goes to the end of the container instead of taking
    // the old position.
    auto* lower = new TestPropInfo("position", doubleType(), {}, {});
    root->addProperty(lower);
    EXPECT_EQ(root->getNumberOfProperties(), 3);
    EXPECT_EQ(kaGetInterfaceCount(), nodes);  // the old descriptor's node is gone
    EXPECT_EQ(descriptorOf(root->getProperty("Position", true)), lower);
    EXPECT_EQ(propertyNames(root), (std::vector<std::string>{"Pos", "Count", "position"}));

    // A new prefix of an existing name is added beside it.
    root->addProperty(new TestPropInfo("Co", doubleType(), {}, {}));
    EXPECT_EQ(root->getNumberOfProperties(), 4);
    EXPECT_EQ(nameOf(root->getProperty("Co", true)), "Co");
    // "Cou" is longer than the new name "Co", so Count is the only property it can be a prefix of.
    EXPECT_EQ(nameOf(root->getProperty("Cou", true)), "Count");
}

TEST(KaClassTables, LeavingTheContainerByAnyPathRemovesExactlyThatName) {
    // The table and the container must agree whichever side starts the removal: the class, the
    // node leaving its parent, or the node being destroyed.
    enum class Path { kRemoveProperty, kDisconnect, kDestroy };
    for (Path path : {Path::kRemoveProperty, Path::kDisconnect, Path::kDestroy}) {
        SCOPED_TRACE(static_cast<int>(path));
        TestClassFamily family;
        family.sub.reset();
        KaClass* root = family.root.get();
        // Pos is chosen because it is a prefix of Position. A removal that matched names loosely
        // would take the wrong entry.
        KaInterface* pos = root->getProperty("Pos", true);
        switch (path) {
            case Path::kRemoveProperty:
                root->removeProperty(descriptorOf(pos));
                break;
            case Path::kDisconnect:
                pos->disconnect();
                break;
            case Path::kDestroy:
                // A compiled class is read-only: its descriptors refuse a
                // guarded destroy, but go when destroyed regardless.
                pos->destroyUnconditional(internalClient());
                break;
        }
        EXPECT_EQ(root->getNumberOfProperties(), 2);
        EXPECT_EQ(propertyNames(root), (std::vector<std::string>{"Position", "Count"}));
        EXPECT_EQ(nameOf(root->getProperty("Position", true)), "Position");
        EXPECT_EQ(nameOf(root->getProperty("Count", true)), "Count");
    }
}

TEST(KaClassTables, EventsAndMethodsFollowTheirContainersToo) {
    TestClassFamily family;
    family.sub.reset();  // a superclass changes only while it has no subclasses
    KaClass* root = family.root.get();
    EXPECT_EQ(root->getNumberOfEvents(), 1);
    EXPECT_EQ(root->getNumberOfMethods(), 3);
    // Leaving the container is enough; the class notices and updates its event table without a
    // call to a removal method.
    root->getEvent("Changed")->disconnect();
    // The compiled class is read-only, so only an unconditional destroy takes its method.
    root->getMethod("check")->destroy(internalClient());
    // The guarded destroy is refused without an exception, so the method must still be found here.
    EXPECT_NE(root->getMethod("check"), nullptr);
    root->getMethod("check")->destroyUnconditional(internalClient());
    EXPECT_EQ(root->getEvent("Changed"), nullptr);
    EXPECT_EQ(root->getNumberOfEvents(), 0);
    EXPECT_EQ(root->getMethod("check"), nullptr);
    EXPECT_NE(root->getMethod("reset"), nullptr);
    EXPECT_EQ(root->getNumberOfMethods(), 2);
    EXPECT_EQ(root->getMethod("Reset"), nullptr);  // methods match exactly
}

TEST(KaClassTables, DeletingAClassFreesItsNodeAndDescriptors) {
    const int nodes = kaGetInterfaceCount();
    {
        TestClassFamily family;
        // Makes sure the family really adds nodes; otherwise the final comparison would hold
        // without proving anything.
        EXPECT_GT(kaGetInterfaceCount(), nodes);
    }
    EXPECT_EQ(kaGetInterfaceCount(), nodes);
}

// ---- Inheritance ------------------------------------------------------------------------------

TEST(KaClassInheritance, InheritedPropertiesComeFirstInTheSuperclassOrder) {
    TestClassFamily family;
    EXPECT_EQ(propertyNames(family.sub.get()),
              (std::vector<std::string>{"Position", "Pos", "Count", "Label"}));
    // The descriptor is shared; its class is the one that declared it.
    KaInterface* inherited = family.sub->getProperty("Position", true);
    // The subclass has a node of its own for an inherited property, and both nodes lead to the
    // same descriptor.
    EXPECT_NE(inherited, family.root->getProperty("Position", true));
    EXPECT_EQ(descriptorOf(inherited), descriptorOf(family.root->getProperty("Position", true)));
    EXPECT_EQ(descriptorOf(inherited)->getClass(), family.root.get());
    EXPECT_EQ(family.root->getSubclassCount(), 1);

    // The new "pos" displaces the inherited Pos by case in this class alone. Position and Count
    // keep their order in front, and the class's own property follows them.
    auto redefining = TestClassBuilder("Redefining")
                          .superClass(family.root.get())
                          .property("pos", doubleType())
                          .build();
    EXPECT_EQ(propertyNames(redefining.get()),
              (std::vector<std::string>{"Position", "Count", "pos"}));
    // "Pos" is also a prefix of Position, but a full-length match that differs in case beats a
    // prefix, so the lookup is not ambiguous.
    EXPECT_EQ(descriptorOf(redefining->getProperty("Pos", true))->getClass(), redefining.get());
    EXPECT_EQ(nameOf(family.root->getProperty("Pos", true)),
              "Pos");  // the superclass keeps its own
}

TEST(KaClassInheritance, SecondSuperclassChangesNothing) {
    TestClassFamily family;
    // The second call is ignored without an exception. Neither the subclass counts nor the
    // properties may show any trace of it.
    family.sub->setSuperClass(family.reserving.get());
    EXPECT_EQ(family.sub->getSuperClass(), family.root.get());
    EXPECT_EQ(family.root->getSubclassCount(), 1);
    EXPECT_EQ(family.reserving->getSubclassCount(), 0);
    EXPECT_EQ(family.sub->getProperty("Name", true), nullptr);
    // Three properties from the root and the class's own Label.
    EXPECT_EQ(family.sub->getNumberOfProperties(), 4);
}

TEST(KaClassInheritance, RuntimePropertiesAreCountedThroughTheChain) {
    test::ScopedTestMetaClasses meta;
    test::TestClass base("Base");
    auto* runtime = new TestPropInfo("Slot", doubleType(), {}, {});
    runtime->setRuntime(true);
    base.addProperty(runtime);
    base.addProperty(new TestPropInfo("Plain", doubleType(), {}, {}));
    test::TestClass derived("Derived");
    auto* own = new TestPropInfo("OwnSlot", doubleType(), {}, {});
    own->setRuntime(true);
    // The own property is added before the superclass is set, so the total must also be right when
    // inheritance comes later.
    derived.addProperty(own);
    derived.setSuperClass(&base);
    EXPECT_EQ(base.getNumberOfRuntimeProperties(), 1);
    // One inherited and one own; Plain is not a runtime property and is left out.
    EXPECT_EQ(derived.getNumberOfRuntimeProperties(), 2);
}

TEST(KaClassInheritance, EventsAreInheritedAndMethodsAreWalked) {
    TestClassFamily family;
    // Events are found without regard to case, unlike methods.
    KaInterface* changed = family.sub->getEvent("changed");
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->getObject(), family.root->getEvent("Changed")->getObject());
    EXPECT_EQ(static_cast<KaEventInfo*>(changed->getObject())->getClass(), family.root.get());
    EXPECT_EQ(family.sub->getMethod("reset"), nullptr);  // methods are not copied
    // The walk returns the superclass's own node, not a copy made for the subclass.
    EXPECT_EQ(family.sub->getAnyPublicMethod("reset"), family.root->getMethod("reset"));
}

TEST(KaClassInheritance, MethodWalksTestTheAccessLevel) {
    test::ScopedTestMetaClasses meta;
    auto a = TestClassBuilder("A")
                 .method("m", KaMethodInfo::kPublic)
                 .method("p", KaMethodInfo::kPrivate)
                 .build();
    auto b =
        TestClassBuilder("B").superClass(a.get()).method("m", KaMethodInfo::kProtected).build();
    auto c =
        TestClassBuilder("C").superClass(b.get()).method("own", KaMethodInfo::kPrivate).build();
    // The chain is C, B, A. A public walk from C passes over B's protected m and stops at A's. The
    // "any" walk first takes a method of the starting class at whatever level, then goes on as a
    // protected walk. The last class is not tested for access, so A's private p comes back even
    // from a public walk.
    struct Case {
        const char* walk;
        KaClass* start;
        const char* method;
        KaClass* found;  // null: none
    } cases[] = {
        {"public", c.get(), "m", a.get()},  // b's is protected
        {"protected", c.get(), "m", b.get()},
        {"any", c.get(), "m", b.get()},  // protected walk from the superclass
        {"any", b.get(), "m", b.get()},  // the class's own, whatever its level
        {"any", c.get(), "own", c.get()},
        {"public", c.get(), "p", a.get()},  // the root's method is returned as found
        {"public", c.get(), "none", nullptr},
        {"any", a.get(), "none", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.walk) + " " + k.start->getName() + "." + k.method);
        std::string walk = k.walk;
        KaInterface* got = walk == "public"      ? k.start->getAnyPublicMethod(k.method)
                           : walk == "protected" ? k.start->getAnyProtectedMethod(k.method)
                                                 : k.start->getAnyMethod(k.method);
        EXPECT_EQ(got, k.found ? k.found->getMethod(k.method) : nullptr);
    }
}

TEST(KaClassInheritance, ReadOnlyWhileInstancesOrSubclassesExist) {
    test::ScopedTestMetaClasses meta;
    test::TestClass cls("Mutable");
    // Clears the class's own flag, so that what isReadOnly answers from here on depends on its
    // instances and subclasses.
    cls.setReadOnly(false);
    EXPECT_FALSE(cls.isReadOnly());
    KaInterface* instance = cls.createObject(internalClient(), nullptr);
    EXPECT_TRUE(cls.isReadOnly());
    KaInterface::releaseReference(instance);
    EXPECT_FALSE(cls.isReadOnly());
    {
        // The inner block limits the subclass's life; its destruction has to lower the
        // superclass's count again.
        test::TestClass below("Below");
        below.setSuperClass(&cls);
        EXPECT_TRUE(cls.isReadOnly());
    }
    EXPECT_FALSE(cls.isReadOnly());  // the subclass is gone
}

// ---- Instances --------------------------------------------------------------------------------

TEST(KaClassInstances, RefusedConstructionCreatesNothing) {
    TestClassFamily family;
    family.root->constructible = false;
    // Counted before the attempt, so a node created ahead of the refusal and then left behind
    // would show.
    const int nodes = kaGetInterfaceCount();
    EXPECT_EQ(thrownId([&] { (void)family.root->createObject(internalClient(), nullptr); }),
              "TARSEL:class:CannotConstruct");
    EXPECT_EQ(kaGetInterfaceCount(), nodes);
    EXPECT_EQ(family.root->getInstanceCount(), 0);
}

TEST(KaClassInstances, CreationTellsTheDatabaseFirstAndDestructionLast) {
    TestClassFamily family;
    std::vector<std::string> log;
    // Instances of the database write their initial values through property
    // access, which looks at the database's listeners: a real database.
    auto* db = new KaDatabase("db", nullptr);
    // Holds the database for the whole test; the reference from its creation can then be released
    // without destroying it.
    ExternalRefHold dbHold(db->getInterface());
    KaInterface::releaseReference(db->getInterface());
    RecordingListener onDatabase(&log, "db:");
    for (KaEventInfo* e :
         {KaClass::classInstanceCreatedEvent(), KaClass::classInstanceBeingDestroyedEvent()})
        db->addListener(&onDatabase, nullptr, e);
    // Set on the subclass, so the instance created below belongs to the database being listened
    // to.
    family.sub->database = db;
    RecordingListener onRoot(&log, "root:"), onSub(&log, "sub:");
    for (KaEventInfo* e :
         {KaClass::classInstanceCreatedEvent(), KaClass::classInstanceBeingDestroyedEvent()}) {
        family.root->addListener(&onRoot, family.root.get(), e);
        family.sub->addListener(&onSub, family.sub.get(), e);
    }

    test::OwnedNode parent("parent");
    RecordingListener onParent(&log, "parent:");
    parent->addListener(&onParent, parent.get(), KaInterface::objectChildAddedEvent());
    KaInterface* instance = family.sub->createObject(internalClient(), parent.get());
    EXPECT_EQ(instance->getState(), KaInterface::kActive);
    // An instance of the subclass counts as one of the superclass too.
    EXPECT_EQ(family.root->getInstanceCount(), 1);
    // The node joins its parent before creation is announced. The announcement then goes to the
    // database, the class itself and finally its superclass.
    EXPECT_EQ(log,
              (std::vector<std::string>{"parent:ObjectChildAdded", "db:ClassInstanceCreated",
                                        "sub:ClassInstanceCreated", "root:ClassInstanceCreated"}));
    log.clear();
    // Destruction does not use up the test's own reference, which is released separately below.
    // The classes are told first and the database last.
    instance->destroy(internalClient());
    EXPECT_EQ(log, (std::vector<std::string>{"sub:ClassInstanceBeingDestroyed",
                                             "root:ClassInstanceBeingDestroyed",
                                             "db:ClassInstanceBeingDestroyed"}));
    KaInterface::releaseReference(instance);
    EXPECT_EQ(family.root->getInstanceCount(), 0);
}

TEST(KaClassInstances, AFailingListenerLeavesNoInstanceBehind) {
    TestClassFamily family;
    RecordingListener failing(nullptr);
    // Throwing from the listener interrupts createObject after the instance has been made, at the
    // moment its creation is announced.
    failing.onEvent = [](KaEvent*) -> bool {
        throw new ErrorIdException(makeMessageId(kClassComponent, "Test"));
    };
    family.root->addListener(&failing, family.root.get(), KaClass::classInstanceCreatedEvent());
    const int nodes = kaGetInterfaceCount();
    // The listener's exception reaches the caller unchanged, while the unfinished instance is
    // undone: both the node count and the instance count go back.
    EXPECT_EQ(thrownId([&] { (void)family.root->createObject(internalClient(), nullptr); }),
              "TARSEL:class:Test");
    EXPECT_EQ(kaGetInterfaceCount(), nodes);
    EXPECT_EQ(family.root->getInstanceCount(), 0);
}

// ---- Class-instance events
// -----------------------------------------------------------------------

TEST(KaClassEvents, FixedEventsAreFoundByNameForTheirSourceKind) {
    TestClassFamily family;
    KaClass* cls = family.root.get();
    KaPropInfo* prop = descriptorOf(cls->getProperty("Count", true));
    // Calling through the base type lets one loop serve both kinds of source; the dynamic type
    // decides which names are known.
    const KaEventSource* asClass = cls;
    const KaEventSource* asProperty = prop;
    // Names must match in case, and neither kind of source knows the other's events, so a null
    // expectation covers both.
    struct Case {
        const KaEventSource* source;
        const char* name;
        KaEventInfo* expected;
    } cases[] = {
        {asClass, "ClassInstanceCreated", KaClass::classInstanceCreatedEvent()},
        {asClass, "ClassInstanceBeingDestroyed", KaClass::classInstanceBeingDestroyedEvent()},
        {asClass, "ClassInstancePostRead", KaClass::classInstancePostReadEvent()},
        {asClass, "ClassInstancePreWrite", KaClass::classInstancePreWriteEvent()},
        {asClass, "ClassInstanceReadError", KaClass::classInstanceReadErrorEvent()},
        {asClass, "PropertyPreSet", nullptr},
        {asClass, "classinstancecreated", nullptr},
        {asProperty, "PropertyPreGet", KaPropInfo::propertyPreGetEvent()},
        {asProperty, "PropertyPreSet", KaPropInfo::propertyPreSetEvent()},
        {asProperty, "PropertyPostGet", KaPropInfo::propertyPostGetEvent()},
        {asProperty, "PropertyPostSet", KaPropInfo::propertyPostSetEvent()},
        {asProperty, "ClassInstanceCreated", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.source->getInternalEvent(c.name), c.expected);
        if (c.expected) {
            EXPECT_STREQ(c.expected->getName(), c.name);
            EXPECT_EQ(c.expected->getEventDataDescription(), nullptr);
            EXPECT_EQ(c.expected->getClass(), nullptr);
            EXPECT_FALSE(c.expected->isReadOnly());
        }
    }
}

TEST(KaClassEvents, JavaInterfaceFactoryIsCalledOnlyWhenRegistered) {
    // Static, so that the captureless lambda can change it.
    static int calls = 0;
    KaClass::createJavaInterface(nullptr, "a", "b");  // nothing registered: nothing happens
    KaClass::registerCreateJavaInterfaceFcn([](KaClass*, const char* a, const char* b) {
        // Adds 1 only if both strings arrive in the right order. A call with swapped arguments
        // adds 0 and so fails the final check.
        calls += std::string(a) == "a" && std::string(b) == "b";
    });
    KaClass::createJavaInterface(nullptr, "a", "b");
    KaClass::registerCreateJavaInterfaceFcn(nullptr);
    KaClass::createJavaInterface(nullptr, "a", "b");
    // Of the three calls just the middle one meets a registered function; null takes the
    // registration away again.
    EXPECT_EQ(calls, 1);
}

TEST(KaClassData, AccessFlagsAndClassListsAreCopies) {
    test::ScopedTestMetaClasses meta;
    test::TestClass cls("Data");
    StringVector flags;
    flags.addElement("Hidden");
    flags.addElement("Sealed");
    // Has to disappear: setting the list replaces what was there, which is why the count below is
    // 2 and not 3.
    cls.addAccessFlag("Old");
    cls.setAccessFlags(&flags);
    // Changes the caller's list after it was handed over. The class must still answer "Hidden",
    // because it keeps its own copy.
    flags.setElementAt("Changed", 0);
    ASSERT_EQ(cls.getAccessFlags()->count, 2);
    EXPECT_STREQ(cls.getAccessFlags()->elementAt(0), "Hidden");
    cls.removeAccessFlag("Hidden");
    // Removing the first flag moves "Sealed" from index 1 to index 0.
    EXPECT_STREQ(cls.getAccessFlags()->elementAt(0), "Sealed");

    cls.setJavaInterfaces(&flags);
    cls.setSuperiorClasses(&flags);
    // Null is accepted and gives an empty list.
    cls.setInferiorClasses(nullptr);
    EXPECT_NE(cls.getJavaInterfaces(), &flags);
    EXPECT_STREQ(cls.getJavaInterfaces()->elementAt(0), "Changed");
    EXPECT_EQ(cls.getSuperiorClasses().count, 2);
    EXPECT_EQ(cls.getInferiorClasses().count, 0);
}

}  // namespace
}  // namespace kad

TEST(KaClassTables, RemovedDescriptorsAreFreedThroughTheirNodes) {
    // The property meta-class owns the descriptors through their nodes.
    static int alive = 0;
    // Counts living descriptors through its constructor and destructor, so the test sees the
    // objects themselves being freed and not just their nodes.
    struct Counted final : kad::KaPropInfoTemplate {
        explicit Counted(const char* n) {
            name = n;
            ++alive;
        }
        ~Counted() override { --alive; }
        void* getValue(kad::KaDatabaseClient*, kad::KaInterface*) override { return nullptr; }
        void setValue(kad::KaDatabaseClient*, kad::KaInterface*, void*) override {}
    };
    // Taken before the class exists, so the last check covers the class's own node as well as
    // those of its descriptors.
    const int nodes = kaGetInterfaceCount();
    {
        std::unique_ptr<kad::test::TestClass> cls = kad::test::TestClassBuilder("Plain").build();
        cls->addProperty(new Counted("Width"));
        cls->addProperty(new Counted("width"));  // replaces the first by case
        // Two were created and the replaced one is already freed, not kept until the class goes.
        EXPECT_EQ(alive, 1);
        // Destroying the node alone must free its descriptor; the test makes no call to remove it
        // from the class.
        cls->getProperty("Width", true)
            ->destroyUnconditional(kad::KaDatabaseClient::getInternalClient());
        EXPECT_EQ(alive, 0);
        // Left in place on purpose, so that the class's destructor has a descriptor to free.
        cls->addProperty(new Counted("Depth"));
    }
    EXPECT_EQ(alive, 0);  // the last one went with its class
    EXPECT_EQ(kaGetInterfaceCount(), nodes);
}
