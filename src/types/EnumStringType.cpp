// EnumStringType.cpp - enumerated string types.

#include "kad/types/EnumStringType.hpp"

#include <strings.h>
#include <cassert>
#include <climits>
#include <cstdint>
#include <memory>

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/types/NumberTypes.hpp"
#include "types/TypeSupport.hpp"

namespace kad {

using namespace types_detail;

// ---- HashableValue ---------------------------------------------------------

HashableValue::~HashableValue() {
    // The value is null here once releaseValue() has handed it on; otherwise the type that made it
    // must free it.
    if (value_) type_->destroy(value_);
}

unsigned int HashableValue::hashCode() const { return type_->getHashCode(value_); }

// Types are compared by pointer, so equal values of two different type objects are unequal keys.
// Only within one type does its own isEqual decide.
bool HashableValue::equals(const Hashable* other) const {
    auto that = dynamic_cast<const HashableValue*>(other);
    return that && that->type_ == type_ && type_->isEqual(value_, that->value_);
}

// Ownership passes to the caller. Clearing the field is what keeps the destructor from destroying
// the value a second time.
void* HashableValue::releaseValue() {
    void* value = value_;
    value_ = nullptr;
    return value;
}

namespace {

// A lookup key around a value the caller keeps: the key gives the value back
// instead of destroying it.
class BorrowedKey {
public:
    BorrowedKey(KaDataType* type, const void* value) : key_(type, const_cast<void*>(value)) {}
    // This body runs before key_ is destroyed, so the key's destructor already finds a null value.
    ~BorrowedKey() { key_.releaseValue(); }
    const Hashable* get() const { return &key_; }

private:
    HashableValue key_;
};

}  // namespace

// ---- Entry -----------------------------------------------------------------

TypedEnumStringType::Entry::Entry(char* name, KaDataType* type, void* value,
                                  EnumStringValueVisibility visibility, char* message)
    : name(name),
      value(type, value),
      visibility(visibility),
      message(message) {}

// Frees the two texts taken over in the constructor; the value goes afterwards, with its
// HashableValue member. The entry must be out of all tables by now, since its name and value serve
// as their keys.
TypedEnumStringType::Entry::~Entry() {
    hostRelease(name);
    hostRelease(message);
}

void* TypedEnumStringType::Entry::operator new(std::size_t size) { return allocateOrThrow(size); }
void TypedEnumStringType::Entry::operator delete(void* p) noexcept { hostRelease(p); }

// ---- TypedEnumStringType ---------------------------------------------------

AttachedTarselConversion* TypedEnumStringType::fMc = nullptr;

void* TypedEnumStringType::operator new(std::size_t size) { return allocateOrThrow(size); }
void TypedEnumStringType::operator delete(void* p) noexcept { hostRelease(p); }

TypedEnumStringType::TypedEnumStringType(const char* name, KaDataType* valueType, bool flag)
    : valueType_(valueType),
      flag_(flag) {
    assert(valueType && "an enumerated type needs a value type");
    // Copied last: if a table could not be made, nothing is left to release.
    name_ = duplicateText(name);
}

TypedEnumStringType::~TypedEnumStringType() {
    // Entries go from the last to the first, and without remapping: looking for a new text holder
    // would be wasted, as the remaining entries are removed as well.
    while (entries_.count > 0) {
        removeEntry(static_cast<Entry*>(entries_.elementData[entries_.count - 1]), false);
    }
    delete conversion_;
    hostRelease(name_);
}

// Returns null for an unknown name. An abbreviation can match, and one that fits several names
// makes the lookup throw AmbiguousNameException, which each caller either catches or lets through.
TypedEnumStringType::Entry* TypedEnumStringType::findEntry(const char* name) const {
    return static_cast<Entry*>(names_.get(name));
}

// Finds the one entry that supplies the text of a value, which need not be the only entry with
// that value.
TypedEnumStringType::Entry* TypedEnumStringType::findTextEntry(const void* value) const {
    BorrowedKey key(valueType_, value);
    return static_cast<Entry*>(values_.get(key.get()));
}

// Keeps three structures in step: entries_ holds the names in order of addition, names_ leads from
// name to entry, and values_ leads from a value to the entry that is its text. Each failing step
// undoes the earlier ones before rethrowing, so no table keeps a pointer to a deleted entry.
void TypedEnumStringType::addEnumValue(const char* name, void* value,
                                       EnumStringValueVisibility visibility, const char* message) {
    assert(name && "an enumeration name is needed");
    // A name equal to an existing one ignoring case replaces it; a name that
    // merely abbreviates an existing one adds a new entry beside it.
    Entry* existing = nullptr;
    try {
        existing = findEntry(name);
    } catch (AmbiguousNameException* e) {
        // The exception is thrown as a pointer, so the handler must delete it. An ambiguous
        // abbreviation counts as a new name.
        delete e;
    }
    // Remapping lets another name of the old value take over as its text.
    if (existing && strcasecmp(existing->name, name) == 0) removeEntry(existing, true);

    // Build the entry; every copy is released again if a later one fails.
    std::unique_ptr<char, void (*)(void*)> nameCopy(duplicateText(name), hostRelease);
    std::unique_ptr<char, void (*)(void*)> messageCopy(duplicateText(message), hostRelease);
    // The entry takes this copy over without copying again. Until it exists, the copy has no
    // owner, hence the explicit destroy in the handler below.
    void* valueCopy = valueType_->copy(value);
    Entry* entry;
    try {
        entry = new Entry(nameCopy.get(), valueType_, valueCopy, visibility, messageCopy.get());
    } catch (...) {
        valueType_->destroy(valueCopy);
        throw;
    }
    static_cast<void>(nameCopy.release());  // the entry owns both copies now
    static_cast<void>(messageCopy.release());

    try {
        entries_.addElement(entry);
    } catch (...) {
        delete entry;
        throw;
    }
    try {
        names_.put(entry->name, entry);
    } catch (...) {
        entries_.removeElement(entry);
        delete entry;
        throw;
    }
    // Names of other visibilities, such as grandfathered ones, can be looked up but never become
    // the text of a value.
    if (visibility != EnumListed && visibility != EnumHidden) return;
    // With "Red" and then "Crimson" both listed for 1, both names lead to 1, but the text of 1
    // remains "Red".
    if (values_.get(static_cast<const Hashable*>(&entry->value)))
        return;  // an earlier name keeps the text
    try {
        values_.put(static_cast<const Hashable*>(&entry->value), entry);
    } catch (...) {
        names_.remove(entry->name);
        entries_.removeElement(entry);
        delete entry;
        throw;
    }
}

// Giving a message without a visibility makes the name grandfathered.
void TypedEnumStringType::addEnumValue(const char* name, void* value, const char* message) {
    addEnumValue(name, value, EnumGrandfathered, message);
}

void TypedEnumStringType::addEnumValue(const char* name, void* value,
                                       EnumStringValueVisibility visibility) {
    addEnumValue(name, value, visibility, nullptr);
}

// Takes the entry out of all three structures before deleting it. With remap set, removing "Red"
// while "Crimson" is also listed for the same value makes "Crimson" the text.
void TypedEnumStringType::removeEntry(Entry* entry, bool remap) {
    auto key = static_cast<const Hashable*>(&entry->value);
    // Compares entries, not values: a second name of the same value must not remove the mapping
    // that belongs to the first.
    bool wasText = values_.get(key) == entry;
    if (wasText) values_.remove(key);
    names_.remove(entry->name);
    entries_.removeElement(entry);

    // Another listed or hidden name of the same value, the earliest added,
    // becomes its text, so the value does not lose its text while it has one.
    Entry* successor = nullptr;
    if (wasText && remap) {
        for (int i = 0; i < entries_.count && !successor; ++i) {
            auto other = static_cast<Entry*>(entries_.elementData[i]);
            if ((other->visibility == EnumListed || other->visibility == EnumHidden) &&
                other->value.equals(key)) {
                successor = other;
            }
        }
    }
    // The key points into this entry, so deletion has to wait until the search above has finished
    // comparing. The successor is then stored under its own value.
    delete entry;
    if (successor) values_.put(static_cast<const Hashable*>(&successor->value), successor);
}

// Removes only the name that is the value's text. If another listed or hidden name takes over, a
// further call is needed to remove that one.
void TypedEnumStringType::removeEnumValue(void* value) {
    if (Entry* entry = findTextEntry(value)) removeEntry(entry, true);
}

// An abbreviation that fits a single name removes that name; an ambiguous one throws to the
// caller.
void TypedEnumStringType::removeEnumValue(const char* name) {
    if (Entry* entry = findEntry(name)) removeEntry(entry, true);
}

// Counts hidden and grandfathered names too, so it can exceed the number of values that
// getPossibleValues() yields.
int TypedEnumStringType::getEnumLength() const { return entries_.count; }

const char* TypedEnumStringType::getEnumString(const void* value) const {
    Entry* entry = findTextEntry(value);
    return entry ? entry->name : nullptr;
}

// Unknown and ambiguous names both give null; isEnumNameAmbiguous() tells them apart. The result
// still belongs to the entry and is valid only until that entry is removed.
const void* TypedEnumStringType::getEnumValue(const char* name) const {
    try {
        Entry* entry = findEntry(name);
        return entry ? entry->value.getValue() : nullptr;
    } catch (AmbiguousNameException* e) {
        delete e;
        return nullptr;
    }
}

// Tries the lookup only for its exception. An unknown name is not ambiguous and gives false.
bool TypedEnumStringType::isEnumNameAmbiguous(const char* name) const {
    try {
        findEntry(name);
        return false;
    } catch (AmbiguousNameException* e) {
        delete e;
        return true;
    }
}

// Reports the visibility of the text entry, so a value with only grandfathered names gives
// EnumNoVisibility.
EnumStringValueVisibility TypedEnumStringType::getEnumVisibility(const void* value) const {
    Entry* entry = findTextEntry(value);
    return entry ? entry->visibility : EnumNoVisibility;
}

// Unlike getEnumValue(), this lets the exception for an ambiguous name reach the caller.
const char* TypedEnumStringType::getEnumGrandfatheredMessage(const char* name) const {
    Entry* entry = findEntry(name);
    return entry ? entry->message : nullptr;
}

KaDataType* TypedEnumStringType::getEnumValueType() const { return valueType_; }

// Grandfathered names and unique abbreviations are accepted. Unknown and ambiguous texts raise the
// same error. The result is a copy, which the caller releases through destroy().
void* TypedEnumStringType::convertFromString(const char* text) {
    const void* value = getEnumValue(text);
    if (!value) throw new ErrorIdException(makeMessageId(kClassComponent, "InvalidEnumString"));
    return valueType_->copy(const_cast<void*>(value));
}

char* TypedEnumStringType::convertToString(void* value) {
    if (!value) return nullptr;
    return duplicateText(getEnumString(value));
}

const char* TypedEnumStringType::getDeclarationName() { return valueType_->getDeclarationName(); }
const char* TypedEnumStringType::getName() { return name_; }
bool TypedEnumStringType::isEnumeration() { return true; }
Enumeration* TypedEnumStringType::getPossibleValues() { return new EnumEnumeration(&entries_); }

// The first entry still present supplies the zero value, whatever its visibility or number: if the
// first name stands for 5, the result is a copy of 5.
void* TypedEnumStringType::getZeroValue() {
    if (entries_.count == 0) return nullptr;
    return valueType_->copy(static_cast<Entry*>(entries_.elementData[0])->value.getValue());
}

int TypedEnumStringType::getStorageCategory() { return valueType_->getStorageCategory(); }
const char* TypedEnumStringType::getCategoryName() { return "Fundamental"; }
int TypedEnumStringType::getSizeInBits() { return valueType_->getSizeInBits(); }
void* TypedEnumStringType::convertFrom(const char*, void*) { return nullptr; }
bool TypedEnumStringType::isEqual(void* a, void* b) { return valueType_->isEqual(a, b); }
int TypedEnumStringType::compare(void* a, void* b) { return valueType_->compare(a, b); }
int TypedEnumStringType::getValueSizeInBytes(void* value) {
    return valueType_->getValueSizeInBytes(value);
}
void* TypedEnumStringType::copy(void* value) { return valueType_->copy(value); }
void TypedEnumStringType::destroy(void* value) { valueType_->destroy(value); }
bool TypedEnumStringType::isArray() { return false; }
unsigned int TypedEnumStringType::getHashCode(void* value) {
    return valueType_->getHashCode(value);
}
int TypedEnumStringType::getSaveFormat() { return 2; }
EnumerationType* TypedEnumStringType::getEnumerationType() { return this; }

TarselConversion* TypedEnumStringType::getTarselConversion() {
    // Made on first request, then kept and deleted with this type. While fMc is null nothing is
    // stored, so a request after it is set can still succeed.
    if (!conversion_ && fMc) conversion_ = fMc->getSubTypeTarselConversion(this);
    return conversion_;
}

JavaConversion* TypedEnumStringType::getJavaConversion() { return valueType_->getJavaConversion(); }
// The type is its own string conversion, through convertFromString() and convertToString().
StringConversion* TypedEnumStringType::getStringConversion() { return this; }

// ---- EnumStringType --------------------------------------------------------

EnumStringType::EnumStringType(const char* name)
    : TypedEnumStringType(name, IntDataType::getType(), false) {}

// nextValue_ only rises. Starting from 0, adding 5 moves it to 6, adding 2 leaves it there, and
// the next unnumbered name gets 6.
void EnumStringType::addEnumValue(const char* name, int value, EnumStringValueVisibility visibility,
                                  const char* message) {
    // The largest value cannot be followed; the next unnumbered name repeats it.
    if (nextValue_ <= value) nextValue_ = value == INT_MAX ? INT_MAX : value + 1;
    // A local cell is enough, because the base class copies the value it points to.
    std::int32_t cell = value;
    TypedEnumStringType::addEnumValue(name, &cell, visibility, message);
}

void EnumStringType::addEnumValue(const char* name) {
    addEnumValue(name, nextValue_, EnumListed, nullptr);
}
void EnumStringType::addEnumValue(const char* name, int value) {
    addEnumValue(name, value, EnumListed, nullptr);
}
void EnumStringType::addEnumValue(const char* name, EnumStringValueVisibility visibility) {
    addEnumValue(name, nextValue_, visibility, nullptr);
}
void EnumStringType::addEnumValue(const char* name, int value,
                                  EnumStringValueVisibility visibility) {
    addEnumValue(name, value, visibility, nullptr);
}
// A text as second argument is a message, not a value: the name is grandfathered and still uses up
// the next number.
void EnumStringType::addEnumValue(const char* name, const char* message) {
    addEnumValue(name, nextValue_, EnumGrandfathered, message);
}
void EnumStringType::addEnumValue(const char* name, int value, const char* message) {
    addEnumValue(name, value, EnumGrandfathered, message);
}

void EnumStringType::removeEnumValue(int value) {
    std::int32_t cell = value;
    TypedEnumStringType::removeEnumValue(static_cast<void*>(&cell));
}

const char* EnumStringType::getEnumString(int value) const {
    std::int32_t cell = value;
    return TypedEnumStringType::getEnumString(static_cast<const void*>(&cell));
}

// ---- EnumEnumeration -------------------------------------------------------

EnumEnumeration::EnumEnumeration(Vector* entries) : entries_(new VectorEnum(entries)) { advance(); }

EnumEnumeration::~EnumEnumeration() { delete entries_; }

// Looks one listed entry ahead, so the end is known before the caller asks for another value.
// Since next_ is a plain pointer, that entry must not be removed during the enumeration.
void EnumEnumeration::advance() {
    next_ = nullptr;
    while (entries_->hasMoreElements()) {
        auto entry = static_cast<TypedEnumStringType::Entry*>(entries_->nextElement());
        if (entry->visibility == EnumListed) {
            next_ = entry;
            return;
        }
    }
}

void* EnumEnumeration::nextElement() {
    if (!next_) return nullptr;
    // Read before advance() replaces next_. The value remains the entry's property; the caller
    // must not destroy it.
    void* value = next_->value.getValue();
    advance();
    return value;
}

}  // namespace kad
