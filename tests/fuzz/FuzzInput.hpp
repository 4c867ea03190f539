// FuzzInput.hpp - reads a fuzzer's bytes as small numbers and names, and stops the run on a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kad::fuzz {

/// The input, consumed from the front; once it is used up every read gives 0.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    /// A number in [0, n).
    unsigned below(unsigned n) { return n ? byte() % n : 0; }
    /// A short name over `alphabet`, 1 to `maxLength` characters.
    std::string name(const char* alphabet, unsigned maxLength) {
        const std::string letters(alphabet);
        std::string s;
        const unsigned length = 1 + below(maxLength);
        for (unsigned i = 0; i < length; ++i)
            s += letters[below(static_cast<unsigned>(letters.size()))];
        return s;
    }
    /// The rest of the input as text (up to a NUL).
    std::string rest() {
        std::string s;
        while (pos_ < size_ && data_[pos_]) s += static_cast<char>(data_[pos_++]);
        pos_ = size_;
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

/// Reports a fault the target found and stops, so that the fuzzer keeps the input.
[[noreturn]] inline void fault(const std::string& what) {
    std::fprintf(stderr, "fuzz fault: %s\n", what.c_str());
    std::abort();
}

inline void check(bool ok, const std::string& what) {
    if (!ok) fault(what);
}

}  // namespace kad::fuzz
