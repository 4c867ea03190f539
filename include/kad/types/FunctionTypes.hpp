// FunctionTypes.hpp - the types "GetFunction" and "SetFunction", whose values
// are the host's get and set function objects.
//
// Copying a value keeps the function (its copy()), destroying it drops it
// (its release()). The text form, when there is one, is the host's: the
// conversion in the class's fSc slot.
#pragma once

#include "kad/types/FundamentalDataType.hpp"

namespace kad {

/// "GetFunction": a KaGetFunction*.
class KAD_API GetFunctionType : public FundamentalDataType {
public:
    static GetFunctionType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getStorageCategory() override;
    int getSizeInBits() override;
    /// Either null: the same pointer; else the first function's isEqual.
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    /// 8.
    int getValueSizeInBytes(void* value) override;
    void* copy(void* value) override;
    void destroy(void* value) override;
    /// 0 for every value: equality is the host object's, so there is no
    /// finer hash that equal values are sure to share.
    unsigned int getHashCode(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;
    StringConversion* getStringConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
    static StringConversion* fSc;
};

/// "SetFunction": a KaSetFunction*.
class KAD_API SetFunctionType : public FundamentalDataType {
public:
    static SetFunctionType* getType();

    const char* getDeclarationName() override;
    const char* getName() override;
    int getStorageCategory() override;
    int getSizeInBits() override;
    /// Either null: the same pointer; else the first function's isEqual.
    bool isEqual(void* a, void* b) override;
    int compare(void* a, void* b) override;
    /// 8.
    int getValueSizeInBytes(void* value) override;
    void* copy(void* value) override;
    void destroy(void* value) override;
    /// 0 for every value: equality is the host object's, so there is no
    /// finer hash that equal values are sure to share.
    unsigned int getHashCode(void* value) override;
    TarselConversion* getTarselConversion() override;
    JavaConversion* getJavaConversion() override;
    StringConversion* getStringConversion() override;

    static TarselConversion* fMc;
    static JavaConversion* fJc;
    static StringConversion* fSc;
};

}  // namespace kad
