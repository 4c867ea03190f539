// CountingType.hpp - a data type for tests that counts the values alive.
//
// Values are 32-bit integers in cells of their own. Every copy and zero value
// adds one to the count of live values, every destroy takes one off, so a
// test sees a value leaked or destroyed twice as a count that does not return
// to where it started.
#pragma once

#include "kad/types/KaDataType.hpp"

namespace kad::test {

class CountingType final : public KaDataType {
public:
    const char* getDeclarationName() override { return "counted"; }
    void* getZeroValue() override { return make(0); }
    int getStorageCategory() override { return kStorageInt32; }
    const char* getCategoryName() override { return "Fundamental"; }
    int getSizeInBits() override { return 32; }
    void* convertFrom(const char*, void*) override { return nullptr; }
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    int getValueSizeInBytes(void*) override { return 4; }
    void* copy(void* value) override { return value ? make(*static_cast<int*>(value)) : nullptr; }
    void destroy(void* value) override;

    /// A new value the caller owns (and destroys through the type).
    void* make(int v);
    static int valueOf(void* value) { return value ? *static_cast<int*>(value) : -1; }

    /// Values made and not destroyed yet.
    int live() const { return live_; }

private:
    int live_ = 0;
};

}  // namespace kad::test
