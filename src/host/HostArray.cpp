// HostArray.cpp - KaD's default host arrays: characters, doubles, 32-bit integers.
#include "kad/host/HostArray.hpp"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace kad {

// Provides arrays as heap objects tagged with a kind, whose data sits in the one container that
// matches the kind. hostArrays() yields the built-in implementation until setHostArrays() installs
// another, and again after it is given null. Readers check the kind before touching data, so a
// null array or one of another kind gives false or null. An array goes from a create method to its
// caller and ends in destroy().
HostArrays::~HostArrays() = default;

// The default array: one kind and its elements.
struct HostArray {
    enum class Kind { Chars, Doubles, Int32s } kind;
    std::string text;
    std::vector<double> doubles;
    std::vector<std::int32_t> ints;
};

namespace {

class DefaultHostArrays final : public HostArrays {
public:
    HostArray* createCharArray(const char* text) override {
        auto* a = new (std::nothrow) HostArray{HostArray::Kind::Chars, text ? text : "", {}, {}};
        return a;
    }
    bool copyText(const HostArray* array, char* buffer, std::size_t size) const override {
        // A zero size is refused here because size - 1 below would wrap around to a huge value.
        if (!array || array->kind != HostArray::Kind::Chars || !buffer || size == 0) return false;
        // Keeps one byte for the terminator: a five-character text and size 4 give n = 3, so the
        // text is cut and the call still returns true.
        std::size_t n = array->text.size() < size - 1 ? array->text.size() : size - 1;
        std::memcpy(buffer, array->text.data(), n);
        buffer[n] = '\0';
        return true;
    }
    // Uses plain delete, so it takes arrays made by the create methods of this class; null is
    // ignored.
    void destroy(HostArray* array) noexcept override { delete array; }
    HostArray* createDoubleArray(const double* values, std::size_t count) override {
        auto* a = new (std::nothrow) HostArray{HostArray::Kind::Doubles, {}, {}, {}};
        // Null values leave the array empty whatever count says, so elementCount() then reports 0.
        if (a && values) a->doubles.assign(values, values + count);
        return a;
    }
    HostArray* createInt32Array(const std::int32_t* values, std::size_t count) override {
        auto* a = new (std::nothrow) HostArray{HostArray::Kind::Int32s, {}, {}, {}};
        if (a && values) a->ints.assign(values, values + count);
        return a;
    }
    std::size_t elementCount(const HostArray* array) const override {
        if (!array) return 0;
        switch (array->kind) {
            case HostArray::Kind::Chars:
                // Counts the bytes of the text, without the terminator that copyText() adds.
                return array->text.size();
            case HostArray::Kind::Doubles:
                return array->doubles.size();
            case HostArray::Kind::Int32s:
                return array->ints.size();
        }
        return 0;
    }
    const double* doubleData(const HostArray* array) const override {
        // The pointer leads into the array's own vector and dies with the array. An empty array
        // may give null too, so null alone does not prove a wrong kind.
        return array && array->kind == HostArray::Kind::Doubles ? array->doubles.data() : nullptr;
    }
    const std::int32_t* int32Data(const HostArray* array) const override {
        return array && array->kind == HostArray::Kind::Int32s ? array->ints.data() : nullptr;
    }
    bool isCharArray(const HostArray* array) const override {
        return array && array->kind == HostArray::Kind::Chars;
    }
};

DefaultHostArrays gDefaultArrays;
HostArrays* gArrays = nullptr;  // null: the default arrays

}  // namespace

HostArrays& hostArrays() { return gArrays ? *gArrays : gDefaultArrays; }
void setHostArrays(HostArrays* arrays) { gArrays = arrays; }

}  // namespace kad
