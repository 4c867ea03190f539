// Name-space managers: first object keeps a name; exact and partial lookup.
#include <gtest/gtest.h>

#include <memory>

#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaNameSpaceManager.hpp"

using namespace kad;

namespace {
// Only the addresses matter: they serve as distinct objects to register, and the characters are
// never read.
char a, b;
}

TEST(KaExactNameSpaceManager, FirstObjectKeepsTheName) {
    KaExactNameSpaceManager names(true);
    names.allocateName("double", &a);
    // The second claim is dropped without an exception, so a caller learns who holds the name only
    // by looking it up.
    names.allocateName("double", &b);
    EXPECT_EQ(names.getNamedObject("double"), &a);
    EXPECT_FALSE(names.isAllocated("DOUBLE"));
}

TEST(KaExactNameSpaceManager, CaseInsensitiveManagerFindsAnyCase) {
    KaExactNameSpaceManager names(false);
    names.allocateName("Double", &a);
    EXPECT_TRUE(names.isAllocated("dOUBLE"));
    EXPECT_EQ(names.getNamedObject("DOUBLE"), &a);
}

TEST(KaExactNameSpaceManager, NameHeldByNullObjectCanBeTakenAgain) {
    KaExactNameSpaceManager names(true);
    // A null object does not hold its name. The rule that the first object wins starts with the
    // first object that is not null, here b.
    names.allocateName("x", nullptr);
    EXPECT_FALSE(names.isAllocated("x"));
    names.allocateName("x", &b);
    EXPECT_EQ(names.getNamedObject("x"), &b);
}

TEST(KaPartialMatchNameSpaceManager, ExactTestsAndPrefixLookup) {
    KaPartialMatchNameSpaceManager names;
    names.allocateName("Position", &a);
    names.allocateName("PositionMode", &b);
    names.allocateName("position", &b);  // equal ignoring case: nothing happens
    EXPECT_TRUE(names.isAllocated("Position"));
    // The test for an allocated name needs the whole name, while the lookup below also accepts a
    // prefix.
    EXPECT_FALSE(names.isAllocated("Posit"));
    // "Position" also begins "PositionMode", but a complete name wins over a longer one.
    // "PositionM" fits one name only and selects b.
    EXPECT_EQ(names.getNamedObject("Position"), &a);
    EXPECT_EQ(names.getNamedObject("PositionM"), &b);
    try {
        names.getNamedObject("Posit");
        FAIL() << "expected an ambiguity";
    } catch (AmbiguousNameException* e) {
        // Exceptions are thrown as pointers, so the handler that catches one must delete it.
        delete e;
    }
}

TEST(KaPartialMatchNameSpaceManager, DeallocatingAPrefixRemovesNothing) {
    KaPartialMatchNameSpaceManager names;
    names.allocateName("Position", &a);
    names.allocateName("Parent", &b);
    // "Pos" fits only "Position" here, yet a prefix that identifies one name is still not enough
    // to remove it.
    names.deallocateName("Pos");
    EXPECT_TRUE(names.isAllocated("Position"));
    names.deallocateName("Position");
    // The caller owns the enumeration. Only the object of "Parent" is left in it, which shows that
    // the full name did remove its entry.
    std::unique_ptr<Enumeration> e(names.elements());
    ASSERT_TRUE(e->hasMoreElements());
    EXPECT_EQ(e->nextElement(), &b);
    EXPECT_FALSE(e->hasMoreElements());
}
