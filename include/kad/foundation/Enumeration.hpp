// Enumeration.hpp - the two-operation iteration interface of KaD's containers.
//
// Containers hand out new enumerations from elements(); the caller deletes
// them. Enumerations take their memory from the host allocator and throw
// OutOfMemoryException* when it has none.
#pragma once

#include <cstddef>

#include "kad/Export.hpp"

namespace kad {

class KAD_API Enumeration {
public:
    virtual bool hasMoreElements() = 0;
    /// The next element, or null when there is none.
    virtual void* nextElement() = 0;
    virtual ~Enumeration();

    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

protected:
    Enumeration() = default;
};

}  // namespace kad
