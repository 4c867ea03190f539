// Vector, StringVector and enumerations, including out-of-memory behaviour.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/host/Allocator.hpp"
#include "testing/AllocationFailure.hpp"

using namespace kad;

namespace {
char a, b, c;

// Runs the callable and tells whether it threw OutOfMemoryException, which it frees. A failure
// scope declared inside the callable ends during unwinding, before the handler runs, so the checks
// that follow can allocate normally.
template <typename F>
bool throwsOutOfMemory(F&& f) {
    try {
        f();
    } catch (OutOfMemoryException* e) {
        delete e;
        return true;
    }
    return false;
}
}  // namespace

TEST(Vector, InsertRemoveAndSearch) {
    Vector v;
    v.addElement(&a);
    v.insertElementAt(&c, 1);  // at the count: appends
    // Inserting at 1 moves c up to index 2, giving a, b, c.
    v.insertElementAt(&b, 1);
    ASSERT_EQ(v.count, 3);
    EXPECT_EQ(v.elementData[0], &a);
    EXPECT_EQ(v.elementData[1], &b);
    EXPECT_EQ(v.elementData[2], &c);
    EXPECT_EQ(v.indexOf(&b, 0), 1);
    // The search begins at the given index, so starting at 2 misses b at index 1. A start equal to
    // the count is allowed and finds nothing.
    EXPECT_EQ(v.indexOf(&b, 2), -1);
    EXPECT_EQ(v.indexOf(&a, v.count), -1);
    EXPECT_FALSE(v.removeElement(nullptr));
    EXPECT_EQ(v.count, 3);
    EXPECT_TRUE(v.removeElement(&b));
    EXPECT_EQ(v.elementData[1], &c);
    v.removeElementAt(0);
    EXPECT_EQ(v.count, 1);
    v.removeAllElements();
    EXPECT_EQ(v.count, 0);
    // Removing everything releases the array as well, not just the count.
    EXPECT_EQ(v.elementData, nullptr);
}

TEST(Vector, SetSizeGrowsWithNullsAndZeroReleasesTheArray) {
    Vector v;
    v.setSize(5);
    ASSERT_EQ(v.count, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v.elementData[i], nullptr);
    v.elementData[4] = &a;
    // Shrinking drops the pointer at index 4 without deleting its target. The vector does not own
    // its elements, and this one is a static variable.
    v.setSize(2);
    EXPECT_EQ(v.count, 2);
    v.setSize(0);
    EXPECT_EQ(v.elementData, nullptr);
}

// The enumeration looks at the vector as it is now and not at a snapshot. One that had reached its
// end goes on when an element is added, and reading past the end gives null.
TEST(VectorEnum, SeesElementsAddedDuringTheWalk) {
    Vector v;
    v.addElement(&a);
    std::unique_ptr<Enumeration> e(v.elements());
    EXPECT_EQ(e->nextElement(), &a);
    EXPECT_FALSE(e->hasMoreElements());
    v.addElement(&b);
    EXPECT_TRUE(e->hasMoreElements());
    EXPECT_EQ(e->nextElement(), &b);
    EXPECT_EQ(e->nextElement(), nullptr);
}

TEST(StringVector, OwnsCopiesAndComparesNullAsEmpty) {
    StringVector v;
    std::string source = "alpha";
    v.addElement(source.c_str());
    // Changing the source shows that the vector holds its own copy of the text.
    source[0] = 'X';
    v.addElement(nullptr);
    v.insertElementAt("beta", 1);
    EXPECT_STREQ(v.elementAt(0), "alpha");
    EXPECT_STREQ(v.elementAt(1), "beta");
    EXPECT_EQ(v.elementAt(2), nullptr);
    // A search treats null and the empty string as equal, so both find index 2. The stored entry
    // itself stays null, as the line above shows.
    EXPECT_EQ(v.indexOf(nullptr, 0), 2);
    EXPECT_EQ(v.indexOf("", 0), 2);
    v.setElementAt("gamma", v.count);  // out of range: nothing happens
    v.setElementAt("gamma", 0);
    EXPECT_STREQ(v.elementAt(0), "gamma");
    EXPECT_TRUE(v.removeElement("beta"));
    EXPECT_FALSE(v.removeElement("beta"));
    // After "beta" is gone the list is "gamma", null. Size 1 cuts off the null entry.
    v.setSize(1);
    EXPECT_EQ(v.count, 1);

    std::unique_ptr<StringVector> copy(StringVector::copy(&v));
    ASSERT_EQ(copy->count, 1);
    EXPECT_STREQ(copy->elementAt(0), "gamma");
    // The pointers must differ because each vector owns its strings; sharing one would free it
    // twice.
    EXPECT_NE(copy->elementAt(0), v.elementAt(0));
}

