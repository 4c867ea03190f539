// KaRuntimeValueBlock.hpp - the value vector of a run-time class instance, in one host block.
//
// The instance object of a class without superclass is a Vector whose header,
// slot array and number cells share a single allocation:
//
//     [ Vector header | n slots | n data types | n cells of 8 bytes ]
//
// Cell i belongs to slot i. A property whose values are fixed-width number
// cells starts with its slot pointing at its zeroed cell (the type's zero
// value) and rewrites the cell in place on every set, also after the slot was
// cleared, so that creating and destroying an instance costs one allocation
// for all of its numbers. Any other value (a string, a value a set function
// made) is a value of its own, owned by the slot; a value in a cell is never
// handed to a data type's destroy.
//
// Data type i is the type slot i's value was stored with: destroying the
// instance destroys each value of its own with it in one pass over the slots,
// without walking the class's descriptors again.
//
// Callers read `count` and `elementData` as for any Vector. The block is not
// resizable: only the code in this folder creates, writes and frees it.
// Vectors attached to nodes by run-time subclasses are ordinary Vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "kad/foundation/HostAllocated.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/types/KaDataType.hpp"

namespace kad::runtime_values {

inline constexpr std::size_t kCellBytes = 8;  // the widest number cell
inline constexpr std::size_t kHeaderBytes = (sizeof(Vector) + alignof(std::max_align_t) - 1) /
                                            alignof(std::max_align_t) * alignof(std::max_align_t);

inline void** slotsOf(Vector* values) {
    return reinterpret_cast<void**>(reinterpret_cast<char*>(values) + kHeaderBytes);
}

/// The data types the slots' values were stored with (null: none).
inline KaDataType** typesOf(Vector* values) {
    return reinterpret_cast<KaDataType**>(slotsOf(values) + values->count);
}

inline char* cellsOf(Vector* values) {
    return reinterpret_cast<char*>(typesOf(values) + values->count);
}

/// The cell of `slot`; `slot` must be inside the vector.
inline void* cellOf(Vector* values, int slot) {
    return cellsOf(values) + static_cast<std::size_t>(slot) * kCellBytes;
}

/// Whether `value` is one of the cells of the block `values`.
inline bool isCell(Vector* values, void* value) {
    const auto begin = reinterpret_cast<std::uintptr_t>(cellsOf(values));
    const auto p = reinterpret_cast<std::uintptr_t>(value);
    return p >= begin && p < begin + static_cast<std::size_t>(values->count) * kCellBytes;
}

/// A block with `n` null slots and no data types; its cells are not initialised. Throws
/// OutOfMemoryException*. (A plain allocation: zeroing the whole block would
/// cost more than clearing the slots and the cells that get used.)
inline Vector* newBlock(int n) {
    const std::size_t slots = n > 0 ? static_cast<std::size_t>(n) : 0;
    void* memory =
        allocateOrThrow(kHeaderBytes + slots * (sizeof(void*) + sizeof(KaDataType*) + kCellBytes));
    auto* values = ::new (memory) Vector;
    if (slots > 0) {
        values->elementData = slotsOf(values);
        values->count = n;
        std::memset(values->elementData, 0, slots * (sizeof(void*) + sizeof(KaDataType*)));
    }
    return values;
}

/// The cell of `slot` holding a zero number.
inline void* zeroCellOf(Vector* values, int slot) {
    void* cell = cellOf(values, slot);
    std::memset(cell, 0, kCellBytes);
    return cell;
}

/// Destroys each value of the block that is not one of its cells, with the
/// data type it was stored with, and empties the slots.
inline void destroyValues(Vector* values) {
    KaDataType** types = typesOf(values);
    for (int i = 0; i < values->count; ++i) {
        void* value = values->elementData[i];
        if (!value) continue;
        values->elementData[i] = nullptr;
        if (types[i] && !isCell(values, value)) types[i]->destroy(value);
    }
}

/// Frees the block; the values in its slots are the caller's business.
inline void releaseBlock(Vector* values) noexcept {
    // The slot array is part of the block, not an allocation of the Vector's
    // own, so the Vector's destructor (which would free it) is not run: the
    // header needs nothing else and its storage goes with the block.
    hostRelease(values);
}

}  // namespace kad::runtime_values
