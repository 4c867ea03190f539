// Registering classes with the host object systems: names, ids, relations, and undoing it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kad/classmodel/DispatcherClassInfo.hpp"
#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/host/ClassObjectSystem.hpp"
#include "support/TestClasses.hpp"

namespace kad {
namespace {

using Calls = std::vector<std::string>;
using test::TestClassBuilder;

/// Installs a recording object system of the test's own for its duration.
class RegistrationTest : public ::testing::Test {
protected:
    // Members are initialised before the constructor body, so `system` already exists when it is
    // installed.
    RegistrationTest() { vesh::setObjectSystem(system); }
    // The system is taken out before it is deleted, so the installed pointer never refers to a
    // deleted object. The member `meta` goes only after this body.
    ~RegistrationTest() override {
        vesh::setObjectSystem(nullptr);
        delete system;
    }
    /// Replaces the installed system by a new one; the old one stays alive.
    vesh::RecordingObjectSystem* installAnother() {
        // The caller has to see to the deletion. The fixture deletes only what `system` points to
        // at the end.
        auto* other = new vesh::RecordingObjectSystem;
        vesh::setObjectSystem(other);
        return other;
    }

    test::ScopedTestMetaClasses meta;
    vesh::RecordingObjectSystem* system = new vesh::RecordingObjectSystem;
};

TEST_F(RegistrationTest, ClassWithoutPackageBecomesGlobalWhenRegistered) {
    auto cls = TestClassBuilder("Solo").build();
    ASSERT_FALSE(cls->isGlobal());
    // Asking for the id is enough to register the class, and the registration is what turns both
    // global flags on.
    const int id = cls->getDispatcherClassID();
    EXPECT_TRUE(cls->isGlobal());
    EXPECT_TRUE(cls->isHostGlobal());
    EXPECT_EQ(id, system->idOf("Solo"));
    EXPECT_TRUE(system->hostGlobalFlag("Solo"));
    // The order counts: the class is registered first and then listens for the deletion of the
    // object system.
    EXPECT_EQ(system->calls(), (Calls{"register Solo global=1", "addListener"}));

    // Registered once per object system.
    system->clearCalls();
    // The id comes back without a single call to the system, which the cleared record shows.
    EXPECT_EQ(cls->getDispatcherClassID(), id);
    EXPECT_TRUE(system->calls().empty());
}

TEST_F(RegistrationTest, SubclassRegistersItsSuperclassThenDeclaresTheRelation) {
    auto base = TestClassBuilder("Base").build();
    auto sub = TestClassBuilder("Sub").superClass(base.get()).build();
    // The relation names two classes, so both must be registered before it. The record shows the
    // subclass first, then its superclass, then the line that joins them.
    sub->installDispatcherNotification();
    EXPECT_EQ(system->calls(),
              (Calls{"register Sub global=1", "addListener", "register Base global=1",
                     "addListener", "superclass Sub Base"}));
    // The subclass refers to its superclass and is therefore deleted first.
    sub.reset();
    base.reset();
}

TEST_F(RegistrationTest, SuperiorAndInferiorNamesAreDeclaredById) {
    auto cls = TestClassBuilder("Middle").build();
    StringVector superiors, inferiors;
    superiors.addElement("Top");
    inferiors.addElement("Bottom");
    inferiors.addElement("Floor");
    // Both lists must be set before the id is asked for, since the relations are declared during
    // that first registration.
    cls->setSuperiorClasses(&superiors);
    cls->setInferiorClasses(&inferiors);
    const int id = cls->getDispatcherClassID();
    // Builds the expected record from ids, which the test does not know beforehand. If Middle had
    // id 3 and Top id 4, line("superior", "Top") would give "superior 3 4".
    const auto line = [&](const char* relation, const char* other) {
        return std::string(relation) + " " + std::to_string(id) + " " +
               std::to_string(system->idOf(other));
    };
    EXPECT_EQ(system->calls(),
              (Calls{"register Middle global=1", "addListener", line("superior", "Top"),
                     line("inferior", "Bottom"), line("inferior", "Floor")}));
    EXPECT_FALSE(system->isRegistered("Top")) << "relations ask for ids, they register nothing";
}

TEST_F(RegistrationTest, PackageClassKeepsItsQualifiedNameAndTellsTheHostWhenDeleted) {
    {
        // The inner block makes the package, and the class it owns, go while the recording system
        // is still installed, so the calls of the deletion can be read afterwards.
        KaApplication pkg("pkg", true);
        KaClass* cls = TestClassBuilder("cls").build().release();
        cls->setBuiltIn(false);
        cls->setReadOnly(false);
        pkg.addLocalClass(cls);  // the package owns it from here
        // The two flags are independent: the class becomes global but not host global, as the
        // host's flag below confirms.
        cls->setGlobal(true, false);
        EXPECT_STREQ(cls->getFullName(), "cls");
        cls->installDispatcherNotification();
        // The registered name keeps the package in front, although getFullName() of a global class
        // gives only "cls".
        EXPECT_STREQ(cls->getDispatcherInfo()->getRegisteredName(), "pkg.cls");
        EXPECT_TRUE(system->isRegistered("pkg.cls"));
        EXPECT_FALSE(system->hostGlobalFlag("pkg.cls"));

        // The host hears of a changed host global flag.
        cls->setGlobal(true, true);
        EXPECT_TRUE(system->hostGlobalFlag("pkg.cls"));
        // Drops the calls of the registration, so the comparison after the block sees just those
        // of the deletion.
        system->clearCalls();
    }
    EXPECT_EQ(system->calls(), (Calls{"unregister pkg.cls", "removeListener"}));
    EXPECT_FALSE(system->isRegistered("pkg.cls"));
    EXPECT_EQ(system->deletionListenerCount(), 0u);
}

TEST_F(RegistrationTest, ObjectSystemThatGoesFirstIsNeverCalledAgain) {
    auto cls = TestClassBuilder("Survivor").build();
    cls->installDispatcherNotification();
    vesh::RecordingObjectSystem* second = installAnother();
    // The class is known to the first system only. A second request under another installed system
    // registers it there as well, while the first registration stays.
    cls->installDispatcherNotification();
    EXPECT_TRUE(second->isRegistered("Survivor")) << "registered in each system it meets";

    // The first system goes away: it tells the registration, which forgets it.
    delete system;
    // The fixture's destructor deletes whatever `system` points to. Without this line it would
    // delete the first system twice and leak the second.
    system = second;
    second->clearCalls();
    cls.reset();  // under ASan a call into the deleted system would be reported
    EXPECT_EQ(second->calls(), (Calls{"unregister Survivor", "removeListener"}));
}

TEST(StandInObjectSystem, IsTheDefaultAndRecords) {
    // This test does not use the fixture, so the lookup gives the system that is there by default.
    // The cast gives null if that is of another type.
    auto* standIn = dynamic_cast<vesh::RecordingObjectSystem*>(vesh::getObjectSystem());
    ASSERT_NE(standIn, nullptr);
    // Asking for the id of an unknown name assigns one, which idOf can then report without
    // registering any class.
    standIn->classId("SomeName");
    EXPECT_GT(standIn->idOf("SomeName"), 0);
    EXPECT_EQ(standIn->classId("SomeName"), standIn->idOf("SomeName"));
}

}  // namespace
}  // namespace kad
