// KaPropInfo_test.cpp - property descriptors: access flags, factory values, instance properties.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaInstancePropInfo.hpp"
#include "kad/classmodel/KaPropInfoTemplate.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaGetFunction.hpp"
#include "kad/types/KaSetFunction.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "support/ClassModelFixtures.hpp"
#include "support/CountingType.hpp"
#include "support/TestClasses.hpp"

namespace kad {
namespace {

using test::CountingType;
using test::TestPropInfo;
using test::thrownId;

// Exercises two kinds of property descriptor through their own calls. The first tests build a
// TestPropInfo with empty or throwing accessors and look at its access flags, its refusal of new
// functions and the calls that report into a status. The later tests use KaInstancePropInfo, which
// keeps a data type, a stored value and a factory value, and may hold a get and a set function.
// CountingType tells how many values are alive and CountingFunctions how many function references
// are held, so the ownership tests close an inner scope, or destroy the descriptor, and then
// expect the counters back at zero.
KaDataType* doubleType() { return KaTypeRepository::getType("double", false); }

// ---- Access flags ------------------------------------------------------------------------------

TEST(KaPropInfoTemplate, FreshDescriptorHasEveryStandardFlagOn) {
    // The last two arguments are the get and set accessors. No value is read or written in this
    // test, so both can stay empty.
    TestPropInfo p("Width", doubleType(), {}, {});
    for (int i = 0; i < KaPropInfoTemplate::kStandardFlagCount; ++i) {
        SCOPED_TRACE(KaPropInfoTemplate::standardFlagName(i));
        EXPECT_TRUE(p.getAccess(KaPropInfoTemplate::standardFlagName(i)));
    }
    // Reads the same flags again through the named accessors, so a name and its accessor can't
    // disagree about the starting state.
    EXPECT_TRUE(p.isExternalSetAccess() && p.isExternalGetAccess() && p.isInternalSetAccess() &&
                p.isInternalGetAccess() && p.isInitAccess() && p.isDefaultAccess() &&
                p.isResetAccess() && p.isSerializeAccess() && p.isCopyAccess() &&
                p.isListenerAccess() && p.isAbortSetAccess());
    EXPECT_FALSE(p.isGrandfathered());
    EXPECT_TRUE(p.isVisible());
    EXPECT_TRUE(p.isInspectAccess());
    EXPECT_STREQ(p.getDisplayName(), "Width");
    // Compares addresses: a descriptor that is not grandfathered answers with itself and not with
    // a copy.
    EXPECT_EQ(p.getGrandfatheredProp(7.0), &p);
    EXPECT_EQ(p.getSubPropertyClass(nullptr), nullptr);  // "double" has no fields
    EXPECT_EQ(p.getClass(), nullptr);
    EXPECT_FALSE(p.isReadOnly());
}

TEST(KaPropInfoTemplate, EachStandardFlagNameSetsOnlyItsFlag) {
    // Pairs a flag name with the accessor that should report it, so that one loop can look for
    // side effects between flags.
    struct Flag {
        const char* name;
        bool (KaPropInfo::*accessor)();
    };
    // The order of the rows matters, because the loop below compares a row's position with
    // standardFlagName() at the same index.
    static const Flag flags[] = {
        {"PublicSet", &KaPropInfo::isExternalSetAccess},
        {"PublicGet", &KaPropInfo::isExternalGetAccess},
        {"PrivateSet", &KaPropInfo::isInternalSetAccess},
        {"PrivateGet", &KaPropInfo::isInternalGetAccess},
        {"Init", &KaPropInfo::isInitAccess},
        {"Default", &KaPropInfo::isDefaultAccess},
        {"Reset", &KaPropInfo::isResetAccess},
        {"Serialize", &KaPropInfo::isSerializeAccess},
        {"Copy", &KaPropInfo::isCopyAccess},
        {"Listener", &KaPropInfo::isListenerAccess},
        {"AbortSet", &KaPropInfo::isAbortSetAccess},
    };
    int index = 0;
    for (const Flag& off : flags) {
        SCOPED_TRACE(off.name);
        EXPECT_STREQ(KaPropInfoTemplate::standardFlagName(index++),
                     off.name);  // the declared order
        // A new descriptor for each round, since a flag switched off in one round would still be
        // off in the next.
        TestPropInfo p("Width", doubleType(), {}, {});
        p.setAccess(off.name, false);
        // The addresses differ for all rows but the one switched off. With "Init" off,
        // isInitAccess() must answer false and the other ten accessors true. This works only while
        // both loops bind references into the same array; copied rows would have addresses of
        // their own.
        for (const Flag& f : flags) EXPECT_EQ((p.*f.accessor)(), &f != &off) << f.name;
    }
}

TEST(KaPropInfoTemplate, OtherNamesAreExtraFlagsAndCaseCounts) {
    TestPropInfo p("Width", doubleType(), {}, {});
    EXPECT_FALSE(p.getAccess("publicset"));  // not the standard flag: an unset extra one
    EXPECT_FALSE(p.getAccess("MyFlag"));
    {
        std::string name = "MyFlag";  // the descriptor keeps its own copy of the name
        p.setAccess(name.c_str(), true);
    }
    EXPECT_TRUE(p.getAccess("MyFlag"));
    p.setAccess("MyFlag", false);
    EXPECT_FALSE(p.getAccess("MyFlag"));
    // The two spellings are separate entries. Here the extra flag goes on while the standard one
    // was on already; below, the standard one goes off and the extra one stays on.
    p.setAccess("publicset", true);
    EXPECT_TRUE(p.getAccess("publicset"));
    EXPECT_TRUE(p.isExternalSetAccess());
    p.setAccess("PublicSet", false);
    EXPECT_TRUE(p.getAccess("publicset"));
    EXPECT_FALSE(p.isExternalSetAccess());
}

TEST(KaPropInfoTemplate, FunctionsCannotBeChangedOnACompiledProperty) {
    TestPropInfo p("Width", doubleType(), {}, {});
    // Null is refused as well, although there is no function to remove, so on this kind of
    // descriptor even clearing a function counts as changing it.
    EXPECT_EQ(thrownId([&] { p.setGetFunction(nullptr); }), "TARSEL:class:ModifyGet");
    EXPECT_EQ(thrownId([&] { p.setSetFunction(nullptr); }), "TARSEL:class:ModifySet");
    EXPECT_EQ(p.getGetFunction(), nullptr);
    EXPECT_EQ(p.getSetFunction(), nullptr);
}

TEST(KaPropInfoTemplate, StatusFormsRecordWhatTheAccessThrows) {
    // The parameter pack lets one lambda serve any argument list. It fits the get accessor as it
    // stands, because it returns void*; the set accessor returns nothing and so wraps it. The
    // exception is thrown as a pointer to a heap object.
    auto fail = [](auto...) -> void* {
        throw new ErrorIdException(makeMessageId(kClassComponent, "Test"));
    };
    TestPropInfo p("Width", doubleType(), fail, [=](KaInterface*, KaPropInfo*, void*) { fail(); });
    KaErrorStatus status;
    EXPECT_EQ(p.getValueE(internalClient(), nullptr, &status), nullptr);
    p.setValueE(internalClient(), nullptr, nullptr, &status);
    p.applyFactoryDefault(nullptr, &status);
    // One error each from the read, the write and the factory default. All three calls return
    // normally, and the read answers null in place of a value.
    EXPECT_EQ(status.getNumberOfErrors(), 3);
    // Without a status the errors are dropped.
    EXPECT_EQ(p.getValueE(internalClient(), nullptr, nullptr), nullptr);
    p.setValueE(internalClient(), nullptr, nullptr, nullptr);
}

// ---- Instance properties
// -------------------------------------------------------------------------

/// A get function that answers the stored value plus one, and a set function
/// that stores twice the written value; both count the references kept.
struct CountingFunctions {
    // Makes and reads the values. It is not owned, and it has to outlive the descriptors that use
    // these functions.
    CountingType* type;
    // One counter for both functions, so a descriptor that holds one of each shows as 2.
    int refs = 0;

