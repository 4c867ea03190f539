// HostArray.hpp - the host's value type, opaque to KaD.
//
// Values cross into the host as HostArray pointers; KaD only creates,
// reads and destroys them through the installed HostArrays service. The
// default service implements a small array of KaD's own (characters,
// doubles, 32-bit integers) so that conversions can be tested without a host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kad/Export.hpp"

namespace kad {

/// Opaque: only the installed HostArrays service knows what lies behind it.
struct HostArray;

class KAD_API HostArrays {
public:
    virtual ~HostArrays();
    /// A new character array holding `text` (null gives an empty array).
    virtual HostArray* createCharArray(const char* text) = 0;
    /// Copies the text of a character array into `buffer` (at most `size`
    /// bytes with the terminator); false when `array` holds no text.
    virtual bool copyText(const HostArray* array, char* buffer, std::size_t size) const = 0;
    /// Destroys an array; null is ignored.
    virtual void destroy(HostArray* array) noexcept = 0;

    /// Numeric arrays for conversions that need them.
    virtual HostArray* createDoubleArray(const double* values, std::size_t count) = 0;
    virtual HostArray* createInt32Array(const std::int32_t* values, std::size_t count) = 0;
    /// Element count of any array; 0 for null.
    virtual std::size_t elementCount(const HostArray* array) const = 0;
    /// The elements of a double array, or null for another kind.
    virtual const double* doubleData(const HostArray* array) const = 0;
    /// The elements of an int32 array, or null for another kind.
    virtual const std::int32_t* int32Data(const HostArray* array) const = 0;
    /// True for a character array.
    virtual bool isCharArray(const HostArray* array) const = 0;
};

/// The installed service.
KAD_API HostArrays& hostArrays();
/// Installs `arrays` (not owned); null restores KaD's default arrays.
KAD_API void setHostArrays(HostArrays* arrays);

}  // namespace kad
