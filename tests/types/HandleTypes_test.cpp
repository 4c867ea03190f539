// Handle types: values that are instances, class-restricted types, instance equality.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/HandleTypes.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/NodeFixtures.hpp"
#include "support/TestClasses.hpp"

namespace kad {
namespace {

// Initialised for its effect of registering the environment. The pointer itself is not read, hence
// maybe_unused.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addAccessEnvironment();

using test::TestClassBuilder;

KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }
KaDataType* int32() { return KaTypeRepository::getType("int32", false); }
// The tests read this count before and after a copy to see a reference being taken and given back.
int internalCount(KaInterface* n) { return n->getRefManager()->internalCount; }

// Deletes the enumeration but not its elements. A null enumeration gives an empty vector, so a
// caller cannot tell it from one without elements.
std::vector<void*> drain(Enumeration* e) {
    std::vector<void*> out;
    if (!e) return out;
    while (e->hasMoreElements()) out.push_back(e->nextElement());
    delete e;
    return out;
}

// checkValue returns null for an accepted value and otherwise an exception that the caller must
// delete. An empty result therefore means the value was accepted.
std::string rejectionOf(KaDataType* type, void* value) {
    std::unique_ptr<Exception> e(type->checkValue(value));
    return e ? e->getMessage() : "";
}

TEST(HandleTypes, SingletonsShareTheirAnswersAndHoldInternalReferences) {
    struct Case {
        KaDataType* type;
        const char* name;
        bool containsNodes;
    } cases[] = {
        {KaInterfaceType::getType(), "handle", true},
        {KaInterfaceArrayType::getType(), "KaInterfaceArray", true},
        {KaInterfaceStructType::getType(), "KaInterfaceStruct", false},
    };
    test::OwnedNode n("n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KaTypeRepository::getType(c.name, false), c.type);
        EXPECT_STREQ(c.type->getDeclarationName(), "KaInterface");
        EXPECT_EQ(c.type->getStorageCategory(), kStorageObject);
        EXPECT_EQ(c.type->getSizeInBits(), -1);
        EXPECT_EQ(c.type->getValueSizeInBytes(n.get()), 88);
        EXPECT_EQ(c.type->canContainKaInterfaces(), c.containsNodes);
        // For an instance, the first two types enumerate the instance itself. The struct type
        // reports that it cannot contain any, and yields none.
        EXPECT_EQ(drain(c.type->getKaInterfaces(n.get())).size(), c.containsNodes ? 1u : 0u);
        EXPECT_EQ(c.type->getKaInterfaces(nullptr), nullptr);
        const int before = internalCount(n);
        // Copying an instance gives the same pointer with one more internal reference, so every
        // copy must be matched by a destroy. Null passes through both calls without effect.
        void* copy = c.type->copy(n.get());
        EXPECT_EQ(copy, n.get());
        EXPECT_EQ(internalCount(n), before + 1);
        c.type->destroy(copy);
        EXPECT_EQ(internalCount(n), before);
        EXPECT_EQ(c.type->copy(nullptr), nullptr);
        c.type->destroy(nullptr);
    }
}

TEST(HandleTypes, VectorsCopyEachElementAndYieldNullElements) {
    KaDataType* type = KaInterfaceVectorType::getType();
    EXPECT_EQ(KaTypeRepository::getType("handle vector", false), type);
    test::OwnedNode n("n");
    Vector v;
    v.addElement(n.get());
    v.addElement(nullptr);
    // A fixed 16 bytes plus 88 for each element, with the null element counted in full: 16 + 2 *
    // 88 = 192.
    EXPECT_EQ(type->getValueSizeInBytes(&v), 16 + 2 * 88);
    EXPECT_EQ(type->getValueSizeInBytes(nullptr), 0);
    // The null element is reported in its place, not skipped, so readers of this enumeration must
    // expect nulls.
    EXPECT_EQ(drain(type->getKaInterfaces(&v)), (std::vector<void*>{n.get(), nullptr}));
    const int before = internalCount(n);
    void* copy = type->copy(&v);
    // Two elements are copied, but only one is an instance, so the count rises by one.
    EXPECT_EQ(internalCount(n), before + 1);
    EXPECT_TRUE(type->isEqual(&v, copy));
    EXPECT_EQ(type->compare(&v, copy), 0);
    EXPECT_FALSE(type->isEqual(&v, nullptr));
    type->destroy(copy);
    EXPECT_EQ(internalCount(n), before);
}

// ---- Class-restricted types ----------------------------------------------------------------------

class RestrictedTypeTest : public ::testing::Test {
protected:
    // The base class has to exist before the derived one can name it. The builders give up
    // ownership here, and the destructor below deletes the classes.
    RestrictedTypeTest() {
        base = TestClassBuilder("Shape").build().release();
        derived = TestClassBuilder("Circle").superClass(base).build().release();
        other = TestClassBuilder("Colour").build().release();
        for (KaClass* c : {base, derived, other}) pkg.addLocalClass(c);
    }
    // The derived class goes before its base. This body runs before the members are destroyed, so
    // `pkg` can still be asked which classes it holds.
    ~RestrictedTypeTest() override {
        for (KaClass* c : {derived, base, other}) {
            if (pkg.getLocalClass(c->getName())) delete c;
        }
    }
    // The caller gets a reference and must hand it back with releaseReference.
    KaInterface* make(KaClass* cls) { return cls->createObject(internal(), nullptr); }

