// CountingType.cpp - the counting test data type.
#include "support/CountingType.hpp"

namespace kad::test {

bool CountingType::isEqual(void* a, void* b) { return compare(a, b) == 0; }

int CountingType::compare(void* a, void* b) {
    // Null equals only null; a null against a value gives 2, which isEqual() reads as unequal.
    if (!a || !b) return a == b ? 0 : 2;
    int x = *static_cast<int*>(a), y = *static_cast<int*>(b);
    return x == y ? 0 : (x < y ? -1 : 1);
}

void* CountingType::make(int v) {
    ++live_;
    return new int(v);
}

void CountingType::destroy(void* value) {
    // Null, which copy() returns for null, was never counted.
    if (!value) return;
    --live_;
    delete static_cast<int*>(value);
}

}  // namespace kad::test
