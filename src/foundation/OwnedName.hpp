// OwnedName.hpp - the name field shared by classes and descriptors.
//
// A name is either borrowed (the caller keeps the text alive) or a copy from
// the host allocator that its holder frees; `owned` tells which.
#pragma once

namespace kad {

/// Stores `newName` in `name`: a host-allocated copy when `copy` is true,
/// else the pointer itself. The previous name is freed when it was owned.
/// Throws OutOfMemoryException* (leaving the old name) when the copy fails.
void assignName(const char*& name, bool& owned, const char* newName, bool copy);

/// Frees `name` when it is owned and clears it.
void releaseName(const char*& name, bool& owned) noexcept;

}  // namespace kad
