// TypeCapabilities.hpp - the small interfaces a data type may offer besides KaDataType.
//
// A type that offers a capability inherits its interface as an additional
// base and returns itself, seen through that base, from the matching getter
// of KaDataType (getStringConversion(), getRegexpComparison(),
// getEnumerationType()). Tarsel conversions are objects of the host that it
// installs in the types' static slots.
#pragma once

#include <cstdint>

#include "kad/Export.hpp"

namespace kad {

class KaDataType;
struct HostArray;

/// Text form of values.
class KAD_API StringConversion {
public:
    virtual ~StringConversion();
    /// A new value owned by the caller.
    virtual void* convertFromString(const char* text) = 0;
    /// A new string from the host string duplicator; the caller releases it
    /// with the host allocator (hostRelease).
    virtual char* convertToString(void* value) = 0;
};

/// Regular-expression matching of a value against a pattern of the same type.
class KAD_API RegexpComparison {
public:
    virtual ~RegexpComparison();
    virtual bool isRegexpMatch(const void* value, const void* pattern) = 0;
};

/// How an enumeration name is offered. Listed and hidden names are the text
/// of their value; a grandfathered name is accepted as input only.
enum EnumStringValueVisibility : std::int32_t {
    EnumNoVisibility = -1,  // answered for a value that has no name
    EnumListed = 0,
    EnumHidden = 1,
    EnumGrandfathered = 2,
};

/// The names of an enumerated type and their values.
class KAD_API EnumerationType {
public:
    virtual ~EnumerationType();
    virtual int getEnumLength() const = 0;
    virtual const char* getEnumString(const void* value) const = 0;
    virtual const void* getEnumValue(const char* name) const = 0;
    virtual bool isEnumNameAmbiguous(const char* name) const = 0;
    virtual EnumStringValueVisibility getEnumVisibility(const void* value) const = 0;
    virtual const char* getEnumGrandfatheredMessage(const char* name) const = 0;
    virtual KaDataType* getEnumValueType() const = 0;
};

/// Conversion between values and host arrays; implemented by the host.
class KAD_API TarselConversion {
public:
    virtual ~TarselConversion();
    /// A new value of the type.
    virtual void* convertFromTarsel(HostArray* array) = 0;
    /// A new host array.
    virtual HostArray* convertToTarsel(void* value) = 0;
    /// Null.
    virtual HostArray* getCellArrayOfPossibleValues();
};

/// The host's conversion for enumerated types: it makes one conversion per type.
class KAD_API AttachedTarselConversion : public TarselConversion {
public:
    /// Null here; the host returns a new conversion for `type`, which the
    /// type then owns.
    virtual TarselConversion* getSubTypeTarselConversion(KaDataType* type);
};

}  // namespace kad
