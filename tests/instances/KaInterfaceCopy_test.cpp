// Copying instances: copy-access values, instance properties, and the copy's failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaInstancePropInfo.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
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

// The initialiser makes the call run during static initialisation, before any test starts. Nothing
// in this file reads the pointer afterwards, hence maybe_unused.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addAccessEnvironment();

using test::TestClassBuilder;
using test::thrownId;

KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }
KaDataType* int32() { return KaTypeRepository::getType("int32", false); }

/// "Copied": "Kept" and "Later" copy, "Skipped" does not, "Broken" cannot be read.
class CopyTest : public ::testing::Test {
protected:
    CopyTest() {
        cls = TestClassBuilder("Copied")
                  .property("Kept", int32())
                  .property("Broken", int32(),
                            [this](KaInterface* n, KaPropInfo* p) -> void* {
                                // The identity check limits the failure to the original, so the
                                // copy's own "Broken" stays readable, and the flag lets the
                                // constructor finish building and filling the original before
                                // reads begin to fail.
                                if (unreadable && n == original)
                                    throw new InvalidHandleObjectException();
                                return test::TestPropInfo::storedValue(n, p);
                            })
                  .property("Skipped", int32())
                  .property("Later", int32())
                  .build();
        prop("Skipped")->setAccess("Copy", false);
        original = cls->createObject(internal(), parent);
        // The value 7 differs from the factory value 0, so a 0 read from a copy later proves that
        // the property was not carried over.
        for (const char* name : {"Kept", "Skipped", "Later"}) write(original, name, 7);
        unreadable = true;
    }
    ~CopyTest() override {
        // Gives back the creation reference only; the instance still hangs below parent until
        // destroyTree.
        KaInterface::releaseReference(original);
        parent->destroyTree();  // the instances go before their class
    }

    KaPropInfo* prop(const char* name) {
        // getProperty returns the property's node; the descriptor is the object that the node
        // carries.
        return static_cast<KaPropInfo*>(cls->getProperty(name, true)->getObject());
    }
    void write(KaInterface* n, const char* name, std::int32_t v) {
        n->set(internal(), prop(name), &v);
    }
    std::int32_t read(KaInterface* n, const char* name) {
        // The pointer that get hands out has to go back through release with the same property, so
        // the number is taken out first. A null pointer reads as -1, which no test here writes or
        // expects.
        void* v = n->get(internal(), prop(name));
        std::int32_t result = v ? *static_cast<std::int32_t*>(v) : -1;
        n->release(internal(), prop(name), v);
        return result;
    }

    test::ScopedTestMetaClasses meta;
    test::OwnedNode parent{"parent"};
    std::unique_ptr<test::TestClass> cls;
    KaInterface* original = nullptr;
    bool unreadable = false;  // reading "Broken" fails once set
};

TEST_F(CopyTest, OnlyCopyAccessPropertiesAreCopiedAndFailuresSkipOnlyTheirProperty) {
    // Called without a parent argument, copy places the new instance below the original's parent;
    // the explicit nullptr in the next test asks for a parentless copy instead.
    KaInterface* copy = original->copy(internal());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->getDatabaseClass(), cls.get());
    EXPECT_EQ(copy->getUp(), parent.get());  // below the original's parent
    EXPECT_EQ(copy->getState(), KaInterface::kActive);
    EXPECT_EQ(read(copy, "Kept"), 7);
    EXPECT_EQ(read(copy, "Later"), 7);    // after the unreadable property
    EXPECT_EQ(read(copy, "Skipped"), 0);  // the factory value
    EXPECT_FALSE(copy->isLocked());
    EXPECT_FALSE(original->isLocked());
    KaInterface::releaseReference(copy);
}

TEST_F(CopyTest, InstancePropertiesWithCopyAccessAreDuplicated) {
    auto* shared = new KaInstancePropInfo("Shared");
    shared->setDataType(int32());
    auto* own = new KaInstancePropInfo("Own");
    own->setDataType(int32());
    own->setAccess("Copy", false);
    original->addInstanceProperty(shared);
    original->addInstanceProperty(own);
    std::int32_t v = 5;
    // Storing 5 here lets the test tell a duplicated value from a descriptor that was duplicated
    // empty.
    original->set(internal(), shared, &v);

    KaInterface* copy = original->copy(internal(), nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getUp(), nullptr);
    // The original has two instance properties. "Own" lost its copy access above, so one is left
    // for the copy.
    EXPECT_EQ(copy->getNumberOfInstanceProperties(), 1);
    KaInterface* duplicate = copy->getInstanceProperty("Shared");
    ASSERT_NE(duplicate, nullptr);
    EXPECT_NE(duplicate->getObject(), shared);  // a descriptor of its own
    auto* dupProp = static_cast<KaInstancePropInfo*>(duplicate->getObject());
    EXPECT_EQ(*static_cast<std::int32_t*>(dupProp->getStoredValue()), 5);
    EXPECT_EQ(copy->getInstanceProperty("Own"), nullptr);
    KaInterface::releaseReference(copy);
}

TEST_F(CopyTest, FailuresOfTheCopyItself) {
    KaErrorStatus status;
    // The same refusal is seen three ways: copy throws it, copyE with a status returns null and
    // records one error, and copyE without a status returns null.
    cls->constructible = false;
    EXPECT_EQ(thrownId([&] { (void)original->copy(internal()); }), "TARSEL:class:CannotConstruct");
    EXPECT_EQ(original->copyE(internal(), &status), nullptr);
    EXPECT_EQ(status.getNumberOfErrors(), 1);
    EXPECT_EQ(original->copyE(internal(), nullptr), nullptr);  // dropped without a status
    cls->constructible = true;

    test::OwnedNode classless("plain");
    // A node without a class has nothing to construct from, which gives a null result and not an
    // exception.
    EXPECT_EQ(classless->copy(internal()), nullptr);

    // The fixture still holds its reference, so the memory remains and the call can report the
    // invalid handle. This comes last because the original cannot be used again afterwards.
    original->destroy(internal());
    EXPECT_EQ(thrownId([&] { (void)original->copy(internal()); }), "TARSEL:class:InvalidHandle");
}

}  // namespace
}  // namespace kad
