// KaEventSource.hpp - the kind tag that begins every object listeners attach to.
//
// Classes, nodes and property descriptors begin with this one byte, so that a
// listener source can be told apart by kind and a fixed event found by name.
#pragma once

#include <cstdint>

#include "kad/Export.hpp"

namespace kad {

class KaEventInfo;

class KAD_API KaEventSource {
public:
    enum Kind : std::uint8_t { kNone = 0, kClassSource = 1, kNodeSource = 2, kPropertySource = 3 };

    explicit KaEventSource(std::uint8_t kind) : sourceKind(kind) {}

    std::uint8_t getSourceKind() const { return sourceKind; }

    /// The fixed event called `name` for a source of this kind, or null. Only
    /// node sources are answered so far; classes and property descriptors
    /// answer once the class model provides their fixed events.
    KaEventInfo* getInternalEvent(const char* name) const;

protected:
    std::uint8_t sourceKind;  // 1 class, 2 node, 3 property descriptor
};

}  // namespace kad