    // copy() returns the same object and only counts, which is why isEqual() can compare addresses
    // and a test can expect getGetFunction() to answer this very object.
    struct Get final : KaGetFunction {
        CountingFunctions* owner;
        void* invoke(KaInterface*, KaPropInfo*, void* value) override {
            return owner->type->make(CountingType::valueOf(value) + 1);
        }
        KaGetFunction* copy() override {
            ++owner->refs;
            return this;
        }
        bool isEqual(KaGetFunction* other) override { return other == this; }
        void release() override { --owner->refs; }
    } get;

    struct Set final : KaSetFunction {
        CountingFunctions* owner;
        // Runs before the result is made, so that a test can step into the middle of a write.
        std::function<void(KaPropInfo*)> during;
        void* invoke(KaInterface*, KaPropInfo* prop, void* value) override {
            if (during) during(prop);
            // Uses the owner and the caller's value but not the descriptor, which the hook may
            // just have destroyed.
            return owner->type->make(CountingType::valueOf(value) * 2);
        }
        KaSetFunction* copy() override {
            ++owner->refs;
            return this;
        }
        bool isEqual(KaSetFunction* other) override { return other == this; }
        void release() override { --owner->refs; }
    } set;

    // A nested struct has no link to the object around it, so both get one here. A copied or moved
    // CountingFunctions would still point at the original.
    explicit CountingFunctions(CountingType* t) : type(t) {
        get.owner = this;
        set.owner = this;
    }
};

TEST(KaInstancePropInfo, StartsNamedWithNoValueAndIgnoringCase) {
    std::string name = "Extra";
    KaInstancePropInfo p(name.c_str());
    // The buffer is overwritten after construction: a descriptor that had kept the pointer would
    // now answer "Other".
    name = "Other";
    EXPECT_STREQ(p.getName(), "Extra");
    // The display name is the plain name until one is set.
    EXPECT_STREQ(p.getDisplayName(), "Extra");
    EXPECT_EQ(p.getStoredValue(), nullptr);
    EXPECT_FALSE(p.isCaseSensitive());
    p.setDisplayName("Shown");
    EXPECT_STREQ(p.getDisplayName(), "Shown");
}

TEST(KaInstancePropInfo, WithoutFunctionsTheStoredValueIsHandedOutAndCopiedIn) {
    CountingType type;
    {
        KaInstancePropInfo p("Extra");
        p.setDataType(&type);
        EXPECT_EQ(CountingType::valueOf(p.getStoredValue()), 0);  // the type's zero value
        void* mine = type.make(7);
        p.setValue(internalClient(), nullptr, mine);
        EXPECT_NE(p.getStoredValue(), mine);  // a copy
        type.destroy(mine);                   // the caller keeps what it passed
        void* got = p.getValue(internalClient(), nullptr);
        EXPECT_EQ(got, p.getStoredValue());
        EXPECT_EQ(CountingType::valueOf(got), 7);
        p.releaseValue(internalClient(), nullptr, got);  // leaves the stored value alone
        // Only the stored value is left: the caller destroyed its own, and releasing the value
        // handed out freed nothing.
        EXPECT_EQ(type.live(), 1);
    }
    EXPECT_EQ(type.live(), 0);
}

TEST(KaInstancePropInfo, FunctionsAreKeptByCopyAndMakeFreshValues) {
    CountingType type;
    CountingFunctions functions(&type);
    {
        KaInstancePropInfo p("Extra");
        p.setDataType(&type);
        p.setGetFunction(&functions.get);
        p.setSetFunction(&functions.set);
        EXPECT_EQ(functions.refs, 2);
        void* five = type.make(5);
        // The set function turns 5 into 10 and the descriptor stores that result, not a copy of
        // the 5.
        p.setValue(internalClient(), nullptr, five);
        type.destroy(five);
        EXPECT_EQ(CountingType::valueOf(p.getStoredValue()), 10);
        void* first = p.getValue(internalClient(), nullptr);
        // Each read runs the get function and makes another 10 + 1 = 11, so the two results must
        // be released one by one.
        void* second = p.getValue(internalClient(), nullptr);
        EXPECT_NE(first, second);
        EXPECT_EQ(CountingType::valueOf(first), 11);
        p.releaseValue(internalClient(), nullptr, first);
        p.releaseValue(internalClient(), nullptr, second);
        EXPECT_EQ(type.live(), 1);

        p.setGetFunction(&functions.get);  // replacing releases the one held
        // Still 2: the new reference to the get function is matched by the release of the old one,
        // and the set function was not touched.
        EXPECT_EQ(functions.refs, 2);
        std::unique_ptr<KaInstancePropInfo> copy(p.copy());
        // The copy takes its own reference to both functions, 2 + 2.
        EXPECT_EQ(functions.refs, 4);
        EXPECT_EQ(copy->getGetFunction(), &functions.get);
        p.setGetFunction(nullptr);
        // Null drops only this descriptor's get function. Its set function and the two held by the
        // copy remain.
        EXPECT_EQ(functions.refs, 3);
    }
    EXPECT_EQ(functions.refs, 0);
    EXPECT_EQ(type.live(), 0);
}

TEST(KaInstancePropInfo, ReplacedFactoryAndStoredValuesAreReleased) {
    // Two counting types, so that it shows whose values were released when the type changes.
    CountingType type, other;
    {
        KaInstancePropInfo p("Extra");
        p.setDataType(&type);
        // Each value is copied in and replaces the one before. Were the replaced ones kept, the
        // live count below would be 4: three factory values and the zero.
        for (int v : {1, 2, 3}) {
            void* value = type.make(v);
            p.setFactoryDefault(value);
            type.destroy(value);
        }
        EXPECT_EQ(CountingType::valueOf(p.getFactoryDefault()), 3);
        EXPECT_EQ(type.live(), 2);  // the factory value and the zero stored value
        p.setDataType(&type);  // the same type again: a new zero value, the factory value stays
        EXPECT_EQ(type.live(), 2);
        p.setDataType(&other);  // values of the old type go with it
        EXPECT_EQ(type.live(), 0);
        EXPECT_EQ(p.getFactoryDefault(), nullptr);
        EXPECT_EQ(other.live(), 1);
    }
    EXPECT_EQ(other.live(), 0);
}

TEST(KaInstancePropInfo, CopyHasTheSameDescriptionAndItsOwnValues) {
    CountingType type;
    {
        KaInstancePropInfo p("Extra");
        p.setDataType(&type);
        p.setDisplayName("Shown");
        p.setDescription("what it is");
        p.setCaseSensitive(true);
        p.setVisible(false);
        p.setAccess("Copy", false);
        void* value = type.make(4);
        p.setFactoryDefault(value);
        p.setValue(internalClient(), nullptr, value);
        type.destroy(value);

        std::unique_ptr<KaInstancePropInfo> copy(p.copy());
        EXPECT_STREQ(copy->getName(), "Extra");
        EXPECT_STREQ(copy->getDisplayName(), "Shown");
        EXPECT_STREQ(copy->getDescription(), "what it is");
        // The text is equal but the pointer is not, so the copy's description doesn't depend on
        // the original.
        EXPECT_NE(copy->getDescription(), p.getDescription());
        EXPECT_TRUE(copy->isCaseSensitive());
        EXPECT_FALSE(copy->isVisible());
        EXPECT_FALSE(copy->isCopyAccess());
        // Only the Copy flag was switched off; a second flag shows that the copy takes the flags
        // one by one.
        EXPECT_TRUE(copy->isResetAccess());
        EXPECT_EQ(copy->getDataType(nullptr), &type);
        EXPECT_NE(copy->getStoredValue(), p.getStoredValue());
        EXPECT_EQ(CountingType::valueOf(copy->getStoredValue()), 4);
        EXPECT_EQ(CountingType::valueOf(copy->getFactoryDefault()), 4);
        // A stored value and a factory value in each of the two descriptors.
        EXPECT_EQ(type.live(), 4);
    }
    EXPECT_EQ(type.live(), 0);
}

TEST(KaInstancePropInfo, SetFunctionThatDestroysTheDescriptorEndsTheWrite) {
    test::TestClassFamily family;
    CountingType type;
    CountingFunctions functions(&type);
    // Destroys the descriptor through its own node while its setValue() is still running, so the
    // rest of that call can no longer use the descriptor's fields.
    functions.set.during = [](KaPropInfo* prop) {
        prop->getInterface()->destroy(internalClient());
    };
    KaInterface* instance = family.root->createObject(internalClient(), nullptr);
    // Allocated with new because the instance takes it over and destroying its node frees it; a
    // local would be destroyed twice.
    auto* p = new KaInstancePropInfo("Doomed");
    p->setDataType(&type);
    p->setSetFunction(&functions.set);
    instance->addInstanceProperty(p);
    void* value = type.make(3);
    p->setValue(internalClient(), instance, value);  // p is gone afterwards
    type.destroy(value);
    EXPECT_EQ(instance->getInstanceProperty("Doomed"), nullptr);
    // After the hook the set function still makes 3 * 2 = 6, a value with no descriptor left to
    // store it, so the write itself has to dispose of it.
    EXPECT_EQ(type.live(), 0);  // the zero value and the set function's result
    EXPECT_EQ(functions.refs, 0);
    KaInterface::releaseReference(instance);
}

}  // namespace
}  // namespace kad
