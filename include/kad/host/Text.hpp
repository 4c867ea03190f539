// Text.hpp - text helpers of the host layer: UTF-8/UTF-16 conversion (ICU),
// number parsing and 16-bit string helpers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kad/Export.hpp"

namespace kad {

/// UTF-8 to UTF-16; ill-formed input becomes U+FFFD.
KAD_API std::u16string utf8ToUtf16(std::string_view utf8);
/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
KAD_API std::string utf16ToUtf8(std::u16string_view utf16);

/// Parses a double from the start of `text` like strtod. `*error` (when not
/// null) is set when no number could be read; the result is then 0.
KAD_API double parseDouble(const char* text, bool* error);

/// Length of a NUL-terminated 16-bit string; 0 for null.
KAD_API std::size_t u16Length(const char16_t* s);
/// Compares two NUL-terminated 16-bit strings code unit by code unit; null counts as "".
KAD_API int u16Compare(const char16_t* a, const char16_t* b);
/// Copies `s` with its terminator into `dest`, which must be large enough.
KAD_API char16_t* u16Copy(char16_t* dest, const char16_t* s);

}  // namespace kad
