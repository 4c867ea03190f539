// ValueType.hpp - how C++ types map onto KaD's value cells.
//
// A property value is an untyped pointer whose meaning its data type gives:
// a heap cell holding a number (storage categories 0 to 6) or the object
// itself (category 7). ValueTraits<T> says which data types a C++ type T may
// read and write without reinterpretation (same storage category and size;
// strings and handles by their representation), how to read a T out of a
// value and how to present a T as a value for a write.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "kad/Export.hpp"
#include "kad/types/KaDataType.hpp"

namespace kad {

class KaInterface;
class KaPropInfo;

namespace cpp_detail {

/// Throws ErrorIdException* "KAD:cpp:TypeMismatch" naming the property, its
/// class, its data type and the C++ type that was offered. Cold, out of line.
[[noreturn]] KAD_API void throwTypeMismatch(KaPropInfo* prop, KaDataType* type,
                                            const char* cppType);
/// The same for a property still being declared, known by its name.
[[noreturn]] KAD_API void throwTypeMismatch(const char* propName, KaDataType* type,
                                            const char* cppType);

/// A number held in a cell of storage category `Category`.
template <int Category, typename T, typename Cell = T>
struct NumberTraits {
    static constexpr const char* name = nullptr;
    static bool accepts(KaDataType* type) {
        return type && type->getStorageCategory() == Category &&
               type->getSizeInBits() == int(8 * sizeof(Cell));
    }
    static T read(void* value) { return value ? T(*static_cast<Cell*>(value)) : T{}; }
    /// The cell a write passes; it lives as long as the Holder.
    struct Holder {
        explicit Holder(T v) : cell(Cell(v)) {}
        void* value() { return &cell; }
        Cell cell;
    };
};

inline bool isStringType(KaDataType* type) {
    return type && type->getStorageCategory() == kStorageObject &&
           std::strcmp(type->getDeclarationName(), "char") == 0;
}

struct StringTraits {
    static bool accepts(KaDataType* type) { return isStringType(type); }
    static std::string read(void* value) { return value ? static_cast<const char*>(value) : ""; }
};

}  // namespace cpp_detail

/// Specialised for every C++ type the typed access understands.
template <typename T>
struct ValueTraits;

template <>
struct ValueTraits<bool> : cpp_detail::NumberTraits<kStorageUnsigned8, bool, std::uint8_t> {
    static constexpr const char* name = "bool";
};
template <>
struct ValueTraits<std::uint8_t> : cpp_detail::NumberTraits<kStorageUnsigned8, std::uint8_t> {
    static constexpr const char* name = "uint8_t";
};
template <>
struct ValueTraits<std::int8_t> : cpp_detail::NumberTraits<kStorageSigned8, std::int8_t> {
    static constexpr const char* name = "int8_t";
};
template <>
struct ValueTraits<std::int16_t> : cpp_detail::NumberTraits<kStorage16, std::int16_t> {
    static constexpr const char* name = "int16_t";
};
template <>
struct ValueTraits<char16_t> : cpp_detail::NumberTraits<kStorage16, char16_t> {
    static constexpr const char* name = "char16_t";
};
template <>
struct ValueTraits<std::int32_t> : cpp_detail::NumberTraits<kStorageInt32, std::int32_t> {
    static constexpr const char* name = "int32_t";
};
template <>
struct ValueTraits<std::int64_t> : cpp_detail::NumberTraits<kStorageInt64, std::int64_t> {
    static constexpr const char* name = "int64_t";
};
template <>
struct ValueTraits<float> : cpp_detail::NumberTraits<kStorageFloat32, float> {
    static constexpr const char* name = "float";
};
template <>
struct ValueTraits<double> : cpp_detail::NumberTraits<kStorageFloat64, double> {
    static constexpr const char* name = "double";
};

/// Strings read as std::string (a copy) and are written from any string.
template <>
struct ValueTraits<std::string> : cpp_detail::StringTraits {
    static constexpr const char* name = "std::string";
    struct Holder {
        explicit Holder(const std::string& s) : text(s) {}
        void* value() { return const_cast<char*>(text.c_str()); }
        const std::string& text;
    };
};
template <>
struct ValueTraits<std::string_view> : cpp_detail::StringTraits {
    static constexpr const char* name = "std::string_view";
    struct Holder {  // a view need not be terminated: write a terminated copy
        explicit Holder(std::string_view s) : text(s) {}
        void* value() { return text.data(); }
        std::string text;
    };
};
template <>
struct ValueTraits<const char*> : cpp_detail::StringTraits {
    static constexpr const char* name = "const char*";
    struct Holder {
        explicit Holder(const char* s) : text(s) {}
        void* value() { return const_cast<char*>(text); }
        const char* text;
    };
};

/// Handles: the value is the node itself (borrowed from the property).
template <>
struct ValueTraits<KaInterface*> {
    static constexpr const char* name = "KaInterface*";
    static bool accepts(KaDataType* type) {
        return type && type->getStorageCategory() == kStorageObject &&
               std::strcmp(type->getDeclarationName(), "KaInterface") == 0;
    }
    static KaInterface* read(void* value) { return static_cast<KaInterface*>(value); }
    struct Holder {
        explicit Holder(KaInterface* n) : node(n) {}
        void* value() { return node; }
        KaInterface* node;
    };
};

/// The C++ type a write of `T` goes through: string literals and char arrays
/// are written as const char*.
template <typename T>
using WriteType = std::conditional_t<std::is_convertible_v<T, const char*> &&
                                         !std::is_same_v<std::decay_t<T>, std::nullptr_t>,
                                     const char*, std::decay_t<T>>;

/// Throws the mismatch error unless T may read and write values of `type`.
template <typename T>
inline void checkValueType(KaPropInfo* prop, KaDataType* type) {
    if (!ValueTraits<T>::accepts(type)) [[unlikely]]
        cpp_detail::throwTypeMismatch(prop, type, ValueTraits<T>::name);
}

}  // namespace kad
