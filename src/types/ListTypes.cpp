// ListTypes.cpp - the list types "NReals", "Nints", "NStrings" and "string vector".

#include "kad/types/ListTypes.hpp"

#include <cstring>

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/host/Allocator.hpp"
#include "types/TypeSupport.hpp"

namespace kad {

using namespace types_detail;

namespace {

// The number of elements a list really has: a missing array or a negative
// count is an empty list.
template <typename List>
int elementCount(const List* list) {
    if (!list) return 0;
    // The member name is chosen at compile time: lists with a values member take the first branch,
    // those with strings the second. A count of 5 with a null array gives 0 in both.
    if constexpr (requires { list->values; }) {
        return list->values && list->count > 0 ? list->count : 0;
    } else {
        return list->strings && list->count > 0 ? list->count : 0;
    }
}

// Copy of an "NReals" or "Nints" value: always a new structure, empty for
// null or an empty value.
template <typename List>
void* copyNumberList(const List* source) {
    auto copy = static_cast<List*>(allocateOrThrow(sizeof(List)));
    // The structure is made a valid empty list first, so the early return for n == 0 can hand it
    // out as it is.
    copy->count = 0;
    copy->values = nullptr;
    int n = elementCount(source);
    if (n == 0) return copy;
    // The width comes from the element type: three 8-byte reals need 24 bytes, three 4-byte
    // integers 12.
    std::size_t bytes = static_cast<std::size_t>(n) * sizeof(*source->values);
    void* values = hostAllocate(bytes);
    // The caller never sees the half-built copy, so it has to be released before the throw.
    if (!values) {
        hostRelease(copy);
        throw new OutOfMemoryException;
    }
    std::memcpy(values, source->values, bytes);
    copy->count = n;
    copy->values = static_cast<decltype(copy->values)>(values);
    return copy;
}

template <typename List>
void destroyNumberList(List* list) {
    if (!list) return;
    // The array goes first, because its pointer is read from the structure. It is released
    // whatever count says.
    hostRelease(list->values);
    hostRelease(list);
}

template <typename List>
bool numberListsEqual(const List* a, const List* b) {
    // Two nulls are equal, but null and an empty list are not. Since copyNumberList() turns null
    // into an empty list, the copy of null does not equal null.
    if (!a || !b) return a == b;
    // Lengths are compared through elementCount(), so a list with a negative count equals one with
    // a null array.
    int n = elementCount(a);
    if (n != elementCount(b)) return false;
    for (int i = 0; i < n; ++i) {
        if (!(a->values[i] == b->values[i])) return false;  // NaN never equal
    }
    return true;
}

bool textsEqual(const char* a, const char* b) { return compareText(a, b) == 0; }

}  // namespace

// ---- ListDataType ----------------------------------------------------------

int ListDataType::getStorageCategory() { return kStorageObject; }
// A list has no fixed width; its size depends on the value and comes from getValueSizeInBytes().
int ListDataType::getSizeInBits() { return -1; }
// Lists have no order: the result is 0 for equal and 2 for not comparable, never -1 or 1.
int ListDataType::compare(void* a, void* b) { return isEqual(a, b) ? 0 : 2; }

// ---- "NReals" --------------------------------------------------------------

TarselConversion* NRealsDataType::fMc = nullptr;
// Each type class has its own pair of conversion pointers. They start as null, and the two getters
// return null until something sets them.
JavaConversion* NRealsDataType::fJc = nullptr;

// The instance is built on the first call and never deleted, so the pointer stays valid until the
// process ends. The other getType() methods here work the same way.
NRealsDataType* NRealsDataType::getType() {
    static NRealsDataType* const type = new NRealsDataType;
    return type;
}
const char* NRealsDataType::getDeclarationName() { return "KaNReals"; }
const char* NRealsDataType::getName() { return "NReals"; }
bool NRealsDataType::isEqual(void* a, void* b) {
    return numberListsEqual(static_cast<KaNReals*>(a), static_cast<KaNReals*>(b));
}
int NRealsDataType::getValueSizeInBytes(void* value) {
    // Only the elements are counted, not the structure: three reals give 24, and null or an empty
    // list gives 0.
    return elementCount(static_cast<KaNReals*>(value)) * 8;
}
void* NRealsDataType::copy(void* value) { return copyNumberList(static_cast<KaNReals*>(value)); }
void NRealsDataType::destroy(void* value) { destroyNumberList(static_cast<KaNReals*>(value)); }
unsigned int NRealsDataType::getHashCode(void* value) {
    auto list = static_cast<KaNReals*>(value);
    unsigned int h = 0;
    // The reals are hashed one by one as numbers. Null and an empty list both leave h at 0.
    for (int i = 0, n = elementCount(list); i < n; ++i) h = hashDouble(h, list->values[i]);
    return h;
}
TarselConversion* NRealsDataType::getTarselConversion() { return fMc; }
JavaConversion* NRealsDataType::getJavaConversion() { return fJc; }

// ---- "Nints" ---------------------------------------------------------------

TarselConversion* NintsDataType::fMc = nullptr;
JavaConversion* NintsDataType::fJc = nullptr;

NintsDataType* NintsDataType::getType() {
    static NintsDataType* const type = new NintsDataType;
    return type;
}
const char* NintsDataType::getDeclarationName() { return "KaNints"; }
const char* NintsDataType::getName() { return "Nints"; }
bool NintsDataType::isEqual(void* a, void* b) {
    return numberListsEqual(static_cast<KaNints*>(a), static_cast<KaNints*>(b));
}
int NintsDataType::getValueSizeInBytes(void* value) {
    return elementCount(static_cast<KaNints*>(value)) * 4;
}
void* NintsDataType::copy(void* value) { return copyNumberList(static_cast<KaNints*>(value)); }
void NintsDataType::destroy(void* value) { destroyNumberList(static_cast<KaNints*>(value)); }
unsigned int NintsDataType::getHashCode(void* value) {
    auto list = static_cast<KaNints*>(value);
    int n = elementCount(list);
    // Equal integers have equal bytes, so the whole array can be hashed in one call. The test on n
    // keeps a null array away from hashBytes().
    return n ? hashBytes(0, list->values, static_cast<std::size_t>(n) * sizeof(std::int32_t)) : 0;
}
TarselConversion* NintsDataType::getTarselConversion() { return fMc; }
JavaConversion* NintsDataType::getJavaConversion() { return fJc; }

// ---- "NStrings" ------------------------------------------------------------

TarselConversion* NStringsDataType::fMc = nullptr;
JavaConversion* NStringsDataType::fJc = nullptr;

NStringsDataType* NStringsDataType::getType() {
    static NStringsDataType* const type = new NStringsDataType;
    return type;
}
const char* NStringsDataType::getDeclarationName() { return "KaNStrings"; }
const char* NStringsDataType::getName() { return "NStrings"; }

bool NStringsDataType::isEqual(void* a, void* b) {
    auto x = static_cast<KaNStrings*>(a);
    auto y = static_cast<KaNStrings*>(b);
    if (!x || !y) return x == y;
    int n = elementCount(x);
    // The extra field is part of the value: lists with the same strings but a different extra are
    // unequal. copy() and getHashCode() take it into account as well.
    if (n != elementCount(y) || x->extra != y->extra) return false;
    for (int i = 0; i < n; ++i) {
        if (!textsEqual(x->strings[i], y->strings[i])) return false;
    }
    return true;
}

int NStringsDataType::getValueSizeInBytes(void* value) {
    auto list = static_cast<KaNStrings*>(value);
    if (!list) return 0;
    int n = elementCount(list);
    // The size covers the structure, the pointer array and the characters without their
    // terminators. With 8-byte pointers, the strings "ab" and null add 16 + 2 bytes to the
    // structure.
    std::size_t size = sizeof(KaNStrings) + static_cast<std::size_t>(n) * sizeof(char*);
    for (int i = 0; i < n; ++i) size += list->strings[i] ? std::strlen(list->strings[i]) : 0;
    return static_cast<int>(size);
}

void* NStringsDataType::copy(void* value) {
    auto source = static_cast<KaNStrings*>(value);
    auto copy = static_cast<KaNStrings*>(allocateOrThrow(sizeof(KaNStrings)));
    copy->count = 0;
    copy->strings = nullptr;
    // Kept even when the list is empty, so an empty copy still equals its source; a null source
    // gives 0.
    copy->extra = source ? source->extra : 0;
    int n = elementCount(source);
    if (n == 0) return copy;
    // The array is zeroed so that entries skipped in the loop below are already null.
    auto strings =
        static_cast<char**>(hostAllocateZeroed(static_cast<std::size_t>(n) * sizeof(char*)));
    if (!strings) {
        hostRelease(copy);
        throw new OutOfMemoryException;
    }
    for (int i = 0; i < n; ++i) {
        if (!source->strings[i]) continue;  // a null string stays null
        strings[i] = hostDuplicateString(source->strings[i]);
        // On failure at index i the entries before it are released, then the array and the
        // structure. Failing at i = 2 releases strings[1] and strings[0]. Null entries are passed
        // to hostRelease() too.
        if (!strings[i]) {
            while (i > 0) hostRelease(strings[--i]);
            hostRelease(strings);
            hostRelease(copy);
            throw new OutOfMemoryException;
        }
    }
    // The count and the array are stored together, only after each string has been copied.
    copy->count = n;
    copy->strings = strings;
    return copy;
}

void NStringsDataType::destroy(void* value) {
    auto list = static_cast<KaNStrings*>(value);
    if (!list) return;
    // The order is strings, array, structure, because each step reads its pointers from the block
    // released next.
    for (int i = elementCount(list); i > 0;) hostRelease(list->strings[--i]);
    hostRelease(list->strings);
    hostRelease(list);
}

unsigned int NStringsDataType::getHashCode(void* value) {
    auto list = static_cast<KaNStrings*>(value);
    if (!list) return 0;
    // The hash starts from extra, in line with isEqual(): an empty list whose extra is 7 hashes to
    // 7.
    unsigned int h = static_cast<unsigned int>(list->extra);
    for (int i = 0, n = elementCount(list); i < n; ++i) h = hashString(h * 31u, list->strings[i]);
    return h;
}

TarselConversion* NStringsDataType::getTarselConversion() { return fMc; }
JavaConversion* NStringsDataType::getJavaConversion() { return fJc; }

// ---- "string vector" -------------------------------------------------------

TarselConversion* StringVectorType::fMc = nullptr;
JavaConversion* StringVectorType::fJc = nullptr;

StringVectorType* StringVectorType::getType() {
    static StringVectorType* const type = new StringVectorType;
    return type;
}
const char* StringVectorType::getDeclarationName() { return "StringVector"; }
const char* StringVectorType::getName() { return "string vector"; }

bool StringVectorType::isEqual(void* a, void* b) {
    auto x = static_cast<StringVector*>(a);
    auto y = static_cast<StringVector*>(b);
    // A null vector counts as empty, so null equals an empty vector here, unlike in the other list
    // types. Past the count check, n > 0 means that both pointers are set.
    int n = x ? x->count : 0;
    if (n != (y ? y->count : 0)) return false;
    for (int i = 0; i < n; ++i) {
        if (!textsEqual(x->elementAt(i), y->elementAt(i))) return false;
    }
    return true;
}

int StringVectorType::getValueSizeInBytes(void* value) {
    auto strings = static_cast<StringVector*>(value);
    if (!strings) return 0;
    std::size_t size = 0;
    for (int i = 0; i < strings->count; ++i) {
        const char* s = strings->elementAt(i);
        // Each entry counts one byte for its terminator, and a null entry counts just that byte:
        // "ab" and null give 3 + 1 = 4.
        size += (s ? std::strlen(s) : 0) + 1;
    }
    return static_cast<int>(size);
}

void* StringVectorType::copy(void* value) {
    // Null stays null, whereas the other list types turn it into a new empty list.
    return value ? StringVector::copy(static_cast<StringVector*>(value)) : nullptr;
}

// The value is a C++ object and is deleted as one, not passed to hostRelease(). Deleting null does
// nothing.
void StringVectorType::destroy(void* value) { delete static_cast<StringVector*>(value); }

unsigned int StringVectorType::getHashCode(void* value) {
    auto strings = static_cast<StringVector*>(value);
    // Null and an empty vector both hash to 0, as they must because isEqual() treats them as
    // equal.
    unsigned int h = 0;
    for (int i = 0, n = strings ? strings->count : 0; i < n; ++i) {
        h = hashString(h * 31u, strings->elementAt(i));
    }
    return h;
}

TarselConversion* StringVectorType::getTarselConversion() { return fMc; }
JavaConversion* StringVectorType::getJavaConversion() { return fJc; }

// The registry finds a type by the one name its getName() returns, so a second name needs an
// object of its own. This one answers to "StringVector", which is also the declaration name of
// StringVectorType.
OldStringVectorType* OldStringVectorType::getType() {
    static OldStringVectorType* const type = new OldStringVectorType;
    return type;
}
const char* OldStringVectorType::getName() { return "StringVector"; }

}  // namespace kad