    // Declared before `pkg`, so it is set up first and torn down last.
    test::ScopedTestMetaClasses meta;
    KaApplication pkg{"geo", true};
    KaClass* base;
    KaClass* derived;
    KaClass* other;
};

TEST_F(RestrictedTypeTest, NamesCarryThePackageUnlessTheClassIsGlobal) {
    KaDataType* handle = KaInterfaceType::getType(base);
    KaDataType* vector = KaInterfaceVectorType::getType(base);
    EXPECT_STREQ(handle->getName(), "geo.Shape");
    EXPECT_STREQ(vector->getName(), "geo.Shape vector");
    EXPECT_EQ(KaInterfaceType::getType(base), handle);
    EXPECT_EQ(KaTypeRepository::getType("geo.Shape", false), handle);

    // Clearing takes the type out of the repository but does not delete it, so `handle` stays
    // valid and the next getType enters it again.
    KaInterfaceType::clearType(base);
    EXPECT_EQ(KaTypeRepository::getType("geo.Shape", false), nullptr);
    EXPECT_EQ(KaInterfaceType::getType(base), handle);  // the cached object comes back
    EXPECT_EQ(KaTypeRepository::getType("geo.Shape", false), handle);

    auto global = TestClassBuilder("Anywhere").build();
    // A global class gives its types a bare name, without a package and a dot in front.
    global->setGlobal(true, false);
    EXPECT_STREQ(KaInterfaceType::getType(global.get())->getName(), "Anywhere");
    EXPECT_STREQ(KaInterfaceVectorType::getType(global.get())->getName(), "Anywhere vector");
    // The handle type and the vector type are separate entries, so each is cleared while the class
    // still exists.
    KaInterfaceType::clearType(global.get());
    KaInterfaceVectorType::clearType(global.get());
}

TEST_F(RestrictedTypeTest, AcceptsTheClassAndDerivedClassesAndNamesTheClassOnRejection) {
    KaDataType* handle = KaInterfaceType::getType(base);
    KaDataType* vector = KaInterfaceVectorType::getType(base);
    KaInterface* circle = make(derived);
    KaInterface* colour = make(other);
    // Circle derives from Shape, so it is accepted where a Shape is required. Null is accepted as
    // well.
    EXPECT_EQ(rejectionOf(handle, circle), "");
    EXPECT_EQ(rejectionOf(handle, nullptr), "");
    // The message must name the class that was required, not the class of the rejected instance.
    EXPECT_NE(rejectionOf(handle, colour).find("geo.Shape"), std::string::npos);

    Vector v;
    EXPECT_EQ(rejectionOf(vector, &v), "");  // empty
    v.addElement(nullptr);
    v.addElement(circle);
    EXPECT_EQ(rejectionOf(vector, &v), "");
    // One unsuitable element is enough to reject the whole vector, even after others that pass.
    v.addElement(colour);
    EXPECT_NE(rejectionOf(vector, &v).find("geo.Shape"), std::string::npos);
    KaInterface::releaseReference(circle);
    KaInterface::releaseReference(colour);
}

TEST_F(RestrictedTypeTest, SurvivesTheClassBeingDefinedAgain) {
    // Fetched before the class is deleted; the type object outlives the class and is used again
    // below.
    KaDataType* handle = KaInterfaceType::getType(other);
    delete other;  // its meta-instance goes, and the type leaves the repository
    EXPECT_EQ(KaTypeRepository::getType("geo.Colour", false), nullptr);
    test::OwnedNode plain("plain");
    EXPECT_NE(rejectionOf(handle, plain.get()), "");  // no such class now

    // Assigned to the fixture's own member, which replaces the pointer to the deleted class and
    // lets the destructor dispose of the new one.
    other = TestClassBuilder("Colour").build().release();
    pkg.addLocalClass(other);
    // The new class has the same qualified name, geo.Colour, and gets the old type object back,
    // which now accepts its instances.
    EXPECT_EQ(KaInterfaceType::getType(other), handle);
    KaInterface* colour = make(other);
    EXPECT_EQ(rejectionOf(handle, colour), "");
    KaInterface::releaseReference(colour);
}

// ---- Instance equality ------------------------------------------------------------------------

/// "Point": "Size" (int32) and "Other" (handle); a value class unless told otherwise.
class EqualityTest : public ::testing::Test {
protected:
    EqualityTest() {
        cls = TestClassBuilder("Point")
                  .property("Size", int32())
                  .property("Other", KaInterfaceType::getType())
                  .build();
        cls->setHandle(false);
    }
    // All instances are destroyed before any reference is released. They may refer to each other,
    // even in circles, and the references held in `made` keep each pointer usable throughout the
    // first loop.
    ~EqualityTest() override {
        for (KaInterface* n : made) n->destroy(internal());
        for (KaInterface* n : made) KaInterface::releaseReference(n);
    }
    KaPropInfo* prop(const char* name) {
        return static_cast<KaPropInfo*>(cls->getProperty(name, true)->getObject());
    }
    KaInterface* make(std::int32_t size) {
        KaInterface* n = cls->createObject(internal(), nullptr);
        // An int32 value is passed by its address. For a handle property, as in refer, the
        // instance pointer is itself the value.
        n->set(internal(), prop("Size"), &size);
        made.push_back(n);
        return n;
    }
    void refer(KaInterface* from, KaInterface* to) { from->set(internal(), prop("Other"), to); }

