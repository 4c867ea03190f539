// Schema_test.cpp - packages and classes defined through "schema.package" and "schema.class".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaApplicationManager.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/classmodel/KaRuntimeClass.hpp"
#include "kad/classmodel/KaRuntimePropInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/kad.h"
#include "kad/meta/AppInfoKaClass.hpp"
#include "kad/meta/ClassInfoKaClass.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/transactions/KaTransaction.hpp"
#include "kad/types/HandleTypes.hpp"
#include "kad/types/ListTypes.hpp"
#include "kad/types/NumberTypes.hpp"
#include "meta/MetaTesting.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/CountingType.hpp"
#include "support/TestClasses.hpp"
#include "testing/AllocationFailure.hpp"

namespace kad {
namespace {

// The initializer registers the environment during static initialization, before the tests are
// run. The variable is there just to make that call, so nothing reads it.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addAccessEnvironment();

using test::callMethod;
using test::construct;
using test::CountingType;
using test::MetaRead;
using test::metaWrite;
using test::MethodCall;
using test::thrownId;

KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }

KaClass* packageMeta() { return SchemaUtil::getClassOfSchemaApp(); }
KaClass* classMeta() { return SchemaUtil::getClassOfSchemaClass(); }
// The cast is unchecked, so pass a node whose object really is a class. A package node or an
// instance would be misread without an error.
KaClass* classOf(KaInterface* node) { return static_cast<KaClass*>(node->getObject()); }

// Consumes the result: the byte is read first, then the output is destroyed, so pass each call
// here once. A null output reads as false.
bool boolOf(const MethodCall& call) {
    const bool on = call.output && *static_cast<std::uint8_t*>(call.output) != 0;
    BooleanDataType::getType()->destroy(call.output);
    return on;
}

/// Adds a run-time property at the class's next slot, as the property meta-class does.
KaRuntimePropInfo* addRuntimeProperty(KaClass* cls, const char* name, KaDataType* type) {
    // Read before the property is added, so the count is the next free index. With X and Y
    // inherited at 0 and 1, Z on Point3b gets 2.
    const int index = cls->getNumberOfRuntimeProperties();
    // A class with a superclass needs the other descriptor kind, which keeps its values in a
    // vector attached to the instance, because the object itself has slots for the superclass's
    // properties alone.
    KaRuntimePropInfo* prop = cls->getSuperClass() ? new KaRuntimeSubClassPropInfo(name, index)
                                                   : new KaRuntimePropInfo(name, index);
    // The type is set before the class gets the descriptor, so the class is not handed one without
    // a type.
    prop->setDataType(type);
    cls->addProperty(prop);
    return prop;
}

// The value is destroyed as soon as the write returns, so later reads depend on the property
// holding its own copy. The live count checked in the fixture's destructor would show a leak on
// either side.
void setInt(KaInterface* node, KaPropInfo* prop, CountingType& type, int v) {
    void* value = type.make(v);
    node->set(internal(), prop, value);
    type.destroy(value);
}

// The number is copied out before the value is handed back, since the pointer must not be read
// after release.
int getInt(KaInterface* node, KaPropInfo* prop) {
    void* v = node->get(internal(), prop);
    const int result = CountingType::valueOf(v);
    node->release(internal(), prop, v);
    return result;
}

/// A package "geo" made through schema.package; its node is destroyed at the end.
class SchemaTest : public ::testing::Test {
protected:
    // The reference that construct returns belongs to the fixture, which drops it in the
    // destructor.
    SchemaTest() { packageNode = construct(packageMeta(), {const_cast<char*>("geo")}); }
    // Doubles as a leak check for each test. A live instance, or a class that still has
    // subclasses, makes the package refuse destruction, so tests must clear these and drop their
    // own references before they end.
    ~SchemaTest() override {
        // Some tests destroy the package themselves, and then this step is skipped.
        if (!packageNode->isDestroyed()) packageNode->destroy(internal());
        EXPECT_TRUE(packageNode->isDestroyed()) << "the package refused to go";
        // The node stays readable after destroy while this reference is held. It has to go before
        // the counts below, or the node itself would be counted as left over.
        KaInterface::releaseReference(packageNode);
        EXPECT_EQ(KaApplicationManager::getApplication("geo"), nullptr);
        EXPECT_EQ(type.live(), 0);
        EXPECT_EQ(kaGetInterfaceCount(), before);
    }
    KaApplication* package() const { return static_cast<KaApplication*>(packageNode->getObject()); }
    /// A new class node (the test's reference) named `name`, deriving from `super`'s node.
    KaInterface* defineClass(const char* name, KaInterface* super = nullptr) {
        // The arguments are positional: package, name, superclass. No superclass means a shorter
        // list, not a null third entry, which the meta-class refuses with InvalidSuperclass.
        std::vector<void*> args{packageNode, const_cast<char*>(name)};
        if (super) args.push_back(super);
        return construct(classMeta(), args);
    }

