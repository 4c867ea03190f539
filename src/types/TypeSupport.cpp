// TypeSupport.cpp - helpers shared by the implementations of the built-in types.

#include "types/TypeSupport.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/host/Allocator.hpp"

namespace kad::types_detail {

// The bytes are copied before returning, which newCellOf relies on: it passes the address of its
// own parameter.
void* newCell(const void* bits, std::size_t size) {
    void* cell = allocateOrThrow(size);
    std::memcpy(cell, bits, size);
    return cell;
}

char* duplicateText(const char* text) { return duplicateOrThrow(text); }

char* formatInt(long long v) {
    // The longest result, -9223372036854775808, takes 20 characters and a terminator.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", v);
    return duplicateText(buffer);
}

int scanInt(const char* text) {
    if (!text) return 0;
    // The same reading as sscanf's "%d": a long, then narrowed to int.
    long long v = std::strtoll(text, nullptr, 10);
    // Keeps the low 32 bits, so "4294967297" reads as 1.
    return static_cast<int>(static_cast<std::uint32_t>(v));
}

unsigned int hashBytes(unsigned int seed, const void* bytes, std::size_t size) {
    auto p = static_cast<const unsigned char*>(bytes);
    unsigned int h = seed;
    // Unsigned arithmetic wraps at 32 bits. Bytes 1, 2 from seed 0 give 1 * 31 + 2 = 33. Passing
    // one result as the next seed hashes two blocks as if they were joined.
    for (std::size_t i = 0; i < size; ++i) h = h * 31u + p[i];
    return h;
}

unsigned int hashDouble(unsigned int seed, double v) {
    if (v == 0.0) v = 0.0;  // -0.0 equals 0.0
    return hashBytes(seed, &v, sizeof v);
}

unsigned int hashString(unsigned int seed, const char* s) {
    return s ? hashBytes(seed, s, std::strlen(s)) : seed;
}

int compareText(const char* a, const char* b) {
    // strcmp promises only the sign of its result, hence the reduction to -1, 0 or 1 below.
    int c = std::strcmp(a ? a : "", b ? b : "");
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace kad::types_detail
