// NumberTypes.hpp - the number types: "bool", "int8", "char", "int16", "int32",
// "long", "single", "double" and "on/off", with their aliases.
//
// A value is a heap cell of the type's width from the host allocator that
// holds the number. The integer types, the two real types and "on/off"
// convert to and from text; "char" and "long" have no text form. Alias
// classes (OldByteType ...) answer another name and share everything else,
// including the static conversion slots, with the class they derive from.
#pragma once

#include "kad/foundation/Enumeration.hpp"
#include "kad/types/FundamentalDataType.hpp"
#include "kad/types/TypeCapabilities.hpp"

namespace kad {

/// Cell handling shared by the number types: copy, destroy and size by the
/// storage category's width. Copying a null value gives null.
class KAD_API CellDataType : public FundamentalDataType {
public:
    int getValueSizeInBytes(void* value) override;
    void* copy(void* value) override;
    void destroy(void* value) override;

protected:
    CellDataType() = default;
};

/// "bool": an unsigned byte, text "%d".
class KAD_API BooleanDataType : public CellDataType, public StringConversion {
public:
    static BooleanDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getStorageCategory() override;
    int getSizeInBits() override;
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;
    StringConversion* getStringConversion() override;
    /// A "%d" scan; 1 when the number is not zero.
    void* convertFromString(const char* text) override;
    char* convertToString(void* value) override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "int8": a signed byte; text "%d", scans keep the low 8 bits.
class KAD_API ByteDataType : public CellDataType, public StringConversion {
public:
    static ByteDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getStorageCategory() override;
    int getSizeInBits() override;
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;
    StringConversion* getStringConversion() override;
    void* convertFromString(const char* text) override;
    char* convertToString(void* value) override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "byte".
class KAD_API OldByteType final : public ByteDataType {
public:
    static OldByteType* getType();
    const char* getName() override;
};

/// "char": an unsigned 16-bit cell, ordered as unsigned; no text form.
class KAD_API CharDataType : public CellDataType {
public:
    static CharDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getStorageCategory() override;
    int getSizeInBits() override;
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "int16": a signed 16-bit cell; text "%d", scans keep the low 16 bits.
class KAD_API ShortDataType : public CellDataType, public StringConversion {
public:
    static ShortDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getStorageCategory() override;
    int getSizeInBits() override;
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;
    StringConversion* getStringConversion() override;
    void* convertFromString(const char* text) override;
    char* convertToString(void* value) override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "short".
class KAD_API OldShortType final : public ShortDataType {
public:
    static OldShortType* getType();
    const char* getName() override;
};

/// "int32": a signed 32-bit cell; text "%d".
class KAD_API IntDataType : public CellDataType, public StringConversion {
public:
    static IntDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getStorageCategory() override;
    int getSizeInBits() override;
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;
    StringConversion* getStringConversion() override;
    void* convertFromString(const char* text) override;
    char* convertToString(void* value) override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "int".
class KAD_API OldIntType final : public IntDataType {
public:
    static OldIntType* getType();
    const char* getName() override;
};

/// "long": a signed 64-bit cell; no text form.
class KAD_API LongDataType : public CellDataType {
public:
    static LongDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getStorageCategory() override;
    int getSizeInBits() override;
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "single": a 32-bit float; text "%.8g", "Inf", "-Inf", "NaN".
class KAD_API FloatDataType : public CellDataType, public StringConversion {
public:
    static FloatDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getStorageCategory() override;
    int getSizeInBits() override;
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;
    StringConversion* getStringConversion() override;
    void* convertFromString(const char* text) override;
    char* convertToString(void* value) override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "float".
class KAD_API OldFloatType final : public FloatDataType {
public:
    static OldFloatType* getType();
    const char* getName() override;
};

/// "double": a 64-bit float; text "%.16g", "Inf", "-Inf", "NaN".
class KAD_API DoubleDataType : public CellDataType, public StringConversion {
public:
    static DoubleDataType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getStorageCategory() override;
    int getSizeInBits() override;
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;
    StringConversion* getStringConversion() override;
    void* convertFromString(const char* text) override;
    char* convertToString(void* value) override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "on/off": an unsigned byte whose text is "on" (not zero) or "off".
class KAD_API OnOffBooleanType : public CellDataType, public StringConversion {
public:
    static OnOffBooleanType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    /// A new OnOffBooleanEnum: the values 0 ("off") and 1 ("on").
    Enumeration* getPossibleValues() override;
    int getStorageCategory() override;
    int getSizeInBits() override;
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;
    StringConversion* getStringConversion() override;
    /// 1 for "on" in any case, 0 for anything else (also null).
    void* convertFromString(const char* text) override;
    char* convertToString(void* value) override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
};

/// "OnOffBoolean".
class KAD_API OldOnOffBooleanType final : public OnOffBooleanType {
public:
    static OldOnOffBooleanType* getType();
    const char* getName() override;
};

/// The possible values of "on/off": pointers to its own bytes 0 and 1, in
/// that order; they stay valid while the enumeration exists.
class KAD_API OnOffBooleanEnum final : public Enumeration {
public:
    OnOffBooleanEnum() = default;
    bool hasMoreElements() override { return next_ < 2; }
    void* nextElement() override;

private:
    unsigned char values_[2] = {0, 1};
    int next_ = 0;  // index of the value nextElement() yields
};

}  // namespace kad