    // Member initializers run before the constructor's body, so this count is taken before the
    // package and its database add their nodes.
    int before = kaGetInterfaceCount();
    CountingType type;
    KaInterface* packageNode = nullptr;
};

TEST_F(SchemaTest, PackageConstructionRegistersAPackageWithItsDefaultDatabase) {
    EXPECT_EQ(packageNode->getDatabaseClass(), packageMeta());
    EXPECT_EQ(KaApplicationManager::getApplication("geo"), packageNode);
    EXPECT_TRUE(package()->isDynamic());
    EXPECT_STREQ(MetaRead(packageNode, "Name").text(), "geo");
    metaWrite(packageNode, "Name", const_cast<char*>("other"));
    EXPECT_STREQ(package()->getName(), "geo") << "setting the name changes nothing";
    {
        // The block hands the database back before the default is changed further down.
        MetaRead db(packageNode, "DefaultDatabase");
        ASSERT_NE(db.get(), nullptr);
        EXPECT_STREQ(
            static_cast<KaDatabase*>(static_cast<KaInterface*>(db.get())->getObject())->getName(),
            "geo_package_default_database");
    }
    // A package made from host code may choose another default database.
    auto* chosen = new KaDatabase("chosen", nullptr);
    // The property takes the database's node, not the KaDatabase pointer.
    metaWrite(packageNode, "DefaultDatabase", chosen->getInterface());
    EXPECT_EQ(package()->getDefaultDatabase(), chosen);
    // Writing null drops the choice. The name check after the refused write below finds the
    // package's own default database again. The switch comes before the test gives up its
    // reference to the chosen one.
    metaWrite(packageNode, "DefaultDatabase", nullptr);
    KaInterface::releaseReference(chosen->getInterface());
    // Only a database node will do, and only for a package made from host code.
    std::string message;
    EXPECT_EQ(thrownId([&] { metaWrite(packageNode, "DefaultDatabase", packageNode); }, &message),
              "TARSEL:class:WrongObjectType");
    EXPECT_EQ(package()->getDefaultDatabase()->getName(),
              std::string("geo_package_default_database"));
    // The schema package was not made through schema.package, so even a null write is refused
    // here, though the same write worked on "geo".
    KaInterface* schemaNode = SchemaUtil::getSchemaApp()->getInterface();
    EXPECT_EQ(thrownId([&] { metaWrite(schemaNode, "DefaultDatabase", nullptr); }, &message),
              "TARSEL:class:ReadOnlyClass");
    EXPECT_NE(message.find("package"), std::string::npos) << message;
    metaWrite(packageNode, "JavaPackage", const_cast<char*>("org.geo"));
    EXPECT_STREQ(MetaRead(packageNode, "JavaPackage").text(), "org.geo");
    EXPECT_TRUE(MetaRead(packageNode, "Documented").flag());
}

TEST_F(SchemaTest, EveryPackageAndClassNodeHasItsMetaClass) {
    EXPECT_EQ(SchemaUtil::getSchemaApp()->getInterface()->getDatabaseClass(), packageMeta());
    // The chain of meta-classes ends here: schema.class is described by itself.
    EXPECT_EQ(classMeta()->getInterface()->getDatabaseClass(), classMeta());
    EXPECT_STREQ(classMeta()->getFullName(), "schema.class");
    EXPECT_STREQ(packageMeta()->getFullName(), "schema.package");
    // A class built by host code, without a call to the meta-class, still gets schema.class as the
    // class of its node.
    auto compiled = test::TestClassBuilder("Compiled").build();
    EXPECT_EQ(compiled->getInterface()->getDatabaseClass(), classMeta());
    EXPECT_TRUE(SchemaUtil::isSchemaObject(compiled->getInterface()));
    EXPECT_TRUE(SchemaUtil::isSchemaObject(packageNode));
    // A bare node with no class or object behind it, as the counterexample for isSchemaObject.
    NodeRef plain = NodeRef::adopt(new KaInterface(nullptr, nullptr, nullptr, kSubTypeLibrary));
    EXPECT_FALSE(SchemaUtil::isSchemaObject(plain.get()));
}

TEST_F(SchemaTest, ClassesDefinedAtRunTimeHoldValuesOfInstancesInATree) {
    // Declared before the class that uses it, so it is destroyed after that class even when a
    // failed ASSERT leaves the test early.
    CountingType compiledType;
    auto compiled = test::TestClassBuilder("Body").property("Mass", &compiledType).build();
    KaInterface* point = defineClass("Point");
    KaInterface* point3 = defineClass("Point3", point);
    KaInterface* labelled = defineClass("Labelled", compiled->getInterface());
    for (KaInterface* n : {point, point3, labelled}) {
        EXPECT_EQ(n->getDatabaseClass(), classMeta());
        EXPECT_EQ(classOf(n)->getPackage(), package());
    }
    EXPECT_NE(dynamic_cast<KaRuntimeClass*>(classOf(point)), nullptr);
    EXPECT_NE(dynamic_cast<KaRuntimeSubClass*>(classOf(point3)), nullptr);
    EXPECT_EQ(package()->getLocalClass("Point3"), point3);
    EXPECT_STREQ(classOf(point3)->getFullName(), "geo.Point3");

    KaRuntimePropInfo* x = addRuntimeProperty(classOf(point), "X", &type);
    KaRuntimePropInfo* y = addRuntimeProperty(classOf(point), "Y", &type);
    // The factory value can be destroyed right after it is set. The child created later still
    // reads 5, so the descriptor does not depend on this copy.
    void* factory = type.make(5);
    y->setFactoryDefault(factory);
    type.destroy(factory);
    // The subclass takes the inherited properties through the tables it built
    // from its superclass when it was made, so the superclass's properties
    // must exist first: a second subclass sees them.
    KaInterface* point3b = defineClass("Point3b", point);
    KaRuntimePropInfo* z = addRuntimeProperty(classOf(point3b), "Z", &type);
    EXPECT_EQ(z->getIndex(), 2);
    KaRuntimePropInfo* label = addRuntimeProperty(classOf(labelled), "Label", &type);

    // One tree mixes three classes: a Point at the top, with a Point3b and a Labelled instance
    // below it.
    KaInterface* root = classOf(point)->createObject(internal(), nullptr);
    KaInterface* child = classOf(point3b)->createObject(internal(), root);
    KaInterface* other = classOf(labelled)->createObject(internal(), root);
    EXPECT_EQ(child->getUp(), root);
    // Y was not set on this instance, and the property is defined on the superclass, so the
    // factory value reaches instances of a subclass too.
    EXPECT_EQ(getInt(child, y), 5) << "factory value";
    setInt(child, x, type, 1);
    setInt(child, z, type, 3);
    setInt(other, label, type, 4);
    // X and Y come from the object's own vector and Z from the attached one, yet all are read
    // through the same calls.
    EXPECT_EQ((std::vector<int>{getInt(child, x), getInt(child, y), getInt(child, z),
                                getInt(other, label)}),
              (std::vector<int>{1, 5, 3, 4}));
    // The superclass's two slots are the object; the attached vector has
    // three slots of which only the subclass's own, slot 2, is used.
    EXPECT_EQ(static_cast<Vector*>(child->getObject())->count, 2);
    auto* attached =
        static_cast<Vector*>(child->getAttachment(KaRuntimeSubClassPropInfo::runtimeSubClassKey()));
    ASSERT_NE(attached, nullptr);
    ASSERT_EQ(attached->count, 3);
    EXPECT_EQ(attached->elementData[0], nullptr);
    EXPECT_EQ(attached->elementData[1], nullptr);
    EXPECT_EQ(CountingType::valueOf(attached->elementData[2]), 3);

    // Writes take the normal road: instance, class and database listeners hear them.
    struct Counting final : KaListener {
        // The comma expression counts the event and then returns true.
        bool handleEvent(KaEvent*) override { return ++heard, true; }
        int heard = 0;
    } onNode, onClass, onDatabase;
    // The instance lives in the default database of its class's package, which is why a listener
    // on that database can hear the write.
    KaDatabase* db = child->getDatabase();
    ASSERT_EQ(db, package()->getDefaultDatabase());
    KaEventInfo* postSet = KaPropInfo::propertyPostSetEvent();
    child->addListener(&onNode, z, postSet);
    classOf(point3b)->addListener(&onClass, z, postSet);
    // Node and class listeners name Z, while this one passes no property and still hears the write
    // to Z.
    db->addListener(&onDatabase, nullptr, postSet);
    // Z goes from 3 to 6, so each listener hears one event. The second write finds 6 already
    // there.
    setInt(child, z, type, 6);
    setInt(child, z, type, 6);  // AbortSet: nothing to hear
    EXPECT_EQ((std::vector<int>{onNode.heard, onClass.heard, onDatabase.heard}),
              (std::vector<int>{1, 1, 1}));
    // The listeners are locals of this test, so they must be removed before it ends, with the same
    // property and event they were added with.
    child->removeListener(&onNode, z, postSet);
    classOf(point3b)->removeListener(&onClass, z, postSet);
    db->removeListener(&onDatabase, nullptr, postSet);

    // The class node describes the class.
    {
        // The reads sit in a block so that the nodes and lists they hold are handed back before
        // the classes are released and cleared below.
        MetaRead supers(point3b, "Superclasses");
        auto* list = static_cast<Vector*>(supers.get());
        ASSERT_EQ(list->count, 1);
        EXPECT_EQ(list->elementData[0], point);
        EXPECT_EQ(MetaRead(point3b, "Package").get(), packageNode);
        EXPECT_STREQ(MetaRead(point3b, "Name").text(), "Point3b");
        // Point has both X and Y, yet this read yields a single node, that of X, and not a list.
        MetaRead properties(point, "Properties");
        EXPECT_EQ(properties.get(), x->getInterface());
    }
    MethodCall found = callMethod(classMeta(), "findprop", {point3b, const_cast<char*>("Z")});
    EXPECT_EQ(found.count, 1);
    EXPECT_EQ(found.output, z->getInterface());
    // The output carries a reference that the caller must drop, or the fixture's node count would
    // not match.
    KaInterface::releaseReference(static_cast<KaInterface*>(found.output));
    // Signature 0 compares with a class node and signature 1 with a full name. A class counts as
    // derived from itself, and a name that matches no class gives false, not an error.
    struct Case {
        KaInterface* cls;
        int signature;
        void* other;
        bool derived;
    } cases[] = {
        {point3b, 0, point, true},
        {point, 0, point, true},
        {point, 0, point3b, false},
        {point3b, 1, const_cast<char*>("geo.Point"), true},
        {point3b, 1, const_cast<char*>("geo.Nowhere"), false},
        {labelled, 0, compiled->getInterface(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(classOf(c.cls)->getName());
        EXPECT_EQ(boolOf(callMethod(classMeta(), "isDerivedFrom", {c.cls, c.other}, c.signature)),
                  c.derived);
    }

    // The test still holds references to all three instances, so they are released after the tree
    // is destroyed and not by it.
    root->destroy(internal());
    for (KaInterface* n : {root, child, other}) KaInterface::releaseReference(n);
    for (KaInterface* n : {point, point3, point3b, labelled}) KaInterface::releaseReference(n);
    // A class with subclasses is read-only, and its package's node refuses to
    // go until the package's classes are cleared.
    packageNode->destroy(internal());
    // Point still has Point3 and Point3b as subclasses, which is enough to refuse even though no
    // instances remain.
    EXPECT_FALSE(packageNode->isDestroyed());
    callMethod(packageMeta(), "clearClasses", {packageNode});
    packageNode->destroy(internal());
    EXPECT_TRUE(packageNode->isDestroyed());
    // Labelled derived from this host-built class, so its link must be gone before the class is
    // deleted on the next line.
    EXPECT_EQ(compiled->getSubclassCount(), 0) << "the package's classes went with it";
    compiled.reset();
    EXPECT_EQ(compiledType.live(), 0);
}

TEST_F(SchemaTest, ConstructionFailuresLeaveNothingBehind) {
    KaInterface* existing = defineClass("Taken");
    NodeRef notAPackage =
        NodeRef::adopt(new KaInterface(nullptr, nullptr, nullptr, kSubTypeLibrary));
    // A node that does have an object, but one that is not a package. It tests a different path
    // from the node with no object.
    KaInterface* plainInstance = classOf(existing)->createObject(internal(), nullptr);
    char name[] = "Fresh";
    char empty[] = "";
    // The rows also fix the order of the checks. Four arguments with a good package give
    // TooManyClassArgs, but with a null package they give InvalidPackageHandle, so the package is
    // looked at before the count.
    struct Case {
        const char* what;
        KaClass* meta;
        std::vector<void*> args;
        const char* id;
    } cases[] = {
        {"package without name", packageMeta(), {}, "TARSEL:class:PackageNeedsName"},
        {"package with null name", packageMeta(), {nullptr}, "TARSEL:class:PackageNeedsName"},
        {"package with empty name", packageMeta(), {empty}, "TARSEL:class:PackageNeedsName"},
        {"package name taken",
         packageMeta(),
         {const_cast<char*>("geo")},
         "TARSEL:class:ApplicationRedefined"},
        {"class without name", classMeta(), {packageNode}, "TARSEL:class:ClassNeedsName"},
        {"null package", classMeta(), {nullptr, name}, "TARSEL:class:InvalidPackageHandle"},
        {"package without object",
         classMeta(),
         {notAPackage.get(), name},
         "TARSEL:class:InvalidPackageHandle"},
        {"instance as package",
         classMeta(),
         {plainInstance, name},
         "TARSEL:class:InvalidPackageHandle"},
        {"null name", classMeta(), {packageNode, nullptr}, "TARSEL:class:EmptyClass"},
        {"empty name", classMeta(), {packageNode, empty}, "TARSEL:class:EmptyClass"},
        {"null superclass",
         classMeta(),
         {packageNode, name, nullptr},
         "TARSEL:class:InvalidSuperclass"},
        {"package as superclass",
         classMeta(),
         {packageNode, name, packageNode},
         "TARSEL:class:InvalidSuperclass"},
        {"too many arguments",
         classMeta(),
         {packageNode, name, existing, existing},
         "TARSEL:class:TooManyClassArgs"},
        {"too many, bad package first",
         classMeta(),
         {nullptr, name, existing, existing},
         "TARSEL:class:InvalidPackageHandle"},
        {"class name taken",
         classMeta(),
         {packageNode, const_cast<char*>("Taken")},
         "TARSEL:class:ClassRedefined"},
        {"class name taken, with superclass",
         classMeta(),
         {packageNode, const_cast<char*>("Taken"), existing},
         "TARSEL:class:ClassRedefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted afresh for each row, so a leak is reported under the row that caused it.
        const int nodes = kaGetInterfaceCount();
        std::string message;
        // The release matters only if construction wrongly succeeds. The row then fails on the
        // missing error id.
        EXPECT_EQ(
            thrownId([&] { KaInterface::releaseReference(construct(c.meta, c.args)); }, &message),
            c.id);
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(kaGetInterfaceCount(), nodes) << "nothing half-made is left";
        EXPECT_EQ(package()->getLocalClass("Fresh"), nullptr);
        // A refused redefinition must leave the first class registered under its name.
        EXPECT_EQ(package()->getLocalClass("Taken"), existing);
    }
    // The last row named this class as superclass before failing, so a link left behind would show
    // up here.
    EXPECT_EQ(classOf(existing)->getSubclassCount(), 0);
    // The instance goes before its class, because a class with instances cannot be destroyed and
    // would hold up the package.
    KaInterface::releaseReference(plainInstance);
    KaInterface::releaseReference(existing);
}

TEST_F(SchemaTest, ClassConstructionThatRunsOutOfMemoryLeavesNothingBehind) {
    KaInterface* super = defineClass("Super");
    const int nodes = kaGetInterfaceCount();
    // Each pass makes a later allocation fail: the first with n = 1, the second with n = 2, and so
    // on, so the construction is broken off at successive points.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        const long failures = AllocationFailures::failureCount();
        KaInterface* cls = nullptr;
        bool outOfMemory = false;
        {
            // The scope ends before the checks below, so their own allocations are not made to
            // fail.
            AllocationFailureScope failing(AllocationFailureScope::Kind::Nth, n);
            try {
                cls = defineClass("Sub", super);
            } catch (Exception* e) {
                // Exceptions are thrown as pointers, so the handler has to delete them. The
                // pointer stays valid for the checks in this block.
                std::unique_ptr<Exception> owned(e);
                outOfMemory = dynamic_cast<OutOfMemoryException*>(e) != nullptr;
                if (!outOfMemory) ADD_FAILURE() << e->getMessage();
            }
        }
        if (cls) {
            // The class must go before the next pass, or the name "Sub" would be taken and the
            // error would be ClassRedefined.
            cls->destroy(internal());
            EXPECT_TRUE(cls->isDestroyed());
            KaInterface::releaseReference(cls);
            EXPECT_EQ(kaGetInterfaceCount(), nodes);
            // Success alone does not end the loop, since a failed allocation may have been
            // absorbed on the way. An unchanged failure count means n lies beyond the last
            // allocation, so every point has been tried.
            if (AllocationFailures::failureCount() == failures) break;
            continue;
        }
        EXPECT_TRUE(outOfMemory);
        EXPECT_EQ(package()->getLocalClass("Sub"), nullptr);
        EXPECT_EQ(classOf(super)->getSubclassCount(), 0);
        EXPECT_EQ(kaGetInterfaceCount(), nodes);
        // Bounds the loop in case construction keeps failing.
        ASSERT_LT(n, 400) << "construction never succeeded";
    }
    KaInterface::releaseReference(super);
}

TEST_F(SchemaTest, ClassesWithInstancesAreReadOnlyAndStay) {
    KaInterface* cls = defineClass("Used");
    addRuntimeProperty(classOf(cls), "Value", &type);
    metaWrite(cls, "Description", const_cast<char*>("before"));
    // This live instance is what makes the class read-only. The Description write just above still
    // went through.
    KaInterface* instance = classOf(cls)->createObject(internal(), nullptr);
    StringVector names;
    names.addElement("x");
    std::uint8_t on = 1, off = 0;
    struct Case {
        const char* property;
        void* value;
    } refused[] = {{"Description", const_cast<char*>("after")},
                   {"AccessFlags", &names},
                   {"Handle", &off},
                   {"SuperiorClasses", &names},
                   {"InferiorClasses", &names}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.property);
        std::string message;
        EXPECT_EQ(thrownId([&] { metaWrite(cls, c.property, c.value); }, &message),
                  "TARSEL:class:ReadOnlyClass");
        EXPECT_NE(message.find("class"), std::string::npos) << message;
    }
    EXPECT_STREQ(MetaRead(cls, "Description").text(), "before");
    // The flag is set and then put back, so the rest of the test sees the class as it was.
    metaWrite(cls, "Global", &on);
    EXPECT_TRUE(classOf(cls)->isGlobal()) << "Global has no read-only check";
    metaWrite(cls, "Global", &off);
    // Its node refuses destruction, and so does the package's.
    cls->destroy(internal());
    EXPECT_FALSE(cls->isDestroyed());
    packageNode->destroy(internal());
    EXPECT_FALSE(packageNode->isDestroyed());
    EXPECT_TRUE(boolOf(callMethod(packageMeta(), "anyClassesInUse", {packageNode})));

    // Dropping the last reference removes the instance, so the class is no longer in use. The same
    // write and destroy calls that were refused above now succeed.
    KaInterface::releaseReference(instance);
    EXPECT_FALSE(boolOf(callMethod(packageMeta(), "anyClassesInUse", {packageNode})));
    metaWrite(cls, "Description", const_cast<char*>("after"));
    cls->destroy(internal());
    EXPECT_TRUE(cls->isDestroyed());
    EXPECT_EQ(package()->getLocalClass("Used"), nullptr);
    KaInterface::releaseReference(cls);
}

TEST_F(SchemaTest, UndoneClassOutlivingItsUndonePackageGoesSafely) {
    // The undo keeps the deleted class and package nodes in its operations;
    // the package is freed first, the class when the transaction goes.
    KaDatabase* db = SchemaUtil::getSchemaApp()->getDefaultDatabase();
    // This database belongs to the schema package and is shared with other tests, so its undo
    // setting is saved here and restored at the end.
    const bool undoWas = db->isUndo();
    db->setUndo(true);
    db->beginTransaction();
    KaTransaction* t = db->getCurrentTransaction();
    t->setInversePersistence(true);
    {
        // Keeps the transaction alive through commit and undo. The end of the block lets it go,
        // and with it the operations that still hold the class.
        ExternalRefHold held(t->getInterface());
        KaInterface* pkg = construct(packageMeta(), {const_cast<char*>("undone")});
        KaInterface* cls = construct(classMeta(), {pkg, const_cast<char*>("Gone")});
        EXPECT_EQ(static_cast<KaApplication*>(pkg->getObject())->getLocalClass("Gone"), cls);
        // Both references are dropped before the commit, so the test itself does not keep the
        // nodes alive past the undo.
        KaInterface::releaseReference(cls);
        KaInterface::releaseReference(pkg);
        t->commit(nullptr);
        KaErrorStatus status;
        t->undo(&status);
        EXPECT_EQ(status.getNumberOfErrors(), 0);
    }
    EXPECT_EQ(KaApplicationManager::getApplication("undone"), nullptr);
    db->setUndo(undoWas);
}

TEST_F(SchemaTest, ValueClassInstancesCompareByTheirProperties) {
    KaInterface* cls = defineClass("Value");
    KaRuntimePropInfo* v = addRuntimeProperty(classOf(cls), "V", &type);
    std::uint8_t off = 0;
    // Turning Handle off makes instances compare by value. It has to happen before the first
    // instance exists, because the class is read-only after that.
    metaWrite(cls, "Handle", &off);
    EXPECT_FALSE(MetaRead(cls, "Handle").flag());
    KaInterface* first = classOf(cls)->createObject(internal(), nullptr);
    KaInterface* second = classOf(cls)->createObject(internal(), nullptr);
    KaInterfaceType* handle = KaInterfaceType::getType();
    setInt(first, v, type, 2);
    // The first holds 2 and the second was not set, so they differ. Once both hold 2 they are
    // equal, though they are still two separate nodes.
    EXPECT_FALSE(handle->isEqual(first, second));
    setInt(second, v, type, 2);
    EXPECT_TRUE(handle->isEqual(first, second));
    for (KaInterface* n : {first, second, cls}) KaInterface::releaseReference(n);
}

TEST_F(SchemaTest, PackageMethodsFindAndClearClasses) {
    KaInterface* a = defineClass("A");
    KaInterface* b = defineClass("B", a);
    MethodCall one = callMethod(packageMeta(), "findclass", {packageNode, const_cast<char*>("B")});
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.output, b);
    KaInterface::releaseReference(static_cast<KaInterface*>(one.output));
    // The package keeps B without this reference: the full list below still has two entries.
    KaInterface::releaseReference(b);
    // Static because the hook is a plain function pointer, so its lambda cannot capture a local.
    // The reset on the next line keeps the count right when the test is repeated in one process.
    static int loads = 0;
    loads = 0;
    KaApplication::registerAllClassSearchFcn([](KaApplication*) { ++loads; });
    // Signature 1 takes just the package and lists all its classes. It runs the registered search
    // once first, so that classes not yet loaded can be added.
    MethodCall all = callMethod(packageMeta(), "findclass", {packageNode}, 1);
    // The hook is global, so it is removed at once to keep it from later tests.
    KaApplication::registerAllClassSearchFcn(nullptr);
    EXPECT_EQ(loads, 1);
    auto* list = static_cast<Vector*>(all.output);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->elementData[0], a);
    // The list is destroyed through its type, which also gives back the class references it holds.
    KaInterfaceVectorType::getType()->destroy(list);

