// TextRoundTrip_fuzz.cpp - every registered type's text conversion, round trip.
//
// The input is one text. For each registered type with a text conversion,
// a text the type accepts becomes a value whose text, once settled (reals
// keep a fixed number of digits), reads back as an equal value: equal by
// isEqual and compare, with the same hash code, and spelled the same way
// again. A copy is equal too.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/KaNameSpaceManager.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/types/KaDataType.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/TypeCapabilities.hpp"

using kad::fuzz::check;

namespace {

std::vector<kad::KaDataType*> gTypes;  // every registered type with a text conversion

using OwnedValue = std::unique_ptr<void, std::function<void(void*)>>;

OwnedValue owned(kad::KaDataType* type, void* value) {
    return OwnedValue(value, [type](void* v) {
        if (v) type->destroy(v);
    });
}

/// The value of `text`, or null when the type refuses it.
OwnedValue parse(kad::KaDataType* type, const std::string& text) {
    try {
        return owned(type, type->getStringConversion()->convertFromString(text.c_str()));
    } catch (kad::Exception* e) {
        delete e;
        return owned(type, nullptr);
    }
}

std::string spell(kad::KaDataType* type, void* value) {
    char* text = type->getStringConversion()->convertToString(value);
    check(text != nullptr, std::string(type->getName()) + ": a value has no text");
    std::string s(text);
    kad::hostRelease(text);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kad::KaTypeRepository::initDataTypes();
    std::unique_ptr<kad::Enumeration> all(kad::KaTypeRepository::sDataTypes->elements());
    while (all->hasMoreElements()) {
        auto* type = static_cast<kad::KaDataType*>(all->nextElement());
        if (type->getStringConversion()) gTypes.push_back(type);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kad::fuzz::FuzzInput in(data, size);
    const std::string text = in.rest();
    for (kad::KaDataType* type : gTypes) {
        const std::string where = std::string(type->getName()) + " \"" + text + "\"";
        OwnedValue value = parse(type, text);
        if (!value) continue;
        // The first text may lose precision (reals keep a fixed number of
        // digits); from then on the text and the value must be stable.
        const std::string first = spell(type, value.get());
        OwnedValue settled = parse(type, first);
        check(settled != nullptr, where + ": its own text \"" + first + "\" is refused");
        const std::string spelled = spell(type, settled.get());
        OwnedValue back = parse(type, spelled);
        check(back != nullptr, where + ": its own text \"" + spelled + "\" is refused");
        check(spell(type, back.get()) == spelled,
              where + ": the text \"" + spelled + "\" changes on another round");
        // A value unequal to itself (a NaN) has no equal to read back.
        if (!type->isEqual(settled.get(), settled.get())) continue;
        check(type->isEqual(settled.get(), back.get()),
              where + ": read back from \"" + spelled + "\" unequal");
        check(type->compare(settled.get(), back.get()) == 0,
              where + ": read back compares unequal");
        check(type->getHashCode(settled.get()) == type->getHashCode(back.get()),
              where + ": equal values hash apart");
        OwnedValue copy = owned(type, type->copy(settled.get()));
        check(copy && type->isEqual(settled.get(), copy.get()), where + ": a copy is unequal");
        check(type->getHashCode(copy.get()) == type->getHashCode(settled.get()),
              where + ": a copy hashes apart");
    }
    return 0;
}
