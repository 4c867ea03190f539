// StringTypes.hpp - the text types "string" (8-bit) and "ustring" (UTF-16).
//
// A value is the NUL-terminated string itself, from the host allocator. A
// null value counts as the empty string wherever values are compared or
// printed. Both types match values against regular expressions.
#pragma once

#include "kad/types/FundamentalDataType.hpp"
#include "kad/types/TypeCapabilities.hpp"

namespace kad {

/// "string": a `char*`.
class KAD_API StringType : public FundamentalDataType,
                           public StringConversion,
                           public RegexpComparison {
public:
    static StringType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getStorageCategory() override;
    int getSizeInBits() override;
    /// Byte comparison, null taken as "".
    bool isEqual(void* a, void* b) override;
    /// Two nulls: 0; else byte order with null taken as "": -1, 0 or 1.
    int compare(void* a, void* b) override;
    /// length + 1.
    int getValueSizeInBytes(void* value) override;
    /// A duplicate of the string (null for null).
    void* copy(void* value) override;
    void destroy(void* value) override;
    /// A hash of the characters, so that equal strings hash alike.
    unsigned int getHashCode(void* value) override;
    /// 2.
    int getSaveFormat() override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;
    StringConversion* getStringConversion() override;
    RegexpComparison* getRegexpComparison() override;

    /// A duplicate of the text, "" for null.
    void* convertFromString(const char* text) override;
    /// A duplicate of the string, "" for null.
    char* convertToString(void* value) override;
    /// True when the pattern (host regular expressions, default options)
    /// matches somewhere in the value. A null value is "", a null pattern
    /// matches nothing.
    bool isRegexpMatch(const void* value, const void* pattern) override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "String".
class KAD_API OldStringType final : public StringType {
public:
    static OldStringType* getType();
    const char* getName() override;
};

/// "ustring": a `char16_t*` of UTF-16 units.
class KAD_API UStringType : public FundamentalDataType,
                            public StringConversion,
                            public RegexpComparison {
public:
    static UStringType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getStorageCategory() override;
    int getSizeInBits() override;
    /// 16-bit unit comparison, null taken as empty.
    bool isEqual(void* a, void* b) override;
    /// Two nulls: 0; else unit order with null taken as empty: -1, 0 or 1.
    int compare(void* a, void* b) override;
    /// 2 x length in units, no terminator; 0 for null.
    int getValueSizeInBytes(void* value) override;
    /// Null for null; else a new terminated copy.
    void* copy(void* value) override;
    void destroy(void* value) override;
    /// A hash of the units, so that equal strings hash alike.
    unsigned int getHashCode(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;
    StringConversion* getStringConversion() override;
    RegexpComparison* getRegexpComparison() override;

    /// The UTF-8 text (null taken as "") as a new UTF-16 string.
    void* convertFromString(const char* text) override;
    /// The value as UTF-8, "" for null.
    char* convertToString(void* value) override;
    /// True when the pattern matches somewhere in the value, a dot matching
    /// line terminators too. False when either is null or the pattern is not
    /// a valid expression.
    bool isRegexpMatch(const void* value, const void* pattern) override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

}  // namespace kad