    MethodCall db = callMethod(packageMeta(), "database",
                               {packageNode, const_cast<char*>("geo_package_default_database")});
    ASSERT_EQ(db.count, 1);
    EXPECT_EQ(db.output, package()->getDefaultDatabase()->getInterface());
    KaInterface::releaseReference(static_cast<KaInterface*>(db.output));
    EXPECT_TRUE(boolOf(callMethod(packageMeta(), "anyClassesLoaded", {packageNode})));
    for (const char* method : {"database", "anyClassesInUse", "anyClassesLoaded", "clearClasses"}) {
        SCOPED_TRACE(method);
        std::string message;
        EXPECT_EQ(thrownId(
                      [&] {
                          // The first argument is a class node, not a package. Each method must
                          // refuse it by naming the type it wanted.
                          callMethod(packageMeta(), method, {a, nullptr});
                      },
                      &message),
                  "TARSEL:class:InvalidArgument");
        EXPECT_NE(message.find("schema.package"), std::string::npos) << message;
    }

    KaInterface::releaseReference(a);
    callMethod(packageMeta(), "clearClasses", {packageNode});
    // With no classes left the package returns null here, not an empty list.
    EXPECT_EQ(package()->getLocalClasses(), nullptr);
    EXPECT_FALSE(boolOf(callMethod(packageMeta(), "anyClassesLoaded", {packageNode})));
}

