// Regex.cpp - regular expressions on ICU's RegexPattern.
#include "kad/host/Regex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace kad {

// Compiles a pattern once and runs searches against it. Both constructors turn their pattern into
// a UnicodeString for compilePattern, whose result, null on failure, becomes impl_. The UTF-8
// search converts its text and hands it to the UTF-16 one, which makes a new matcher for each
// call. With a null impl_ both answer false, so a pattern that did not compile matches nothing.
struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {
uint32_t flagsOf(Regex::Options options) {
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.dotMatchesLineTerminators) flags |= UREGEX_DOTALL;
    return flags;
}
}  // namespace

std::unique_ptr<Regex::Impl> compilePattern(const icu::UnicodeString& text,
                                            Regex::Options options) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(text, flagsOf(options), parseError, status));
    if (U_FAILURE(status) || !pattern) return nullptr;
    return std::make_unique<Regex::Impl>(Regex::Impl{std::move(pattern)});
}

// The false says the text need not end in NUL; the string aliases the caller's units instead of
// copying them.
Regex::Regex(std::u16string_view utf16Pattern, Options options)
    : impl_(compilePattern(
          icu::UnicodeString(false, reinterpret_cast<const UChar*>(utf16Pattern.data()),
                             static_cast<int32_t>(utf16Pattern.size())),
          options)) {}

Regex::Regex(std::string_view utf8Pattern, Options options)
    : impl_(compilePattern(icu::UnicodeString::fromUTF8(icu::StringPiece(
                               utf8Pattern.data(), static_cast<int32_t>(utf8Pattern.size()))),
                           options)) {}

// Defaulted here, where Impl is a complete type and can be deleted.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(const char16_t* text, std::size_t length) const {
    if (!impl_) return false;
    icu::UnicodeString input(false, reinterpret_cast<const UChar*>(text),
                             static_cast<int32_t>(length));
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to input without copying it, so input is declared first and destroyed
    // last.
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return false;
    // Finds a match anywhere from index 0 on, not just one of the whole text: "b" is found in
    // "abc".
    bool found = matcher->find(0, status);
    return U_SUCCESS(status) && found;
}

bool Regex::search(std::string_view utf8Text) const {
    if (!impl_) return false;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8Text.data(), static_cast<int32_t>(utf8Text.size())));
    return search(reinterpret_cast<const char16_t*>(input.getBuffer()),
                  static_cast<std::size_t>(input.length()));
}

}  // namespace kad
