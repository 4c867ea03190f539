// KaDataType.hpp - the interface that interprets every untyped value of KaD.
//
// Property values, method arguments and enumeration values are `void*`; the
// value's data type knows how big it is, how to copy, destroy, compare, hash
// and print it, and which conversion objects translate it. Values of the
// number categories (0 to 6) point at a heap cell of the category's width;
// for category 7 the pointer is the object itself. A null value is allowed
// everywhere. Whoever receives a value owns it and releases it with the
// type's destroy().
//
// Types are process-wide singletons that are never destroyed; the built-in
// ones are registered in KaTypeRepository when the library is loaded.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class ByteStreamConversion;
class Enumeration;
class EnumerationType;
class Exception;
class IntConversion;
class JavaConversion;
class KaInterface;
class RegexpComparison;
class StringConversion;
class SubPropertyType;
class TarselConversion;

/// The storage categories that getStorageCategory() answers.
enum KaStorageCategory : int {
    kStorageUnsigned8 = 0,  // "bool", "on/off"
    kStorageSigned8 = 1,    // "int8"
    kStorage16 = 2,         // "char", "int16"
    kStorageInt32 = 3,      // "int32"
    kStorageInt64 = 4,      // "long"
    kStorageFloat32 = 5,    // "single"
    kStorageFloat64 = 6,    // "double"
    kStorageObject = 7,     // the value pointer is the object
};

/// A data type. Abstract, without data members. The virtual operations keep
/// this order; the comment of each gives the behaviour of this base class.
class KAD_API KaDataType {
public:
    virtual ~KaDataType();

    /// The name of the value's representation ("int32_T", "KaColor", "char").
    virtual const char* getDeclarationName() = 0;
    /// The registered name; here the declaration name.
    virtual const char* getName();
    /// Null.
    virtual const char* getPossibleValuesDescription();
    /// False.
    virtual bool isEnumeration();
    /// Null: a new enumeration over the possible values, owned by the caller.
    virtual Enumeration* getPossibleValues();
    /// A new zero value: a zeroed cell of the storage category's width, or
    /// null for category 7.
    virtual void* getZeroValue();
    /// One of KaStorageCategory.
    virtual int getStorageCategory() = 0;
    /// "Fundamental" for every type of the library.
    virtual const char* getCategoryName() = 0;
    /// The size of a value in bits, or -1 when values have no fixed size.
    virtual int getSizeInBits() = 0;
    virtual void* convertFrom(const char* typeName, void* value) = 0;
    /// Null, meaning acceptable; a rejection is a new exception the caller owns.
    virtual Exception* checkValue(void* value);
    virtual bool isEqual(void* a, void* b) = 0;
    /// 0 equal, -1 `a` less, 1 `a` greater, 2 not comparable.
    virtual int compare(void* a, void* b) = 0;
    virtual int getValueSizeInBytes(void* value) = 0;
    /// A new value owned by the caller.
    virtual void* copy(void* value) = 0;
    /// Releases a value made by copy(), getZeroValue() or a conversion.
    virtual void destroy(void* value) = 0;
    /// True when getArrayDataType() is not null.
    virtual bool isArray();
    /// By storage category: the number's bits (doubles add their two halves),
    /// an identity hash for category 7; 0 for null.
    virtual unsigned int getHashCode(void* value);
    /// False.
    virtual bool canContainKaInterfaces();
    /// Null: a new enumeration of the KaInterface* held in the value.
    virtual Enumeration* getKaInterfaces(void* value);
    /// Null: a new enumeration of the host objects held in the value.
    virtual Enumeration* getVeshInterfaces(void* value);
    /// 0.
    virtual int getSaveFormat();
    /// Null.
    virtual KaDataType* getArrayDataType();
    /// Null.
    virtual SubPropertyType* getSubPropertyType();
    /// Null.
    virtual EnumerationType* getEnumerationType();
    /// Null.
    virtual TarselConversion* getTarselConversion();
    /// Null.
    virtual JavaConversion* getJavaConversion();
    /// Null.
    virtual StringConversion* getStringConversion();
    /// Null.
    virtual IntConversion* getIntConversion();
    /// Null.
    virtual ByteStreamConversion* getByteStreamConversion();
    /// Null.
    virtual RegexpComparison* getRegexpComparison();

protected:
    KaDataType() = default;
    KaDataType(const KaDataType&) = default;
    KaDataType& operator=(const KaDataType&) = default;
};

}  // namespace kad
