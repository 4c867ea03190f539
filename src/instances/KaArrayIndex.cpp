// KaArrayIndex.cpp - copies of the index arrays the host passes.
#include "kad/instances/KaArrayIndex.hpp"

#include <cstring>

#include "kad/foundation/Exception.hpp"
#include "kad/host/Allocator.hpp"

namespace kad {

// Returns a block that the caller owns and must give to hostRelease, or null for an empty or null
// source; only a failed allocation throws.
std::int32_t* KaArrayIndex::copyInts(int n, const int* from) {
    if (n <= 0 || !from) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(std::int32_t);
    auto* copy = static_cast<std::int32_t*>(hostAllocate(bytes));
    OutOfMemoryException::check(copy == nullptr);
    std::memcpy(copy, from, bytes);
    return copy;
}

KaArrayIndex::KaArrayIndex(int index) : kind(kScalar), scalar(index), count(1) {}

// The division truncates: 2, 3, 11 gives 9 / 3 = 3. A zero step gives count 0 rather than dividing
// by zero.
KaArrayIndex::KaArrayIndex(int first, int step, int last)
    : kind(kRange),
      start(first),
      skip(step),
      stop(last),
      count(step != 0 ? (last - first) / step : 0) {}

KaArrayIndex::KaArrayIndex(int n, const int* from) : kind(kVector), count(n > 0 ? n : 0) {
    indices = copyInts(count, from);
}

KaArrayIndex::KaArrayIndex(int nDims, const int* dimSizes, const int* from)
    : kind(kMatrix),
      scalar(nDims > 0 ? nDims : 0),
      count(1) {
    // Sizes 2, 3, 4 give 24 indices; one size of zero or less makes the product 0, so no indices
    // are copied.
    for (int i = 0; i < scalar; ++i) count *= dimSizes[i] > 0 ? dimSizes[i] : 0;
    sizes = copyInts(scalar, dimSizes);
    try {
        indices = copyInts(count, from);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the first copy must be
        // released here.
        hostRelease(sizes);
        throw;
    }
}

KaArrayIndex::~KaArrayIndex() {
    hostRelease(sizes);
    hostRelease(indices);
}

}  // namespace kad
