// FundamentalDataType.hpp - the common base of KaD's built-in value types.
//
// Every built-in type belongs to the "Fundamental" category and converts
// from no other representation. Built-in types are stateless singletons: each
// class's getType() creates its object on first use and it is never
// destroyed. The host assigns the classes' static conversion slots (fMc,
// fJc) after loading the library; the getters return whatever a slot holds.
#pragma once

#include "kad/types/KaDataType.hpp"

namespace kad {

class KAD_API FundamentalDataType : public KaDataType {
public:
    /// "Fundamental".
    const char* getCategoryName() override;
    /// Null: no conversion.
    void* convertFrom(const char* typeName, void* value) override;

protected:
    FundamentalDataType() = default;
};

}  // namespace kad
