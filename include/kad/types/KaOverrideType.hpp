// KaOverrideType.hpp - named types that behave like a base type except where
// a host object answers differently.
//
// The host implements KaOverrideType and asks it for a data type with a new
// name over a base type's name. That type checks values and hands out
// conversions and possible values from the override object first, falling
// back on the base type; everything else is the base type's. The base type
// is looked up by name when first needed, so it may be registered later than
// the override type.
#pragma once

#include <cstddef>

#include "kad/Export.hpp"
#include "kad/types/KaDataType.hpp"

namespace kad {

/// The host's answers for an override type; each default answer is null.
class KAD_API KaOverrideType {
public:
    virtual ~KaOverrideType();
    virtual Exception* checkValue(void* value);
    virtual TarselConversion* getTarselConversion();
    virtual JavaConversion* getJavaConversion();
    virtual StringConversion* getStringConversion();
    virtual IntConversion* getIntConversion();
    virtual ByteStreamConversion* getByteStreamConversion();
    virtual const char* getPossibleValuesDescription();
    virtual Enumeration* getPossibleValues();

    /// A new type called `name` over the type called `baseTypeName` (both
    /// copied), answering through this object. Not registered: the caller
    /// registers it (KaTypeRepository::addType) and owns it.
    KaDataType* createDataType(const char* name, const char* baseTypeName);
    /// The override object of an override type; null for null or any other type.
    static KaOverrideType* getKaOverrideType(KaDataType* type);
};

/// A type made by KaOverrideType::createDataType.
///
/// Every operation but getName() and getRegexpComparison() needs the base
/// type (the ones the override object answers only when it answers null):
/// it is looked up in the repository, type servers included, and kept once
/// found. While it cannot be found those operations throw
/// OverrideTypeNotFoundException* with the base type's name; a base type
/// that leads back to this type counts as not found.
class KAD_API OverrideDataType final : public KaDataType {
public:
    OverrideDataType(const char* name, const char* baseTypeName, KaOverrideType* override);
    ~OverrideDataType() override;
    OverrideDataType(const OverrideDataType&) = delete;
    OverrideDataType& operator=(const OverrideDataType&) = delete;

    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    KaOverrideType* getOverride() const { return override_; }
    const char* getBaseTypeName() const { return baseTypeName_; }

    const char* getDeclarationName() override;
    const char* getName() override;
    const char* getPossibleValuesDescription() override;
    bool isEnumeration() override;
    Enumeration* getPossibleValues() override;
    void* getZeroValue() override;
    int getStorageCategory() override;
    const char* getCategoryName() override;
    int getSizeInBits() override;
    void* convertFrom(const char* typeName, void* value) override;
    Exception* checkValue(void* value) override;
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    int getValueSizeInBytes(void* value) override;
    void* copy(void* value) override;
    void destroy(void* value) override;
    bool isArray() override;
    unsigned int getHashCode(void* value) override;
    bool canContainKaInterfaces() override;
    Enumeration* getKaInterfaces(void* value) override;
    Enumeration* getVeshInterfaces(void* value) override;
    int getSaveFormat() override;
    KaDataType* getArrayDataType() override;
    SubPropertyType* getSubPropertyType() override;
    EnumerationType* getEnumerationType() override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;
    StringConversion* getStringConversion() override;
    IntConversion* getIntConversion() override;
    ByteStreamConversion* getByteStreamConversion() override;

private:
    /// The base type, looked up on first need; throws when there is none.
    KaDataType* base();

    char* name_ = nullptr;            // private copy
    char* baseTypeName_ = nullptr;    // private copy
    KaDataType* baseType_ = nullptr;  // not owned; cached once found
    KaOverrideType* override_;        // not owned; the object that made this type
};

}  // namespace kad
