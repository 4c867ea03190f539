// Text.cpp - UTF conversions through ICU, number parsing, 16-bit string helpers.
#include "kad/host/Text.hpp"

#include <unicode/ustring.h>

#include <cerrno>
#include <cstdlib>

namespace kad {

// Converts between UTF-8 and UTF-16, parses doubles and handles NUL-terminated 16-bit strings.
// Each conversion sizes its output for the worst case, lets ICU fill it in one pass and shrinks it
// to the reported length. Malformed input becomes U+FFFD, and an ICU failure gives an empty
// string.
std::u16string utf8ToUtf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    std::u16string out(utf8.size(), u'\0');  // never more units than bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                         &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr,
                         &status);
    // Plain ASCII fills the buffer exactly, leaving no room for a NUL; ICU reports that as a
    // warning, which is not a failure.
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    if (utf16.empty()) return {};
    std::string out(utf16.size() * 3, '\0');  // at most 3 bytes per unit
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(utf16.data()),
                       static_cast<int32_t>(utf16.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

double parseDouble(const char* text, bool* error) {
    if (!text) {
        if (error) *error = true;
        return 0.0;
    }
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text, &end);
    // No number at the start is the only failure: "12px" gives 12.
    bool failed = end == text;
    if (error) *error = failed;
    return failed ? 0.0 : value;
}

std::size_t u16Length(const char16_t* s) {
    std::size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

// Orders by code unit, with null as the empty string: "a" against "ab" gives 0 - 98 = -98.
int u16Compare(const char16_t* a, const char16_t* b) {
    static const char16_t empty[] = {0};
    if (!a) a = empty;
    if (!b) b = empty;
    while (*a && *a == *b) ++a, ++b;
    return static_cast<int>(*a) - static_cast<int>(*b);
}

// dest needs room for u16Length(s) + 1 units; a null s writes just the terminator.
char16_t* u16Copy(char16_t* dest, const char16_t* s) {
    std::size_t n = u16Length(s);
    for (std::size_t i = 0; i < n; ++i) dest[i] = s[i];
    dest[n] = 0;
    return dest;
}

}  // namespace kad