TEST(OutOfMemory, GrowingAVectorFailsAndKeepsItsContents) {
    Vector v;
    v.addElement(&a);
    EXPECT_TRUE(throwsOutOfMemory([&] {
        // The first allocation in this scope is refused. The test relies on a vector with one
        // element having to allocate for the second, so spare capacity after the first add would
        // make it fail.
        AllocationFailureScope fail(AllocationFailureScope::Kind::Nth, 1);
        v.addElement(&b);
    }));
    ASSERT_EQ(v.count, 1);
    EXPECT_EQ(v.elementData[0], &a);
    EXPECT_TRUE(throwsOutOfMemory([&] {
        AllocationFailureScope fail(AllocationFailureScope::Kind::Nth, 1);
        // Inserting at 0 would move a, so the array must be obtained before any element is
        // shifted.
        v.insertElementAt(&b, 0);
    }));
    EXPECT_EQ(v.count, 1);
    EXPECT_EQ(v.elementData[0], &a);
    EXPECT_TRUE(throwsOutOfMemory([] {
        AllocationFailureScope fail(AllocationFailureScope::Kind::Nth, 1);
        delete new Vector;
    }));
}

TEST(OutOfMemory, StringVectorFailsAtEitherAllocationAndLeaksNothing) {
    // A string add allocates twice: the copy, then the grown array.
    for (long n : {1L, 2L}) {
        SCOPED_TRACE(n);
        StringVector v;
        v.addElement("kept");
        EXPECT_TRUE(throwsOutOfMemory([&] {
            // With n = 1 the copy of the text is refused. With n = 2 the copy exists but the array
            // cannot grow, so the copy must be freed before the exception leaves.
            AllocationFailureScope fail(AllocationFailureScope::Kind::Nth, n);
            v.addElement("lost");
        }));
        ASSERT_EQ(v.count, 1);
        EXPECT_STREQ(v.elementAt(0), "kept");
    }
}

TEST(OutOfMemory, CopyingAStringVectorFailsAtEveryStepWithoutLeaking) {
    StringVector source;
    for (const char* s : {"a", "b", "c"}) source.addElement(s);
    // Fail each allocation of the copy in turn until one copy succeeds.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Each round makes a new scope, so n counts from the start of that copy. Once n exceeds
        // the number of allocations the copy needs, nothing is refused and the loop ends.
        AllocationFailureScope fail(AllocationFailureScope::Kind::Nth, n);
        StringVector* copy = nullptr;
        if (!throwsOutOfMemory([&] { copy = StringVector::copy(&source); })) {
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->count, 3);
            delete copy;
            break;
        }
        // This limit stops the loop if the copy never succeeds.
        ASSERT_LT(n, 20);
    }
    EXPECT_EQ(source.count, 3);
}

TEST(OutOfMemory, AllocatingAnEnumerationFails) {
    Vector v;
    long before = AllocationFailures::failureCount();
    EXPECT_TRUE(throwsOutOfMemory([&] {
        AllocationFailureScope fail(AllocationFailureScope::Kind::AllAfter, 0);
        delete v.elements();
    }));
    // Exactly one refusal is expected: making an enumeration gives up at its first failed
    // allocation and does not try again.
    EXPECT_EQ(AllocationFailures::failureCount(), before + 1);
}
