// TypeTesting.hpp - small helpers for the data-type tests: values and texts
// that release themselves, and a check for OutOfMemoryException.
#pragma once

#include <cstring>
#include <string>

#include "kad/foundation/Exception.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/types/KaDataType.hpp"
#include "kad/types/NumberTypes.hpp"
#include "kad/types/TypeCapabilities.hpp"

namespace kad::test {

/// A value owned by the test, destroyed through its type.
class Value {
public:
    Value(KaDataType* type, void* value) : type_(type), value_(value) {}
    ~Value() {
        if (value_) type_->destroy(value_);
    }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    void* get() const { return value_; }
    template <typename T>
    T as() const {
        T v;
        std::memcpy(&v, value_, sizeof v);
        return v;
    }

private:
    KaDataType* type_;
    void* value_;
};

/// A string from a conversion, released with the host allocator; null reads as "(null)".
class Text {
public:
    explicit Text(char* text) : text_(text) {}
    ~Text() { hostRelease(text_); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    bool isNull() const { return text_ == nullptr; }
    std::string str() const { return text_ ? text_ : "(null)"; }

private:
    char* text_;
};

/// A copy of `v` in host memory, as a value of a number or structure type.
template <typename T>
void* hostCopyOf(const T& v) {
    void* p = hostAllocate(sizeof v);
    std::memcpy(p, &v, sizeof v);
    return p;
}

/// The text of a value through the type's string conversion.
inline std::string textOf(KaDataType* type, void* value) {
    return Text(type->getStringConversion()->convertToString(value)).str();
}

template <typename F>
bool throwsOutOfMemory(F&& f) {
    try {
        f();
    } catch (OutOfMemoryException* e) {
        delete e;
        return true;
    }
    return false;
}

/// An "int32" type registered under a name of the test's choosing.
class NamedIntType final : public IntDataType {
public:
    explicit NamedIntType(const char* name) : name_(name) {}
    const char* getName() override { return name_; }

private:
    const char* name_;
};

}  // namespace kad::test
