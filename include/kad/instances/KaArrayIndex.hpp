// KaArrayIndex.hpp - the index of an indexed property access, as the host passes it.
//
// Four kinds: one scalar index, a range (start, skip, stop), a vector of
// indices, and a matrix of indices with its dimension sizes. The index arrays
// are copies owned by the object, from the host allocator.
#pragma once

#include <cstdint>

#include "kad/Export.hpp"

namespace kad {

class KAD_API KaArrayIndex {
public:
    enum Kind : std::int32_t { kRange = 0, kScalar = 1, kVector = 2, kMatrix = 3 };

    /// A scalar index.
    explicit KaArrayIndex(int index);
    /// The range from `start` to `stop` in steps of `skip`; its count is
    /// (stop - start) / skip, truncated, and 0 for a skip of 0.
    KaArrayIndex(int start, int skip, int stop);
    /// A copy of `n` indices. Throws OutOfMemoryException*.
    KaArrayIndex(int n, const int* indices);
    /// A copy of the `nDims` sizes and of as many indices as their product
    /// (1 for no dimensions). Throws OutOfMemoryException*.
    KaArrayIndex(int nDims, const int* sizes, const int* indices);
    ~KaArrayIndex();
    KaArrayIndex(const KaArrayIndex&) = delete;
    KaArrayIndex& operator=(const KaArrayIndex&) = delete;

    Kind getKind() const { return kind; }
    int getScalarIndex() const { return scalar; }
    int getStart() const { return start; }
    int getSkip() const { return skip; }
    int getStop() const { return stop; }
    int getIndexVectorLength() const { return count; }
    const int* getIndexVector() const { return indices; }
    int getIndexMatrixNumberOfDimensions() const { return scalar; }
    const int* getIndexMatrixSize() const { return sizes; }
    const int* getIndexMatrix() const { return indices; }

private:
    /// A host-allocator copy of `n` ints, null for none. Throws OutOfMemoryException*.
    static std::int32_t* copyInts(int n, const int* from);

    Kind kind;
    std::int32_t scalar = 0;  // the index (scalar) or the number of dimensions (matrix)
    std::int32_t start = 0;   // range only
    std::int32_t skip = 0;
    std::int32_t stop = 0;
    std::int32_t* sizes = nullptr;    // owned; one per dimension (matrix only)
    std::int32_t* indices = nullptr;  // owned; `count` of them (vector and matrix)
    std::int32_t count = 0;           // the number of indices
};

}  // namespace kad