    test::ScopedTestMetaClasses meta;
    // Declared after `meta`, so the class is destroyed while the meta-classes are still in place.
    std::unique_ptr<test::TestClass> cls;
    std::vector<KaInterface*> made;
    KaDataType* handle = KaInterfaceType::getType();
    KaDataType* structure = KaInterfaceStructType::getType();
};

TEST_F(EqualityTest, ValueClassesCompareByValueHandleClassesByIdentity) {
    KaInterface* a = make(3);
    KaInterface* b = make(3);
    KaInterface* c = make(4);
    // Two distinct instances, both with Size 3 and no Other, are equal because their class is a
    // value class.
    EXPECT_TRUE(handle->isEqual(a, b));
    EXPECT_EQ(handle->compare(a, b), 0);
    EXPECT_FALSE(handle->isEqual(a, c));
    // Unequal instances compare as 2, here for sizes 3 and 4.
    EXPECT_EQ(handle->compare(a, c), 2);
    // The struct type goes by identity even for a value class, so a and b differ although their
    // contents match.
    EXPECT_FALSE(structure->isEqual(a, b));
    EXPECT_TRUE(structure->isEqual(a, a));
    EXPECT_FALSE(handle->isEqual(a, nullptr));
    EXPECT_TRUE(handle->isEqual(nullptr, nullptr));
    EXPECT_FALSE(a->isLocked());  // every value read was handed back

    // The same pair, with nothing changed but the class's setting, is now compared by identity.
    cls->setHandle(true);
    EXPECT_FALSE(handle->isEqual(a, b));
    EXPECT_TRUE(handle->isEqual(a, a));
}

TEST_F(EqualityTest, ValueObjectsThatReferToEachOtherCompareInFiniteTime) {
    // a1 <-> b1 and a2 <-> b2, alike except possibly in b's size.
    KaInterface* a1 = make(1);
    KaInterface* b1 = make(2);
    KaInterface* a2 = make(1);
    KaInterface* b2 = make(2);
    KaInterface* b3 = make(5);
    // From the pair (a1, a2) the Other properties lead to (b1, b2) and then back to (a1, a2), so a
    // comparison that simply recursed would never end.
    refer(a1, b1);
    refer(b1, a1);
    refer(a2, b2);
    refer(b2, a2);
    EXPECT_TRUE(handle->isEqual(a1, a2));
    EXPECT_TRUE(handle->isEqual(b1, b2));
    // a1 and a2 still both have Size 1, but they now lead to b1 with Size 2 and b3 with Size 5.
    // Stopping early at a circle must not hide such a difference.
    refer(a2, b3);
    refer(b3, a2);
    EXPECT_FALSE(handle->isEqual(a1, a2));  // the difference lies one step away
    refer(a1, a1);                          // a node that refers to itself
    // Both circles now have length one and both sizes are 1, so the instances are equal again.
    refer(a2, a2);
    EXPECT_TRUE(handle->isEqual(a1, a2));
}

}  // namespace
}  // namespace kad
