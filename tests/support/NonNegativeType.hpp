// NonNegativeType.hpp - a data type for tests whose doubles refuse negative values.
//
// Values are doubles in cells of their own; checkValue() refuses a negative
// one with InvalidEnumValueException, so a test can watch a rejected write.
#pragma once

#include "kad/foundation/Exceptions.hpp"
#include "kad/types/KaDataType.hpp"

namespace kad::test {

class NonNegativeType : public KaDataType {
public:
    const char* getDeclarationName() override { return "nonnegative"; }
    void* getZeroValue() override { return new double(0); }
    int getStorageCategory() override { return kStorageFloat64; }
    const char* getCategoryName() override { return "Fundamental"; }
    int getSizeInBits() override { return 64; }
    void* convertFrom(const char*, void*) override { return nullptr; }
    Exception* checkValue(void* v) override {
        return v && *static_cast<double*>(v) < 0 ? new InvalidEnumValueException("negative")
                                                 : nullptr;
    }
    bool isEqual(void* a, void* b) override { return compare(a, b) == 0; }
    int compare(void* a, void* b) override {
        if (!a || !b) return a == b ? 0 : 2;
        double x = *static_cast<double*>(a), y = *static_cast<double*>(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    int getValueSizeInBytes(void*) override { return 8; }
    void* copy(void* v) override { return v ? new double(*static_cast<double*>(v)) : nullptr; }
    void destroy(void* v) override { delete static_cast<double*>(v); }
};

}  // namespace kad::test
