// OwnedName.cpp - borrowed or copied names.
#include "foundation/OwnedName.hpp"

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/host/Allocator.hpp"

namespace kad {

void assignName(const char*& name, bool& owned, const char* newName, bool copy) {
    // Copying before the release lets `newName` point into the old owned text when `copy` is true.
    const char* stored = copy ? duplicateOrThrow(newName) : newName;
    releaseName(name, owned);
    name = stored;
    // A null name counts as borrowed even when `copy` is true.
    owned = copy && newName;
}

void releaseName(const char*& name, bool& owned) noexcept {
    if (owned) hostRelease(const_cast<char*>(name));
    // Resetting both fields keeps a repeated call from freeing twice.
    name = nullptr;
    owned = false;
}

}  // namespace kad
