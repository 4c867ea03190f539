// Enumeration.cpp - enumerations allocate from the host allocator.
#include "kad/foundation/Enumeration.hpp"

#include "kad/foundation/Exception.hpp"
#include "kad/host/Allocator.hpp"

namespace kad {

Enumeration::~Enumeration() = default;

void* Enumeration::operator new(std::size_t size) {
    void* p = hostAllocate(size);
    OutOfMemoryException::check(p == nullptr && size != 0);
    return p;
}

void Enumeration::operator delete(void* p) noexcept { hostRelease(p); }

}  // namespace kad
