// ListTypes.hpp - the list types "NReals", "Nints", "NStrings" and "string vector".
//
// A value points at one of the structures below (or at a StringVector);
// structures, element arrays and strings all come from the host allocator.
// Values have no fixed size. Two values are equal when their elements are,
// in order; they are otherwise not comparable. None has a text form.
#pragma once

#include <cstdint>

#include "kad/types/FundamentalDataType.hpp"

namespace kad {

/// Value of "NReals".
struct KaNReals {
    int count;
    double* values;  // `count` doubles; null when empty
};

/// Value of "Nints".
struct KaNints {
    int count;
    std::int32_t* values;  // `count` integers; null when empty
};

/// Value of "NStrings".
struct KaNStrings {
    int count;
    char** strings;      // `count` strings (each may be null); null when empty
    std::int32_t extra;  // the caller's; copied and compared with the rest
};

/// Behaviour shared by the list types: category 7, no fixed size, and
/// compare() 0 when equal else 2.
class KAD_API ListDataType : public FundamentalDataType {
public:
    int getStorageCategory() override;
    int getSizeInBits() override;
    int compare(void* a, void* b) override;

protected:
    ListDataType() = default;
};

/// "NReals".
class KAD_API NRealsDataType : public ListDataType {
public:
    static NRealsDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    /// Either null: the same pointer; else equal counts and elements (NaN never equal).
    bool isEqual(void* a, void* b) override;
    /// count x 8; 0 for null.
    int getValueSizeInBytes(void* value) override;
    /// A new structure; empty (count 0, no array) for null or an empty value.
    /// Throws OutOfMemoryException* after releasing what it built.
    void* copy(void* value) override;
    void destroy(void* value) override;
    unsigned int getHashCode(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "Nints".
class KAD_API NintsDataType : public ListDataType {
public:
    static NintsDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    /// Either null: the same pointer; else equal counts and elements.
    bool isEqual(void* a, void* b) override;
    /// count x 4; 0 for null.
    int getValueSizeInBytes(void* value) override;
    /// As NRealsDataType::copy.
    void* copy(void* value) override;
    void destroy(void* value) override;
    unsigned int getHashCode(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "NStrings".
class KAD_API NStringsDataType : public ListDataType {
public:
    static NStringsDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    /// Either null: the same pointer; else equal counts, equal `extra` and
    /// equal strings in order (a null string equals "").
    bool isEqual(void* a, void* b) override;
    /// 24 + count x 8 + the string lengths; 0 for null.
    int getValueSizeInBytes(void* value) override;
    /// A new structure with duplicated strings; empty for null. Throws
    /// OutOfMemoryException* after releasing what it built.
    void* copy(void* value) override;
    /// Releases the strings from the last to the first, the array, the structure.
    void destroy(void* value) override;
    unsigned int getHashCode(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "string vector": a StringVector.
class KAD_API StringVectorType : public ListDataType {
public:
    static StringVectorType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    /// A null vector equals an empty one; else equal counts and strings in
    /// order (a null element equals "").
    bool isEqual(void* a, void* b) override;
    /// The sum of (length + 1) over the strings; 0 for null.
    int getValueSizeInBytes(void* value) override;
    /// Null for null, else StringVector::copy.
    void* copy(void* value) override;
    void destroy(void* value) override;
    unsigned int getHashCode(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "StringVector".
class KAD_API OldStringVectorType final : public StringVectorType {
public:
    static OldStringVectorType* getType();
    const char* getName() override;
};

}  // namespace kad
