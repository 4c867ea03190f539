// StringTypes.cpp - the text types "string" and "ustring".

#include "kad/types/StringTypes.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstring>
#include <string>

#include "kad/host/Allocator.hpp"
#include "kad/host/Regex.hpp"
#include "kad/host/Text.hpp"
#include "types/TypeSupport.hpp"

namespace kad {

using namespace types_detail;

namespace {

// A new terminated UTF-16 string from the host allocator.
char16_t* newUnits(const char16_t* units, std::size_t length) {
    // Room for one more unit than `length` holds the terminator, so 3 units take (3 + 1) * 2 = 8
    // bytes. The block comes from the host allocator because `destroy` hands values back with
    // hostRelease.
    auto copy = static_cast<char16_t*>(allocateOrThrow((length + 1) * sizeof(char16_t)));
    // An empty input skips the copy, since memcpy demands valid pointers even for zero bytes.
    if (length) std::memcpy(copy, units, length * sizeof(char16_t));
    copy[length] = 0;
    return copy;
}

// Brings a comparison result down to -1, 0 or 1, so -37 becomes -1.
int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

}  // namespace

// ---- "string" --------------------------------------------------------------

TarselConversion* StringType::fMc = nullptr;
// Starts null, so getJavaConversion returns null until a conversion is assigned here.
JavaConversion* StringType::fJc = nullptr;

StringType* StringType::getType() {
    // The language makes this initialisation happen once, even with concurrent first calls. The
    // object is never deleted, so the pointer stays usable during static destruction.
    static StringType* const type = new StringType;
    return type;
}
const char* StringType::getDeclarationName() { return "char"; }
const char* StringType::getName() { return "string"; }
int StringType::getStorageCategory() { return kStorageObject; }
int StringType::getSizeInBits() { return -1; }
// Null equals "" here, because compareText reads null as empty text. getHashCode agrees with that,
// giving 0 for both.
bool StringType::isEqual(void* a, void* b) {
    return compareText(static_cast<char*>(a), static_cast<char*>(b)) == 0;
}
int StringType::compare(void* a, void* b) {
    if (!a && !b) return 0;
    return compareText(static_cast<char*>(a), static_cast<char*>(b));
}
// Counts the terminator, so "abc" gives 4 and null gives 1. The "ustring" counterpart leaves the
// terminator out.
int StringType::getValueSizeInBytes(void* value) {
    return static_cast<int>(std::strlen(value ? static_cast<char*>(value) : "") + 1);
}
// Null stays null here, whereas the two string conversions below turn it into a new empty string.
void* StringType::copy(void* value) { return duplicateText(static_cast<char*>(value)); }
void StringType::destroy(void* value) { hostRelease(value); }
// Starts from seed 0, so "ab" gives 97 * 31 + 98 = 3105.
unsigned int StringType::getHashCode(void* value) {
    return hashString(0, static_cast<char*>(value));
}
int StringType::getSaveFormat() { return 2; }
TarselConversion* StringType::getTarselConversion() { return fMc; }
JavaConversion* StringType::getJavaConversion() { return fJc; }
// The type object is its own converter, so the caller has nothing to release.
StringConversion* StringType::getStringConversion() { return this; }
RegexpComparison* StringType::getRegexpComparison() { return this; }

void* StringType::convertFromString(const char* text) { return duplicateText(text ? text : ""); }
char* StringType::convertToString(void* value) {
    return duplicateText(value ? static_cast<char*>(value) : "");
}

// A null pattern matches nothing, but a null value is searched as empty text. UStringType differs:
// there a null value never matches.
bool StringType::isRegexpMatch(const void* value, const void* pattern) {
    if (!pattern) return false;
    Regex regex(static_cast<const char*>(pattern));
    return regex.search(value ? static_cast<const char*>(value) : "");
}

// Keeps its own static, so "String" and "string" are two distinct type objects whose names differ
// only in case.
OldStringType* OldStringType::getType() {
    static OldStringType* const type = new OldStringType;
    return type;
}
const char* OldStringType::getName() { return "String"; }

// ---- "ustring" -------------------------------------------------------------

TarselConversion* UStringType::fMc = nullptr;
// Separate from StringType's slot, so a conversion set there has no effect here.
JavaConversion* UStringType::fJc = nullptr;

UStringType* UStringType::getType() {
    static UStringType* const type = new UStringType;
    return type;
}
const char* UStringType::getDeclarationName() { return "fl::uchar*"; }
const char* UStringType::getName() { return "ustring"; }
int UStringType::getStorageCategory() { return kStorageObject; }
int UStringType::getSizeInBits() { return -1; }
bool UStringType::isEqual(void* a, void* b) {
    return u16Compare(static_cast<char16_t*>(a), static_cast<char16_t*>(b)) == 0;
}
int UStringType::compare(void* a, void* b) {
    if (!a && !b) return 0;
    return sign(u16Compare(static_cast<char16_t*>(a), static_cast<char16_t*>(b)));
}
// The terminator is not counted: three units give 6 bytes.
int UStringType::getValueSizeInBytes(void* value) {
    return static_cast<int>(2 * u16Length(static_cast<char16_t*>(value)));
}
void* UStringType::copy(void* value) {
    if (!value) return nullptr;
    auto units = static_cast<char16_t*>(value);
    return newUnits(units, u16Length(units));
}
void UStringType::destroy(void* value) { hostRelease(value); }
// Hashes the raw bytes of the units, so the result depends on the machine's byte order. Null
// hashes to 0, the seed an empty string also yields.
unsigned int UStringType::getHashCode(void* value) {
    auto units = static_cast<char16_t*>(value);
    return units ? hashBytes(0, units, u16Length(units) * sizeof(char16_t)) : 0;
}
TarselConversion* UStringType::getTarselConversion() { return fMc; }
JavaConversion* UStringType::getJavaConversion() { return fJc; }
StringConversion* UStringType::getStringConversion() { return this; }
RegexpComparison* UStringType::getRegexpComparison() { return this; }

void* UStringType::convertFromString(const char* text) {
    // `units` dies on return, hence the copy into host memory that the caller then owns.
    std::u16string units = utf8ToUtf16(text ? text : "");
    return newUnits(units.data(), units.size());
}

char* UStringType::convertToString(void* value) {
    if (!value) return duplicateText("");
    auto units = static_cast<char16_t*>(value);
    std::string text = utf16ToUtf8(std::u16string_view(units, u16Length(units)));
    return duplicateText(text.c_str());
}

bool UStringType::isRegexpMatch(const void* value, const void* pattern) {
    if (!value || !pattern) return false;
    auto valueUnits = static_cast<const char16_t*>(value);
    auto patternUnits = static_cast<const char16_t*>(pattern);
    // The matcher reads the input through a reference, so it must outlive it.
    const icu::UnicodeString input(valueUnits, static_cast<int32_t>(u16Length(valueUnits)));
    const icu::UnicodeString expression(patternUnits,
                                        static_cast<int32_t>(u16Length(patternUnits)));
    // ICU calls do nothing when handed a failed status, so it has to start out as success.
    UErrorCode status = U_ZERO_ERROR;
    // With UREGEX_DOTALL a "." also matches line ends. A pattern that does not compile sets
    // `status` and counts as no match.
    icu::RegexMatcher matcher(expression, input, UREGEX_DOTALL, status);
    if (U_FAILURE(status)) return false;
    // Looks for a match anywhere from index 0, not for a match of the whole input: "b" is found in
    // "abc". The search can fail too, so the status is tested again.
    bool found = matcher.find(0, status);
    return U_SUCCESS(status) && found;
}

}  // namespace kad
