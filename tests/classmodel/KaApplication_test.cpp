// Packages: registration, default databases, class lookup and search, class destruction.
#include "kad/classmodel/KaApplication.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kad/classmodel/KaApplicationManager.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/cpp/TreeDump.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/kad.h"
#include "kad/types/KaTypeRepository.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/ClassModelFixtures.hpp"
#include "support/RecordingHost.hpp"
#include "support/TestClasses.hpp"

namespace kad {
namespace {

// The initializer is run for its side effect during static initialization, before any test starts;
// the pointer itself is not read, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addAccessEnvironment();

using test::TestClassBuilder;
using test::thrownId;

// The cast is unchecked, so pass only nodes whose object is a KaClass. A null node gives a null
// class, which lets a failed lookup show up as a failed comparison instead of a crash.
KaClass* classOf(KaInterface* node) {
    return node ? static_cast<KaClass*>(node->getObject()) : nullptr;
}

/// A class the package will own, removable by destroyClasses unless told otherwise.
KaClass* addClass(KaApplication& package, const char* name, KaClass* super = nullptr,
                  bool removable = true) {
    // release() gives up the builder's ownership, so nothing owns the class until addLocalClass
    // below hands it to the package.
    KaClass* cls = TestClassBuilder(name).superClass(super).build().release();
    // Both flags follow the same argument: a removable class is neither built-in nor read-only.
    // With removable false the class survives destroyClasses but still goes when its package is
    // deleted.
    cls->setBuiltIn(!removable);
    cls->setReadOnly(!removable);
    package.addLocalClass(cls);
    return cls;
}

/// Restores the search functions after a test.
struct ScopedSearch {
    // The search function is one process-wide setting. The destructor puts back null, not the
    // function that was registered earlier, so two of these must not be nested.
    explicit ScopedSearch(KaApplication::ClassSearchFcn fcn) {
        KaApplication::registerClassSearchFcn(fcn);
    }
    ~ScopedSearch() { KaApplication::registerClassSearchFcn(nullptr); }
};

class PackageTest : public ::testing::Test {
protected:
    test::ScopedTestMetaClasses meta;
    // Members are initialized in declaration order, so this baseline is taken after the
    // meta-classes are set up and includes whatever nodes they add. Moving it above meta would
    // upset the leak checks that compare against it.
    int before = kaGetInterfaceCount();
};

TEST_F(PackageTest, SetupRegistersThePackageWithItsDefaultDatabase) {
    {
        // The inner block ends the package's life before the last two checks, which look at what
        // its destructor leaves behind.
        KaApplication package("pkg", true);
        ASSERT_NE(package.getDefaultDatabase(), nullptr);
        EXPECT_STREQ(package.getDefaultDatabase()->getName(), "pkg_package_default_database");
        EXPECT_EQ(package.getDatabase("pkg_package_default_database"),
                  package.getDefaultDatabase());
        EXPECT_EQ(KaApplicationManager::getApplication("pkg"), package.getInterface());
        EXPECT_EQ(package.getInterface()->getObject(), &package);
        EXPECT_FALSE(package.isDynamic());

        KaApplicationManager::addApplication(&package);  // the same package again: harmless
        // Constructing a second package with a taken name succeeds when setup is false. The clash
        // appears at the explicit addApplication, which throws.
        KaApplication rival("pkg", false);
        EXPECT_EQ(thrownId([&] { KaApplicationManager::addApplication(&rival); }),
                  "TARSEL:class:ApplicationRedefined");
        // The refused registration leaves the first package in place under the name.
        EXPECT_EQ(KaApplicationManager::getApplication("pkg"), package.getInterface());
    }
    EXPECT_EQ(KaApplicationManager::getApplication("pkg"), nullptr);
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST_F(PackageTest, RuntimePackageCanUseAnotherDefaultDatabase) {
    KaRuntimeApplication package("dyn");
    EXPECT_TRUE(package.isDynamic());
    KaDatabase* own = package.getDefaultDatabase();
    // The new database starts with a reference held by the test. Once the package has been given
    // the node, that reference is dropped, and the package's own hold has to keep the database
    // alive.
    auto* other = new KaDatabase("elsewhere", nullptr);
    package.setDefaultDatabaseNode(other->getInterface());
    KaInterface::releaseReference(other->getInterface());  // the package holds it now
    EXPECT_EQ(package.getDefaultDatabase(), other);
    package.setDefaultDatabaseNode(nullptr);
    // Null selects the package's original database again, so the package must have kept it while
    // the other one was in use.
    EXPECT_EQ(package.getDefaultDatabase(), own);
}

TEST_F(PackageTest, ClassPictureOfAPackageDrawsEveryClass) {
    {
        KaApplication package("pkg", true);
        // Base is added first because Leaf needs it as its superclass. The expected picture has
        // three nodes and one edge, drawn from superclass to subclass; the lines may appear in any
        // order.
        KaClass* base = addClass(package, "Base");
        addClass(package, "Leaf", base);
        addClass(package, "Alone");
        const std::string dot = dotClassHierarchy(&package);
        for (const char* line :
             {"\"pkg.Base\";", "\"pkg.Leaf\";", "\"pkg.Alone\";", "\"pkg.Base\" -> \"pkg.Leaf\";"})
            EXPECT_NE(dot.find(line), std::string::npos) << line << " missing in\n" << dot;
    }
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

TEST_F(PackageTest, InstancesOfAPackageClassLiveInItsDefaultDatabase) {
    KaApplication package("pkg", true);
    KaClass* cls = addClass(package, "Thing");
    KaInterface* thing = cls->createObject(KaDatabaseClient::getInternalClient(), nullptr);
    EXPECT_EQ(thing->getDatabase(), package.getDefaultDatabase());
    EXPECT_STREQ(cls->getFullName(), "pkg.Thing");
    // The instance is released before the scope ends, because the package destroys the class and
    // the database when it goes.
    KaInterface::releaseReference(thing);
}

// ---- Lookup by full name ----------------------------------------------------------------------

std::vector<std::string> gSearched;  // "package/class" for each search call

// The call is logged before the name is examined, so unsuccessful searches are recorded too. For
// the two known names the class is added to the package while the lookup that asked for it is
// still running.
KaInterface* definingSearch(KaApplication* package, const char* name) {
    gSearched.push_back(std::string(package->getName()) + "/" + name);
    if (std::string(name) == "Later" || std::string(name) == "b.c")
        return addClass(*package, name)->getInterface();
    return nullptr;
}

TEST_F(PackageTest, FullNamesAskThePackageBeforeTheFirstFullStop) {
    // Declared before the packages and so destroyed after them: the search function stays
    // registered for as long as they exist.
    ScopedSearch search(definingSearch);
    // The log is a global that outlives a single test, so it has to be emptied before its exact
    // contents are compared.
    gSearched.clear();
    KaApplication pkg("pkg", true);
    KaApplication a("a", true);
    KaClass* loaded = addClass(pkg, "Loaded");
    // This class belongs to no package and stays owned by the test, which later destroys it to see
    // the global name disappear.
    auto global = TestClassBuilder("Everywhere").build();
    global->setGlobal(true, false);
    // The part before the full stop is 1024 characters and the whole name 1035. It must not be cut
    // down to something that matches the global class.
    const std::string longName = std::string(1024, 'x') + ".Everywhere";

    EXPECT_EQ(classOf(KaApplication::getClassFromFullName("pkg.Loaded")), loaded);
    // A class the package already has is returned without calling the search function.
    EXPECT_TRUE(gSearched.empty());
    KaInterface* later = KaApplication::getClassFromFullName("pkg.Later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(pkg.getLocalClass("Later"), later);  // defined once, found afterwards
    // The name is split at the first full stop only: "a.b.c" asks package "a" for the class "b.c".
    KaInterface* dotted = KaApplication::getClassFromFullName("a.b.c");
    ASSERT_NE(dotted, nullptr);
    EXPECT_STREQ(classOf(dotted)->getName(), "b.c");
    EXPECT_EQ(gSearched, (std::vector<std::string>{"pkg/Later", "a/b.c"}));

    EXPECT_EQ(classOf(KaApplication::getClassFromFullName("Everywhere")), global.get());
    EXPECT_EQ(KaApplication::getClassFromFullName(longName.c_str()), nullptr);  // a global name
    EXPECT_EQ(KaApplication::getClassFromFullName("nopkg.Loaded"), nullptr);
    EXPECT_EQ(KaApplication::getClassFromFullName("pkg.Missing"), nullptr);
    EXPECT_EQ(pkg.getLocalClassSearchOptional("Unknown", false), nullptr);
    // The three entries are pkg/Later, a/b.c and pkg/Missing. An unknown package has nothing to
    // ask, a global name is not searched for, and passing false to getLocalClassSearchOptional
    // turns the search off.
    EXPECT_EQ(gSearched.size(), 3u);  // only pkg.Missing searched again
    global.reset();
    EXPECT_EQ(KaApplication::getGlobalClass("Everywhere"), nullptr);
}

int gNestedCalls = 0;

// Looks up the very name being searched for. The nested lookup must answer null without calling
// this function again, or the two would recurse without end.
KaInterface* selfLookingSearch(KaApplication* package, const char* name) {
    ++gNestedCalls;
    EXPECT_EQ(package->getLocalClass(name), nullptr);  // the search for it is running
    return nullptr;
}

KaInterface* throwingSearch(KaApplication*, const char*) {
    ++gNestedCalls;
    // Exceptions are thrown as pointers here, so a handler must catch a pointer type.
    throw new ClassRedefinedException("Broken");
}

TEST_F(PackageTest, SearchThatLooksItselfUpGetsNull) {
    ScopedSearch search(selfLookingSearch);
    gNestedCalls = 0;
    KaApplication pkg("pkg", true);
    EXPECT_EQ(pkg.getLocalClass("Self"), nullptr);
    // The outer lookup makes the one call; the nested lookup adds none.
    EXPECT_EQ(gNestedCalls, 1);
}

TEST_F(PackageTest, ThrowingSearchWarnsAndTheNextLookupSearchesAgain) {
    test::RecordingHost host;
    ScopedSearch search(throwingSearch);
    gNestedCalls = 0;
    KaApplication pkg("pkg", true);
    EXPECT_EQ(pkg.getLocalClass("Bad"), nullptr);
    EXPECT_EQ(pkg.getLocalClass("Bad"), nullptr);
    // Two lookups make two calls, so a search that ended in an exception must not leave the name
    // marked as still being searched for.
    EXPECT_EQ(gNestedCalls, 2);
    ASSERT_EQ(host.warningCount("TARSEL:class:errorParsingClass"), 2u);
    const MessageId& id = host.warnings().back().message;
    // The arguments are the package name, the class name and a text that contains the original
    // exception's message.
    ASSERT_EQ(id.args.size(), 3u);
    EXPECT_EQ(std::get<std::string>(id.args[0]), "pkg");
    EXPECT_EQ(std::get<std::string>(id.args[1]), "Bad");
    EXPECT_NE(std::get<std::string>(id.args[2]).find("Broken"), std::string::npos);
}

// ---- Class lists ------------------------------------------------------------------------------

TEST_F(PackageTest, ClassNamesAreExactAndUniquePerPackage) {
    KaApplication pkg("pkg", true);
    addClass(pkg, "Thing");
    EXPECT_EQ(pkg.getLocalClass("thing"), nullptr);
    auto twin = TestClassBuilder("Thing").build();
    EXPECT_EQ(thrownId([&] { pkg.addLocalClass(twin.get()); }), "TARSEL:class:ClassRedefined");
    // The package did not take the refused class, so the unique_ptr still owns it. It is detached
    // from any package before that pointer destroys it.
    twin->setPackage(nullptr);
    // The package's handle types carry its name.
    EXPECT_NE(KaTypeRepository::getType("pkg.Thing", false), nullptr);
    EXPECT_NE(KaTypeRepository::getType("pkg.Thing vector", false), nullptr);
}

TEST_F(PackageTest, DestroyClassesFreesSubclassThenSuperclassAndReportsLiveInstances) {
    test::RecordingHost host;
    KaApplication pkg("pkg", true);
    // Base cannot go while Derived exists, so destroyClasses has to work from the subclass upwards
    // although Base was added first.
    KaClass* base = addClass(pkg, "Base");
    addClass(pkg, "Derived", base);
    KaClass* used = addClass(pkg, "Used");
    KaClass* builtIn = addClass(pkg, "Fixed", nullptr, false);
    // This live instance is what keeps Used from being destroyed in the first pass.
    KaInterface* instance = used->createObject(KaDatabaseClient::getInternalClient(), nullptr);

    KaErrorStatus status;
    pkg.destroyClasses(&status);
    EXPECT_EQ(pkg.getLocalClass("Base"), nullptr);
    EXPECT_EQ(pkg.getLocalClass("Derived"), nullptr);
    EXPECT_EQ(KaTypeRepository::getType("pkg.Base", false), nullptr);  // its types left too
    EXPECT_EQ(classOf(pkg.getLocalClass("Used")), used);
    EXPECT_EQ(classOf(pkg.getLocalClass("Fixed")), builtIn);
    EXPECT_TRUE(builtIn->isReadOnly());
    // The single error is for Used. Fixed is passed over without being reported.
    ASSERT_EQ(status.getNumberOfErrors(), 1);
    auto* error = dynamic_cast<ErrorIdException*>(status.getLastError());
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->getId(), "TARSEL:class:ClassInstancesExist");
    EXPECT_NE(std::string(error->getMessage()).find("pkg.Used"), std::string::npos);

    KaInterface::releaseReference(instance);
    // With the instance gone a second pass succeeds, and a null status is accepted.
    pkg.destroyClasses(nullptr);
    EXPECT_EQ(pkg.getLocalClass("Used"), nullptr);
}

TEST_F(PackageTest, DeletingAPackageDestroysItsClassesAndDatabases) {
    auto* pkg = new KaApplication("gone", true);
    KaClass* base = addClass(*pkg, "Base");
    addClass(*pkg, "Derived", base);
    addClass(*pkg, "Fixed", nullptr, false);
    // Deleting the package also takes the built-in, read-only class that destroyClasses would
    // leave, together with its handle types.
    delete pkg;
    EXPECT_EQ(KaApplicationManager::getApplication("gone"), nullptr);
    EXPECT_EQ(KaTypeRepository::getType("gone.Fixed", false), nullptr);
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

}  // namespace
}  // namespace kad