TEST_F(SchemaTest, FunctionsReadAsNewMethodDescriptorsEachTime) {
    KaApplication::registerFunctionsSearchFcn([](KaApplication*) {
        auto* names = new StringVector;
        names->addElement("area");
        names->addElement("perimeter");
        return names;
    });
    {
        // Both reads are alive together, so different addresses prove different descriptors. Had
        // the first been released, its memory could have been used again for the second.
        MetaRead first(packageNode, "Functions");
        MetaRead second(packageNode, "Functions");
        auto* a = static_cast<Vector*>(first.get());
        auto* b = static_cast<Vector*>(second.get());
        ASSERT_EQ(a->count, 2);
        ASSERT_EQ(b->count, 2);
        EXPECT_NE(a->elementData[0], b->elementData[0]);
        // Entry 1 matches the second name the hook returned, so the order is kept.
        auto* method =
            static_cast<KaMethodInfo*>(static_cast<KaInterface*>(a->elementData[1])->getObject());
        EXPECT_STREQ(method->getName(), "perimeter");
        ASSERT_EQ(method->getMethodSignatures()->count, 1);
        EXPECT_EQ(static_cast<KaMethodSignature*>(method->getMethodSignatures()->elementData[0])
                      ->getVarargin(),
                  1);
    }
    KaApplication::registerFunctionsSearchFcn(nullptr);
    // Without a hook the property still reads as a vector, with a count of 0, and not as null.
    EXPECT_EQ(static_cast<Vector*>(MetaRead(packageNode, "Functions").get())->count, 0);
}

