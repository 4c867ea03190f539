// Enumeration.cpp - enumerations allocate from the host allocator.
#include "kad/foundation/Enumeration.hpp"

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/host/Allocator.hpp"

namespace kad {

Enumeration::~Enumeration() = default;

void* Enumeration::operator new(std::size_t size) { return allocateOrThrow(size); }

void Enumeration::operator delete(void* p) noexcept { releaseAllocated(p); }

}  // namespace kad
