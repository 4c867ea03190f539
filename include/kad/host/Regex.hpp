// Regex.hpp - regular expressions of the host layer, on ICU.
//
// A Regex is compiled once and matched any number of times; a pattern that
// does not compile gives a Regex that matches nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "kad/Export.hpp"

namespace kad {

class KAD_API Regex {
public:
    struct Options {
        bool caseInsensitive = false;
        bool dotMatchesLineTerminators = false;
    };

    Regex(std::string_view utf8Pattern, Options options);
    Regex(std::u16string_view utf16Pattern, Options options);
    explicit Regex(std::string_view utf8Pattern) : Regex(utf8Pattern, Options{}) {}
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    /// False when the pattern did not compile.
    bool isValid() const { return impl_ != nullptr; }
    /// True when the pattern matches somewhere in the text.
    bool search(std::string_view utf8Text) const;
    bool search(const char16_t* text, std::size_t length) const;

    struct Impl;  // the compiled ICU pattern; defined by the implementation

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kad
