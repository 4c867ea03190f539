// KaOverrideType.cpp - override objects and the types they make.

#include "kad/types/KaOverrideType.hpp"

#include "kad/foundation/Exceptions.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "types/TypeSupport.hpp"

namespace kad {

using namespace types_detail;

// ---- KaOverrideType --------------------------------------------------------

KaOverrideType::~KaOverrideType() = default;
// Null means that the override object has no objection, and the OverrideDataType then asks its
// base type. The null defaults below work the same way, so a subclass needs to define just the
// answers it changes.
Exception* KaOverrideType::checkValue(void*) { return nullptr; }
TarselConversion* KaOverrideType::getTarselConversion() { return nullptr; }
JavaConversion* KaOverrideType::getJavaConversion() { return nullptr; }
StringConversion* KaOverrideType::getStringConversion() { return nullptr; }
IntConversion* KaOverrideType::getIntConversion() { return nullptr; }
ByteStreamConversion* KaOverrideType::getByteStreamConversion() { return nullptr; }
const char* KaOverrideType::getPossibleValuesDescription() { return nullptr; }
Enumeration* KaOverrideType::getPossibleValues() { return nullptr; }

// The new type keeps a pointer to this object and does not delete it, so the override object has
// to outlive each type made from it.
KaDataType* KaOverrideType::createDataType(const char* name, const char* baseTypeName) {
    return new OverrideDataType(name, baseTypeName, this);
}

// Gives null for a null type and for any type that is not an OverrideDataType, so it also serves
// as a test.
KaOverrideType* KaOverrideType::getKaOverrideType(KaDataType* type) {
    auto overrideType = dynamic_cast<OverrideDataType*>(type);
    return overrideType ? overrideType->getOverride() : nullptr;
}

// ---- OverrideDataType ------------------------------------------------------

void* OverrideDataType::operator new(std::size_t size) { return allocateOrThrow(size); }
void OverrideDataType::operator delete(void* p) noexcept { hostRelease(p); }

OverrideDataType::OverrideDataType(const char* name, const char* baseTypeName,
                                   KaOverrideType* override)
    : override_(override) {
    // Both names are copied, so the caller may free its own. The base type is not looked up here,
    // which allows it to be registered after this type is created.
    name_ = duplicateText(name);
    try {
        baseTypeName_ = duplicateText(baseTypeName);
    } catch (...) {
        // No destructor runs when the constructor throws, so the first copy has to be released by
        // hand.
        hostRelease(name_);
        throw;
    }
}

// The override object and the base type are merely referred to and are left alone.
OverrideDataType::~OverrideDataType() {
    hostRelease(name_);
    hostRelease(baseTypeName_);
}

KaDataType* OverrideDataType::base() {
    // The first successful lookup is kept, so registering another type under the base name later
    // has no effect on this object.
    if (baseType_) return baseType_;
    KaDataType* found = KaTypeRepository::getType(baseTypeName_, true);
    // Forwarding to a base type that leads back through override types would
    // never end. Follow the chain a bounded number of steps: a chain that
    // meets this type, or does not end within the bound, has no real base.
    constexpr int kMaxChain = 64;
    KaDataType* link = found;
    for (int step = 0; link && step <= kMaxChain; ++step) {
        // With A based on B and B based on A, a call on A finds B, follows it to A, meets itself
        // here and ends with no base. Without a loop, a real type must appear among the first 64
        // links, counting the direct base as the first.
        if (link == this || step == kMaxChain) {
            link = found = nullptr;
            break;
        }
        auto next = dynamic_cast<OverrideDataType*>(link);
        // Reaching a type that is not an override proves that the chain ends, so found, the direct
        // base, can be accepted.
        if (!next) break;
        // Looks at the other type's fields and does not call its base(), which would start a walk
        // of its own and could throw from there. A name that cannot be found further along makes
        // link null and ends the loop with found still accepted.
        link = next->baseType_ ? next->baseType_
                               : KaTypeRepository::getType(next->baseTypeName_, true);
    }
    // Nothing is stored on failure, so a later call searches again and can succeed once the base
    // type is registered. The exception is thrown as a pointer and must be caught as one.
    if (!found) throw new OverrideTypeNotFoundException(baseTypeName_);
    baseType_ = found;
    return baseType_;
}

// Answered without the base type, so the name is available even while the base cannot be found.
const char* OverrideDataType::getName() { return name_; }

// The override object answers first; the base type only when it has nothing.
const char* OverrideDataType::getPossibleValuesDescription() {
    // The base is resolved only if the override gives null, so a missing base type goes unnoticed
    // while the override can answer.
    if (const char* answer = override_->getPossibleValuesDescription()) return answer;
    return base()->getPossibleValuesDescription();
}
Enumeration* OverrideDataType::getPossibleValues() {
    if (Enumeration* answer = override_->getPossibleValues()) return answer;
    return base()->getPossibleValues();
}
Exception* OverrideDataType::checkValue(void* value) {
    // Null stands for an accepted value, so a value has to pass both checks. The override can add
    // restrictions but cannot lift one imposed by the base type.
    if (Exception* answer = override_->checkValue(value)) return answer;
    return base()->checkValue(value);
}
TarselConversion* OverrideDataType::getTarselConversion() {
    // An override cannot switch a conversion off by returning null, since null passes the question
    // on to the base type.
    if (TarselConversion* answer = override_->getTarselConversion()) return answer;
    return base()->getTarselConversion();
}
JavaConversion* OverrideDataType::getJavaConversion() {
    if (JavaConversion* answer = override_->getJavaConversion()) return answer;
    return base()->getJavaConversion();
}
StringConversion* OverrideDataType::getStringConversion() {
    if (StringConversion* answer = override_->getStringConversion()) return answer;
    return base()->getStringConversion();
}
IntConversion* OverrideDataType::getIntConversion() {
    if (IntConversion* answer = override_->getIntConversion()) return answer;
    return base()->getIntConversion();
}
ByteStreamConversion* OverrideDataType::getByteStreamConversion() {
    if (ByteStreamConversion* answer = override_->getByteStreamConversion()) return answer;
    return base()->getByteStreamConversion();
}

// Everything else is the base type's.
const char* OverrideDataType::getDeclarationName() { return base()->getDeclarationName(); }
// Like the other forwarding methods, this throws OverrideTypeNotFoundException when base() finds
// no usable base type.
bool OverrideDataType::isEnumeration() { return base()->isEnumeration(); }
void* OverrideDataType::getZeroValue() { return base()->getZeroValue(); }
int OverrideDataType::getStorageCategory() { return base()->getStorageCategory(); }
const char* OverrideDataType::getCategoryName() { return base()->getCategoryName(); }
int OverrideDataType::getSizeInBits() { return base()->getSizeInBits(); }
void* OverrideDataType::convertFrom(const char* typeName, void* value) {
    return base()->convertFrom(typeName, value);
}
bool OverrideDataType::isEqual(void* a, void* b) { return base()->isEqual(a, b); }
int OverrideDataType::compare(void* a, void* b) { return base()->compare(a, b); }
int OverrideDataType::getValueSizeInBytes(void* value) {
    return base()->getValueSizeInBytes(value);
}
// Copy and destroy both go to the same base type, so a value is released by the type that made it.
void* OverrideDataType::copy(void* value) { return base()->copy(value); }
void OverrideDataType::destroy(void* value) { base()->destroy(value); }
bool OverrideDataType::isArray() { return base()->isArray(); }
// Equality and hash come from the same base type, which keeps them consistent with each other
// whatever the override object changes.
unsigned int OverrideDataType::getHashCode(void* value) { return base()->getHashCode(value); }
bool OverrideDataType::canContainKaInterfaces() { return base()->canContainKaInterfaces(); }
Enumeration* OverrideDataType::getKaInterfaces(void* value) {
    return base()->getKaInterfaces(value);
}
Enumeration* OverrideDataType::getVeshInterfaces(void* value) {
    return base()->getVeshInterfaces(value);
}
int OverrideDataType::getSaveFormat() { return base()->getSaveFormat(); }
KaDataType* OverrideDataType::getArrayDataType() { return base()->getArrayDataType(); }
SubPropertyType* OverrideDataType::getSubPropertyType() { return base()->getSubPropertyType(); }
EnumerationType* OverrideDataType::getEnumerationType() { return base()->getEnumerationType(); }

}  // namespace kad
