// NumberTypes.cpp - the number types and their text forms.

#include "kad/types/NumberTypes.hpp"

#include <strings.h>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "kad/host/Allocator.hpp"
#include "kad/host/Text.hpp"
#include "types/TypeSupport.hpp"

namespace kad {

using namespace types_detail;

namespace {

// Either null: equal only when both are the same pointer.
template <typename T>
bool cellsEqual(void* a, void* b) {
    if (!a || !b) return a == b;
    return load<T>(a) == load<T>(b);  // NaN never equals anything
}

// Either null: 0 for the same pointer, else not comparable. Unordered
// numbers (NaN) are not comparable either.
template <typename T>
int compareCells(void* a, void* b) {
    if (!a || !b) return a == b ? 0 : 2;
    T x = load<T>(a);
    T y = load<T>(b);
    // Only < and == are used, so NaN fails all three tests and falls through to 2. For example, 3
    // against 5 gives -1, 5 against 3 gives 1, and NaN against 5 gives 2.
    if (x < y) return -1;
    if (y < x) return 1;
    if (x == y) return 0;
    return 2;
}

// Gives the width in bytes of one cell. CellDataType sizes and copies values with it, so a wrong
// answer would cut a value short or read past its end.
int cellWidth(int category) {
    switch (category) {
        case kStorageUnsigned8:
        case kStorageSigned8:
            return 1;
        case kStorage16:
            return 2;
        case kStorageInt32:
        case kStorageFloat32:
            return 4;
        // The 64-bit integer and the double end up here. A new category of another width needs its
        // own case, or its cells would be taken as 8 bytes.
        default:
            return 8;
    }
}

// "%.16g" and "%.8g" texts, with the host's spellings of the special values.
char* formatReal(double v, const char* format) {
    // The special values are handled before snprintf(), whose own spellings of them differ, such
    // as "nan" and "inf".
    if (std::isnan(v)) return duplicateText("NaN");
    // No finite double exceeds DBL_MAX, so this is true just for the two infinities; the sign of v
    // picks the text.
    if (std::fabs(v) > DBL_MAX) return duplicateText(v > 0 ? "Inf" : "-Inf");
    // The longest text with 16 significant digits has a sign, 16 digits, a point and an exponent
    // such as e-308: 23 characters, well within the buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return duplicateText(buffer);
}

// Null is read as empty text. Text that parseDouble() reports as an error gives 0.0, so callers
// cannot tell it from a real zero.
double scanReal(const char* text) {
    bool error = false;
    double v = parseDouble(text ? text : "", &error);
    return error ? 0.0 : v;
}

}  // namespace

// ---- CellDataType ----------------------------------------------------------

int CellDataType::getValueSizeInBytes(void*) { return cellWidth(getStorageCategory()); }

void* CellDataType::copy(void* value) {
    // Null stays null. Otherwise the new cell takes as many bytes as the category says, for
    // example 2 for an int16.
    if (!value) return nullptr;
    return newCell(value, static_cast<std::size_t>(cellWidth(getStorageCategory())));
}

// The cell goes back through hostRelease(), so it must come from the host's allocator and not from
// new.
void CellDataType::destroy(void* value) { hostRelease(value); }

// ---- "bool" ----------------------------------------------------------------

TarselConversion* BooleanDataType::fMc = nullptr;
// This pair belongs to the class, not to an instance, and both pointers are null until assigned.
JavaConversion* BooleanDataType::fJc = nullptr;

// There is one instance per type class, made on first use and kept for the life of the process.
// Each getType() below follows this pattern.
BooleanDataType* BooleanDataType::getType() {
    static BooleanDataType* const type = new BooleanDataType;
    return type;
}
const char* BooleanDataType::getDeclarationName() { return "bool"; }
const char* BooleanDataType::getName() { return "bool"; }
int BooleanDataType::getStorageCategory() { return kStorageUnsigned8; }
int BooleanDataType::getSizeInBits() { return 8; }
// The raw bytes are compared, so cells holding 1 and 2 are unequal although both are nonzero.
// convertFromString() stores only 0 or 1.
bool BooleanDataType::isEqual(void* a, void* b) { return cellsEqual<std::uint8_t>(a, b); }
// Truth values have no order: unequal ones give 2, not comparable, rather than -1 or 1.
int BooleanDataType::compare(void* a, void* b) { return isEqual(a, b) ? 0 : 2; }
TarselConversion* BooleanDataType::getTarselConversion() { return fMc; }
JavaConversion* BooleanDataType::getJavaConversion() { return fJc; }
// The type is its own converter, so the result lives as long as the type and must not be deleted
// by the caller.
StringConversion* BooleanDataType::getStringConversion() { return this; }
void* BooleanDataType::convertFromString(const char* text) {
    // The test against zero comes before the narrowing to a byte. A scanned 256 gives 1 here,
    // while a plain cast would keep its low 8 bits and give 0.
    return newCellOf<std::uint8_t>(scanInt(text) != 0 ? 1 : 0);
}
char* BooleanDataType::convertToString(void* value) {
    // The text is a number, not a word, and a null value is shown as 0.
    return formatInt(value ? load<std::uint8_t>(value) : 0);
}

// ---- "int8" ----------------------------------------------------------------

TarselConversion* ByteDataType::fMc = nullptr;
JavaConversion* ByteDataType::fJc = nullptr;

ByteDataType* ByteDataType::getType() {
    static ByteDataType* const type = new ByteDataType;
    return type;
}
const char* ByteDataType::getDeclarationName() { return "int8_T"; }
const char* ByteDataType::getName() { return "int8"; }
int ByteDataType::getStorageCategory() { return kStorageSigned8; }
int ByteDataType::getSizeInBits() { return 8; }
bool ByteDataType::isEqual(void* a, void* b) { return cellsEqual<std::int8_t>(a, b); }
int ByteDataType::compare(void* a, void* b) { return compareCells<std::int8_t>(a, b); }
TarselConversion* ByteDataType::getTarselConversion() { return fMc; }
JavaConversion* ByteDataType::getJavaConversion() { return fJc; }
StringConversion* ByteDataType::getStringConversion() { return this; }
void* ByteDataType::convertFromString(const char* text) {
    // Numbers out of range wrap instead of being clamped: 200 is stored as -56 and 300 as 44.
    return newCellOf(static_cast<std::int8_t>(scanInt(text)));  // the low 8 bits
}
char* ByteDataType::convertToString(void* value) {
    return formatInt(value ? load<std::int8_t>(value) : 0);
}

// A separate object whose only difference defined here is its name, so that "byte" can be
// registered beside "int8". The other Old types in this file serve their second names in the same
// way.
OldByteType* OldByteType::getType() {
    static OldByteType* const type = new OldByteType;
    return type;
}
const char* OldByteType::getName() { return "byte"; }

// ---- "char" ----------------------------------------------------------------

TarselConversion* CharDataType::fMc = nullptr;
JavaConversion* CharDataType::fJc = nullptr;

CharDataType* CharDataType::getType() {
    static CharDataType* const type = new CharDataType;
    return type;
}
const char* CharDataType::getDeclarationName() { return "uint16_T"; }
const char* CharDataType::getName() { return "char"; }
// The category is shared with int16, so it tells the width but not the sign.
int CharDataType::getStorageCategory() { return kStorage16; }
int CharDataType::getSizeInBits() { return 16; }
bool CharDataType::isEqual(void* a, void* b) { return cellsEqual<std::uint16_t>(a, b); }
// The cells are compared as unsigned: 65535 ranks above 1, whereas the same bits read as an int16
// are -1 and rank below it.
int CharDataType::compare(void* a, void* b) { return compareCells<std::uint16_t>(a, b); }
TarselConversion* CharDataType::getTarselConversion() { return fMc; }
JavaConversion* CharDataType::getJavaConversion() { return fJc; }

// ---- "int16" ---------------------------------------------------------------

TarselConversion* ShortDataType::fMc = nullptr;
JavaConversion* ShortDataType::fJc = nullptr;

ShortDataType* ShortDataType::getType() {
    static ShortDataType* const type = new ShortDataType;
    return type;
}
const char* ShortDataType::getDeclarationName() { return "int16_T"; }
const char* ShortDataType::getName() { return "int16"; }
int ShortDataType::getStorageCategory() { return kStorage16; }
int ShortDataType::getSizeInBits() { return 16; }
bool ShortDataType::isEqual(void* a, void* b) { return cellsEqual<std::int16_t>(a, b); }
int ShortDataType::compare(void* a, void* b) { return compareCells<std::int16_t>(a, b); }
TarselConversion* ShortDataType::getTarselConversion() { return fMc; }
JavaConversion* ShortDataType::getJavaConversion() { return fJc; }
StringConversion* ShortDataType::getStringConversion() { return this; }
void* ShortDataType::convertFromString(const char* text) {
    // A scanned 40000 is stored as 40000 - 65536 = -25536.
    return newCellOf(static_cast<std::int16_t>(scanInt(text)));  // the low 16 bits
}
char* ShortDataType::convertToString(void* value) {
    return formatInt(value ? load<std::int16_t>(value) : 0);
}

OldShortType* OldShortType::getType() {
    static OldShortType* const type = new OldShortType;
    return type;
}
const char* OldShortType::getName() { return "short"; }

// ---- "int32" ---------------------------------------------------------------

TarselConversion* IntDataType::fMc = nullptr;
JavaConversion* IntDataType::fJc = nullptr;

IntDataType* IntDataType::getType() {
    static IntDataType* const type = new IntDataType;
    return type;
}
const char* IntDataType::getDeclarationName() { return "int32_T"; }
const char* IntDataType::getName() { return "int32"; }
int IntDataType::getStorageCategory() { return kStorageInt32; }
int IntDataType::getSizeInBits() { return 32; }
bool IntDataType::isEqual(void* a, void* b) { return cellsEqual<std::int32_t>(a, b); }
int IntDataType::compare(void* a, void* b) { return compareCells<std::int32_t>(a, b); }
TarselConversion* IntDataType::getTarselConversion() { return fMc; }
JavaConversion* IntDataType::getJavaConversion() { return fJc; }
StringConversion* IntDataType::getStringConversion() { return this; }
void* IntDataType::convertFromString(const char* text) {
    // No reduction to 0 or 1 and no clamping takes place: the scanned number is cast to 32 bits as
    // it is.
    return newCellOf(static_cast<std::int32_t>(scanInt(text)));
}
char* IntDataType::convertToString(void* value) {
    return formatInt(value ? load<std::int32_t>(value) : 0);
}

OldIntType* OldIntType::getType() {
    static OldIntType* const type = new OldIntType;
    return type;
}
const char* OldIntType::getName() { return "int"; }

// ---- "long" ----------------------------------------------------------------

TarselConversion* LongDataType::fMc = nullptr;
JavaConversion* LongDataType::fJc = nullptr;

LongDataType* LongDataType::getType() {
    static LongDataType* const type = new LongDataType;
    return type;
}
const char* LongDataType::getDeclarationName() { return "long"; }
const char* LongDataType::getName() { return "long"; }
int LongDataType::getStorageCategory() { return kStorageInt64; }
int LongDataType::getSizeInBits() { return 64; }
// Cells are read as 8 bytes whatever the platform's long is; the two widths agree where long has
// 64 bits.
bool LongDataType::isEqual(void* a, void* b) { return cellsEqual<std::int64_t>(a, b); }
int LongDataType::compare(void* a, void* b) { return compareCells<std::int64_t>(a, b); }
TarselConversion* LongDataType::getTarselConversion() { return fMc; }
JavaConversion* LongDataType::getJavaConversion() { return fJc; }

// ---- "single" --------------------------------------------------------------

TarselConversion* FloatDataType::fMc = nullptr;
JavaConversion* FloatDataType::fJc = nullptr;

FloatDataType* FloatDataType::getType() {
    static FloatDataType* const type = new FloatDataType;
    return type;
}
const char* FloatDataType::getDeclarationName() { return "float"; }
const char* FloatDataType::getName() { return "single"; }
int FloatDataType::getStorageCategory() { return kStorageFloat32; }
int FloatDataType::getSizeInBits() { return 32; }
// A NaN cell is unequal even to its own copy, and compare() gives 2 for it. The same holds for
// "double".
bool FloatDataType::isEqual(void* a, void* b) { return cellsEqual<float>(a, b); }
int FloatDataType::compare(void* a, void* b) { return compareCells<float>(a, b); }
TarselConversion* FloatDataType::getTarselConversion() { return fMc; }
JavaConversion* FloatDataType::getJavaConversion() { return fJc; }
StringConversion* FloatDataType::getStringConversion() { return this; }
void* FloatDataType::convertFromString(const char* text) {
    // The text is parsed as a double and then narrowed, so digits beyond float precision are lost;
    // text in error is stored as 0.
    return newCellOf(static_cast<float>(scanReal(text)));
}
char* FloatDataType::convertToString(void* value) {
    // Eight significant digits hide the noise that widening brings out: the float nearest 0.1
    // prints as "0.1", where sixteen digits would give "0.1000000014901161".
    return formatReal(value ? static_cast<double>(load<float>(value)) : 0.0, "%.8g");
}

OldFloatType* OldFloatType::getType() {
    static OldFloatType* const type = new OldFloatType;
    return type;
}
const char* OldFloatType::getName() { return "float"; }

// ---- "double" --------------------------------------------------------------

TarselConversion* DoubleDataType::fMc = nullptr;
JavaConversion* DoubleDataType::fJc = nullptr;

DoubleDataType* DoubleDataType::getType() {
    static DoubleDataType* const type = new DoubleDataType;
    return type;
}
const char* DoubleDataType::getDeclarationName() { return "double"; }
const char* DoubleDataType::getName() { return "double"; }
int DoubleDataType::getStorageCategory() { return kStorageFloat64; }
int DoubleDataType::getSizeInBits() { return 64; }
bool DoubleDataType::isEqual(void* a, void* b) { return cellsEqual<double>(a, b); }
int DoubleDataType::compare(void* a, void* b) { return compareCells<double>(a, b); }
TarselConversion* DoubleDataType::getTarselConversion() { return fMc; }
JavaConversion* DoubleDataType::getJavaConversion() { return fJc; }
StringConversion* DoubleDataType::getStringConversion() { return this; }
void* DoubleDataType::convertFromString(const char* text) { return newCellOf(scanReal(text)); }
char* DoubleDataType::convertToString(void* value) {
    // Sixteen digits print 0.1 as "0.1", but they do not tell all doubles apart: the sum 0.1 + 0.2
    // prints as "0.3", and reading that back gives a slightly different number.
    return formatReal(value ? load<double>(value) : 0.0, "%.16g");
}

// ---- "on/off" --------------------------------------------------------------

TarselConversion* OnOffBooleanType::fMc = nullptr;
JavaConversion* OnOffBooleanType::fJc = nullptr;

OnOffBooleanType* OnOffBooleanType::getType() {
    static OnOffBooleanType* const type = new OnOffBooleanType;
    return type;
}
const char* OnOffBooleanType::getDeclarationName() { return "char"; }
const char* OnOffBooleanType::getName() { return "on/off"; }
// Each call makes a new enumeration, because the position is kept inside the object and
// nextElement() only moves it forward.
Enumeration* OnOffBooleanType::getPossibleValues() { return new OnOffBooleanEnum; }
int OnOffBooleanType::getStorageCategory() { return kStorageUnsigned8; }
int OnOffBooleanType::getSizeInBits() { return 8; }
bool OnOffBooleanType::isEqual(void* a, void* b) { return cellsEqual<std::uint8_t>(a, b); }
// As with "bool", there is no order between the two states, so unequal cells give 2.
int OnOffBooleanType::compare(void* a, void* b) { return isEqual(a, b) ? 0 : 2; }
TarselConversion* OnOffBooleanType::getTarselConversion() { return fMc; }
JavaConversion* OnOffBooleanType::getJavaConversion() { return fJc; }
StringConversion* OnOffBooleanType::getStringConversion() { return this; }
void* OnOffBooleanType::convertFromString(const char* text) {
    // Only "on" in upper, lower or mixed case gives 1. Null and other words, "true" and "1" among
    // them, give 0.
    return newCellOf<std::uint8_t>(text && strcasecmp(text, "on") == 0 ? 1 : 0);
}
char* OnOffBooleanType::convertToString(void* value) {
    // Any nonzero byte reads as "on", and null reads as "off". Cells holding 1 and 2 thus share a
    // text although isEqual() tells them apart.
    return duplicateText(value && load<std::uint8_t>(value) != 0 ? "on" : "off");
}

OldOnOffBooleanType* OldOnOffBooleanType::getType() {
    static OldOnOffBooleanType* const type = new OldOnOffBooleanType;
    return type;
}
const char* OldOnOffBooleanType::getName() { return "OnOffBoolean"; }

// Returns pointers into values_ rather than copies: the entries at 0 and 1 in turn, then null on
// each later call, since next_ stays at 2.
void* OnOffBooleanEnum::nextElement() { return next_ < 2 ? &values_[next_++] : nullptr; }

}  // namespace kad
