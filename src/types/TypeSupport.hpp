// TypeSupport.hpp - helpers shared by the implementations of the built-in types.
//
// Private to the types subsystem.
#pragma once

#include <cstddef>
#include <cstring>
#include "kad/foundation/HostAllocated.hpp"

namespace kad::types_detail {

/// Reads a T from a value cell (cells may come from any caller, so no
/// alignment is assumed).
template <typename T>
T load(const void* cell) {
    T v;
    std::memcpy(&v, cell, sizeof v);
    return v;
}

/// A new cell from the host allocator holding `v`; throws OutOfMemoryException*.
void* newCell(const void* bits, std::size_t size);

template <typename T>
void* newCellOf(T v) {
    return newCell(&v, sizeof v);
}

/// A copy of `text` from the host string duplicator; throws
/// OutOfMemoryException* when it has no memory. Null gives null.
char* duplicateText(const char* text);

using kad::allocateOrThrow;  // memory from the host allocator, or OutOfMemoryException*

/// Text of the value "%d".
char* formatInt(long long v);

/// The integer a "%d" scan reads from the start of `text` (0 when there is
/// no number, trailing characters ignored), as a 32-bit integer.
int scanInt(const char* text);

/// Hash helpers for values compared by content.
unsigned int hashBytes(unsigned int seed, const void* bytes, std::size_t size);
/// Hash of a double; 0.0 and -0.0 hash alike, as they compare equal.
unsigned int hashDouble(unsigned int seed, double v);
/// Hash of a string, null taken as ""; "" hashes to `seed`.
unsigned int hashString(unsigned int seed, const char* s);

/// Strings ordered by bytes with null taken as "": -1, 0 or 1.
int compareText(const char* a, const char* b);

}  // namespace kad::types_detail

namespace kad::types_detail {

/// Registers every built-in type, each followed by its alias, in load order.
void registerBuiltInTypes();

}  // namespace kad::types_detail
