// Copying the bytes of a number value held in place (a run-time instance's
// value cell, a set operation's inline value).
#pragma once

#include <cstddef>
#include <cstring>

namespace kad {

/// Copies a number cell of `bytes` bytes (1, 2, 4 or 8); `to` may be `from`.
/// The fixed sizes let the compiler turn each copy into one move.
inline void copyNumberCell(void* to, const void* from, std::size_t bytes) {
    switch (bytes) {
        case 8:
            std::memmove(to, from, 8);
            break;
        case 4:
            std::memmove(to, from, 4);
            break;
        case 2:
            std::memmove(to, from, 2);
            break;
        default:
            std::memmove(to, from, bytes);
            break;
    }
}

}  // namespace kad