TEST_F(SchemaTest, SavedPackageLoadsAsTheSameNode) {
    MethodCall saved = callMethod(packageMeta(), "saveobj", {packageNode});
    ASSERT_EQ(saved.count, 1);
    auto* form = static_cast<StringVector*>(saved.output);
    ASSERT_EQ(form->count, 1);
    EXPECT_STREQ(form->elementAt(0), "geo");
    // The saved form holds just the name, so loading looks up the registered package and returns
    // its existing node with a new reference, released below.
    MethodCall loaded = callMethod(packageMeta(), "loadobj", {form});
    EXPECT_EQ(loaded.count, 1);
    EXPECT_EQ(loaded.output, packageNode);
    KaInterface::releaseReference(static_cast<KaInterface*>(loaded.output));
    // The form belongs to the caller and is needed until the load is done.
    delete form;
    EXPECT_EQ(callMethod(packageMeta(), "saveobj", {nullptr}).output, nullptr);

    StringVector unknown, twoNames;
    unknown.addElement("nowhere");
    // Both entries name a registered package, so it is the number of names that is refused here.
    twoNames.addElement("geo");
    twoNames.addElement("geo");
    for (void* input :
         {static_cast<void*>(nullptr), static_cast<void*>(&unknown), static_cast<void*>(&twoNames)})
        EXPECT_EQ(thrownId([&] { callMethod(packageMeta(), "loadobj", {input}); }),
                  "TARSEL:class:UnknownProp");
}

}  // namespace
}  // namespace kad

namespace kad {
namespace {

TEST(SchemaPackageNode, DestroyingThePackageNodeDeletesThePackageUnlessKept) {
    const int before = kaGetInterfaceCount();
    auto* package = new KaApplication("compiledPkg", true);
    KaInterface* node = package->getInterface();
    EXPECT_EQ(node->getDatabaseClass(), SchemaUtil::getClassOfSchemaApp());
    // Keeps the node readable after destroy, so that isDestroyed can be asked.
    NodeRef hold = NodeRef::share(node);
    package->setKeep(true);
    node->destroy(KaDatabaseClient::getInternalClient());
    EXPECT_FALSE(node->isDestroyed()) << "a kept package stays";
    package->setKeep(false);
    node->destroy(KaDatabaseClient::getInternalClient());
    EXPECT_TRUE(node->isDestroyed());
    EXPECT_EQ(KaApplicationManager::getApplication("compiledPkg"), nullptr);
    // The hold has to be dropped first, or the node would still be in the count below.
    hold.reset();
    EXPECT_EQ(kaGetInterfaceCount(), before) << "the package, its database and node are gone";
}

}  // namespace
}  // namespace kad
