// KaArrayIndex_test.cpp - counts and copies of the four kinds of index.
#include "kad/instances/KaArrayIndex.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kad {
namespace {

// The expected counts follow (stop - start) / skip with the fraction dropped, so stop itself is
// not part of the range: 0:2:5 gives 5 / 2 = 2, and 5:-1:1 gives -4 / -1 = 4. An empty range such
// as 3:1:3 counts 0, and so does a zero skip, which must not reach the division.
TEST(KaArrayIndex, RangeCountTruncatesAndSurvivesAZeroSkip) {
    struct Case {
        int start, skip, stop, count;
    } cases[] = {
        {1, 1, 3, 2}, {0, 2, 5, 2}, {5, -1, 1, 4}, {3, 1, 3, 0}, {1, 0, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << ":" << c.skip << ":" << c.stop);
        KaArrayIndex index(c.start, c.skip, c.stop);
        EXPECT_EQ(index.getKind(), KaArrayIndex::kRange);
        EXPECT_EQ(index.getIndexVectorLength(), c.count);
        EXPECT_EQ(index.getIndexVector(), nullptr);
    }
}

TEST(KaArrayIndex, VectorAndMatrixOwnCopiesOfTheirIndices) {
    std::vector<int> values{4, 8, 15, 16, 23, 42};
    const int sizes[] = {2, 3};
    KaArrayIndex vector(3, values.data());
    KaArrayIndex matrix(2, sizes, values.data());
    values.assign(values.size(), -1);  // the indices are copies

    EXPECT_EQ(vector.getKind(), KaArrayIndex::kVector);
    ASSERT_EQ(vector.getIndexVectorLength(), 3);
    EXPECT_EQ(vector.getIndexVector()[2], 15);

    EXPECT_EQ(matrix.getKind(), KaArrayIndex::kMatrix);
    EXPECT_EQ(matrix.getIndexMatrixNumberOfDimensions(), 2);
    // The length of a matrix index is the product of its sizes, 2 * 3 = 6, so flat position 5 is
    // the last one.
    ASSERT_EQ(matrix.getIndexVectorLength(), 6);
    EXPECT_EQ(matrix.getIndexMatrixSize()[1], 3);
    EXPECT_EQ(matrix.getIndexMatrix()[5], 42);

    // With no dimensions the product of sizes is the empty one, 1, and the null size array has
    // nothing to be read from it.
    KaArrayIndex noDimensions(0, nullptr, values.data());
    EXPECT_EQ(noDimensions.getIndexVectorLength(), 1);
    KaArrayIndex scalar(7);
    EXPECT_EQ(scalar.getScalarIndex(), 7);
    EXPECT_EQ(scalar.getIndexVectorLength(), 1);
}

}  // namespace
}  // namespace kad
