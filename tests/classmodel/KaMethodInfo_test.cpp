// KaMethodInfo_test.cpp - method descriptors and signatures.
#include "kad/classmodel/KaMethodInfo.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "support/TestClasses.hpp"

namespace kad {
namespace {

// Checks method signatures as argument and result lists, then method descriptors: their initial
// flags, how a thrown error is reported, and the class they belong to. typeNamed fetches a type
// from the repository, and the tests compare its result by pointer with what a signature returns,
// so they count on one object per type name.
KaDataType* typeNamed(const char* name) { return KaTypeRepository::getType(name, false); }

TEST(KaMethodSignature, UnnamedArgumentsAreNumberedByPosition) {
    KaMethodSignature s;
    s.addArgument(typeNamed("double"), nullptr);
    s.addArgument(typeNamed("double"), "x");
    s.addArgument(static_cast<KaDataType*>(nullptr), "ignored");  // no type: nothing added
    s.addArgument("no such type", "ignored");
    // The two refused calls above use up no position. The accepted arguments sit at 0, 1 and 2, so
    // this one is called "arg2", not "arg4".
    s.addArgument("int32", nullptr);
    ASSERT_EQ(s.getNumberOfArguments(), 3);
    EXPECT_STREQ(s.getArgumentName(0), "arg0");
    EXPECT_STREQ(s.getArgumentName(1), "x");
    EXPECT_STREQ(s.getArgumentName(2), "arg2");
    EXPECT_EQ(s.getArgumentType(2), typeNamed("int32"));
    // Valid indexes are 0 to 2, so these try one below, one just past the end and one further out.
    // No return type was added, so getReturnType has no valid index at all.
    for (int outside : {-1, 3, 5}) {
        EXPECT_EQ(s.getArgumentName(outside), nullptr);
        EXPECT_EQ(s.getArgumentType(outside), nullptr);
        EXPECT_EQ(s.getReturnType(outside), nullptr);
    }
}

TEST(KaMethodSignature, ClearingInputsKeepsResultsAndCopiesAreIndependent) {
    KaMethodSignature s;
    s.addArgument("double", "x");
    s.addReturnType("string");
    // Neither an unknown type name nor a null type adds a result, so the count stays at the one
    // "string".
    s.addReturnType("no such type");
    s.addReturnType(static_cast<KaDataType*>(nullptr));
    s.setVarargin(1);
    // Copied before anything is cleared: the copy must still hold "x", one result and the varargin
    // value 1 after the original loses its arguments.
    std::unique_ptr<KaMethodSignature> copy(new KaMethodSignature(s));
    s.clearInputArguments();
    EXPECT_EQ(s.getNumberOfArguments(), 0);
    ASSERT_EQ(s.getNumberOfReturnArgs(), 1);
    EXPECT_EQ(s.getReturnType(0), typeNamed("string"));
    EXPECT_STREQ(copy->getArgumentName(0), "x");
    EXPECT_EQ(copy->getNumberOfReturnArgs(), 1);
    EXPECT_EQ(copy->getVarargin(), 1);
    s.clearReturnTypes();
    EXPECT_EQ(s.getNumberOfReturnArgs(), 0);
}

TEST(KaMethodInfo, StartsPublicWithFirstArgumentDispatch) {
    test::TestMethodInfo m("run", KaMethodInfo::kPublic, {});
    EXPECT_FALSE(m.isStatic());
    EXPECT_TRUE(m.isFirstArgDispatch());
    EXPECT_EQ(m.getAccessLevel(), KaMethodInfo::kPublic);
    EXPECT_EQ(m.getClass(), nullptr);
    EXPECT_FALSE(m.isReadOnly());
    // A minimal subclass that passes true to the base constructor to get a static method. Its
    // invokeMethod is empty because the test only reads the descriptor. Being static does not
    // switch off first-argument dispatch.
    struct StaticMethod final : KaMethodInfo {
        StaticMethod() : KaMethodInfo(true) {}
        void invokeMethod(KaMethodSignature*, int*, void**, int, void**) override {}
    } s;
    EXPECT_TRUE(s.isStatic());
    EXPECT_TRUE(s.isFirstArgDispatch());
    s.setName("copied", true);
    s.addMethodSignature(new KaMethodSignature);  // the method owns it
    EXPECT_STREQ(s.getName(), "copied");
    EXPECT_EQ(s.getMethodSignatures()->count, 1);
}

TEST(KaMethodInfo, InvokeMethodERecordsOrDropsTheError) {
    test::TestMethodInfo m("fail", KaMethodInfo::kPublic, [](int*, void**, int, void**) {
        throw new ErrorIdException(makeMessageId(kClassComponent, "Test"));
    });
    KaErrorStatus status;
    int nOut = 0;
    m.invokeMethodE(nullptr, &nOut, nullptr, 0, nullptr, &status);
    EXPECT_EQ(status.getNumberOfErrors(), 1);
    // Without a status object the exception must still not escape. The count stays at 1, left from
    // the first call, which shows that the earlier status is not touched again.
    m.invokeMethodE(nullptr, &nOut, nullptr, 0, nullptr, nullptr);  // dropped
    EXPECT_EQ(status.getNumberOfErrors(), 1);
}

// A method's read-only state follows its class: the unattached method in an earlier test reports
// false, while "reset" reports true because its declaring class is read-only.
TEST(KaMethodInfo, ClassOfAMethodIsItsDeclaringClassAndItsReadOnlyFlag) {
    test::TestClassFamily family;
    auto* reset = static_cast<KaMethodInfo*>(family.root->getMethod("reset")->getObject());
    EXPECT_EQ(reset->getClass(), family.root.get());
    EXPECT_TRUE(reset->isReadOnly());
    family.root->setReadOnly(false);
    EXPECT_TRUE(reset->isReadOnly());  // the subclass keeps the root read-only
}

}  // namespace
}  // namespace kad
