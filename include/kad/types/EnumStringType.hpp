// EnumStringType.hpp - enumerated string types: values of an underlying type
// whose text is one of a set of names.
//
// Names match case-insensitively and by any unique prefix. A listed name is
// offered as a possible value; a hidden one is accepted and produced but not
// offered; a grandfathered one is still accepted, carries a message for the
// caller, and is never produced. The first listed or hidden name added for a
// value is the text of that value. TypedEnumStringType works over any value
// type; EnumStringType over "int32", numbering names by itself.
//
// The type owns its entries (private copies of names, values and messages)
// and the Tarsel conversion it obtained for itself. Entry values handed out
// by getEnumValue() and by the possible-values enumeration stay owned by the
// type.
#pragma once

#include <cstddef>

#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/foundation/PartialStringMatchTable.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/types/KaDataType.hpp"
#include "kad/types/TypeCapabilities.hpp"

namespace kad {

/// A value of some data type used as a Hashtable key: hashes and compares
/// through the type. Owns the value and destroys it with the type.
class KAD_API HashableValue final : public Hashable {
public:
    HashableValue(KaDataType* type, void* value) : type_(type), value_(value) {}
    ~HashableValue() override;
    HashableValue(const HashableValue&) = delete;
    HashableValue& operator=(const HashableValue&) = delete;

    /// The type's hash of the value.
    unsigned int hashCode() const override;
    /// True for another HashableValue of the same type object whose value the
    /// type finds equal.
    bool equals(const Hashable* other) const override;

    KaDataType* getType() const { return type_; }
    void* getValue() const { return value_; }
    /// Hands the value back to the caller; the wrapper then owns nothing.
    void* releaseValue();

private:
    KaDataType* type_;  // not owned
    void* value_;       // owned
};

class KAD_API TypedEnumStringType : public KaDataType,
                                    public EnumerationType,
                                    public StringConversion {
public:
    /// One name of the enumeration.
    struct KAD_API Entry {
        char* name;           // private copy
        HashableValue value;  // the value type and a private copy of the value
        EnumStringValueVisibility visibility;
        char* message;  // private copy, or null

        Entry(char* name, KaDataType* type, void* value, EnumStringValueVisibility visibility,
              char* message);
        ~Entry();
        static void* operator new(std::size_t size);
        static void operator delete(void* p) noexcept;
    };

    /// A type called `name` (copied) over `valueType` (not owned, not null).
    /// `flag` is kept for the caller.
    TypedEnumStringType(const char* name, KaDataType* valueType, bool flag);
    ~TypedEnumStringType() override;
    TypedEnumStringType(const TypedEnumStringType&) = delete;
    TypedEnumStringType& operator=(const TypedEnumStringType&) = delete;

    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    /// Adds `name` for a copy of `value`. A name equal to an existing one
    /// ignoring case replaces that entry; the new entry always comes last.
    void addEnumValue(const char* name, void* value, EnumStringValueVisibility visibility,
                      const char* message);
    /// A grandfathered name with its message.
    void addEnumValue(const char* name, void* value, const char* message);
    void addEnumValue(const char* name, void* value, EnumStringValueVisibility visibility);

    /// Removes the name that is the text of `value`; grandfathered names
    /// cannot be removed by value.
    void removeEnumValue(void* value);
    /// Removes the name `name` identifies (exactly or by unique prefix).
    /// Throws AmbiguousNameException* for an ambiguous prefix.
    void removeEnumValue(const char* name);

    bool getFlag() const { return flag_; }

    // EnumerationType
    int getEnumLength() const override;
    const char* getEnumString(const void* value) const override;
    const void* getEnumValue(const char* name) const override;
    bool isEnumNameAmbiguous(const char* name) const override;
    EnumStringValueVisibility getEnumVisibility(const void* value) const override;
    /// Throws AmbiguousNameException* for an ambiguous prefix.
    const char* getEnumGrandfatheredMessage(const char* name) const override;
    KaDataType* getEnumValueType() const override;

    // StringConversion
    /// A copy of the value of the entry `text` identifies; throws
    /// ErrorIdException* "TARSEL:class:InvalidEnumString" for an unknown or
    /// ambiguous text.
    void* convertFromString(const char* text) override;
    /// A copy of the text of the value; null when it has none (or for null).
    char* convertToString(void* value) override;

    // KaDataType: the type's own name; the values are those of the value type.
    const char* getDeclarationName() override;
    const char* getName() override;
    bool isEnumeration() override;
    /// The values of the listed names, in order of addition.
    Enumeration* getPossibleValues() override;
    /// A copy of the first entry's value; null without entries.
    void* getZeroValue() override;
    int getStorageCategory() override;
    const char* getCategoryName() override;
    int getSizeInBits() override;
    void* convertFrom(const char* typeName, void* value) override;
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    int getValueSizeInBytes(void* value) override;
    void* copy(void* value) override;
    void destroy(void* value) override;
    bool isArray() override;
    unsigned int getHashCode(void* value) override;
    int getSaveFormat() override;
    EnumerationType* getEnumerationType() override;
    /// The conversion the host's fMc makes for this type, obtained once and
    /// owned; null without fMc.
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;
    StringConversion* getStringConversion() override;

    static AttachedTarselConversion* fMc;

private:
    /// The entry `name` identifies, or null; throws AmbiguousNameException*.
    Entry* findEntry(const char* name) const;
    /// The entry whose name is the text of an equal value, or null.
    Entry* findTextEntry(const void* value) const;
    /// Unlinks and destroys `entry`. With `remap`, the next listed or hidden
    /// entry of an equal value becomes the text of the value.
    void removeEntry(Entry* entry, bool remap);

    TarselConversion* conversion_ = nullptr;  // owned; made on first request
    char* name_ = nullptr;                    // private copy
    KaDataType* valueType_;                   // not owned
    mutable Hashtable values_{50};            // HashableValue* -> Entry*, the texts of values
    mutable PartialStringMatchTable names_;   // entry name -> Entry*
    Vector entries_;                          // of Entry*, owned, in order of addition
    bool flag_;
};

/// An enumeration over "int32" that numbers names: an unnumbered name gets
/// one more than the largest value added so far.
class KAD_API EnumStringType : public TypedEnumStringType {
public:
    explicit EnumStringType(const char* name);

    void addEnumValue(const char* name);
    void addEnumValue(const char* name, int value);
    void addEnumValue(const char* name, EnumStringValueVisibility visibility);
    void addEnumValue(const char* name, int value, EnumStringValueVisibility visibility);
    /// A grandfathered name with its message.
    void addEnumValue(const char* name, const char* message);
    void addEnumValue(const char* name, int value, const char* message);
    void addEnumValue(const char* name, int value, EnumStringValueVisibility visibility,
                      const char* message);

    using TypedEnumStringType::removeEnumValue;
    void removeEnumValue(int value);
    using TypedEnumStringType::getEnumString;
    const char* getEnumString(int value) const;

    /// The value the next unnumbered name gets.
    int getNextValue() const { return nextValue_; }

private:
    int nextValue_ = 0;
};

/// The values of the listed entries of an enumerated type, in order.
class KAD_API EnumEnumeration final : public Enumeration {
public:
    /// Enumerates `entries` (a vector of TypedEnumStringType::Entry*).
    explicit EnumEnumeration(Vector* entries);
    ~EnumEnumeration() override;
    bool hasMoreElements() override { return next_ != nullptr; }
    void* nextElement() override;

private:
    void advance();

    VectorEnum* entries_;                         // owned
    TypedEnumStringType::Entry* next_ = nullptr;  // next listed entry; null when exhausted
};

}  // namespace kad
