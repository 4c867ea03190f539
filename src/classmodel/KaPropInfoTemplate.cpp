// KaPropInfoTemplate.cpp - data type, access flags and factory value of property descriptors.
#include "kad/classmodel/KaPropInfoTemplate.hpp"

#include <cstdint>
#include <cstring>
#include <memory>

#include "instances/NodeUpcalls.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/types/KaDataType.hpp"

namespace kad {

namespace {

// Keeps the data type, access flags and factory value shared by property descriptors. Standard
// flags live in an array indexed by the order of these names, so the names and the code that uses
// those indices must change together. Other flag names go to a table created when the first one is
// set. Applying the factory default is an ordinary set with the internal client, so it takes the
// same path as other writes.
constexpr const char* kStandardFlagNames[KaPropInfoTemplate::kStandardFlagCount] = {
    "PublicSet", "PublicGet", "PrivateSet", "PrivateGet", "Init",     "Default",
    "Reset",     "Serialize", "Copy",       "Listener",   "AbortSet",
};

/// Standard flag name -> index + 1 (so that index 0 is not a null value).
Hashtable* standardFlagTable() {
    static Hashtable* table = [] {
        auto* t = new Hashtable(50);
        for (int i = 0; i < KaPropInfoTemplate::kStandardFlagCount; ++i)
            t->put(kStandardFlagNames[i],
                   reinterpret_cast<void*>(static_cast<std::intptr_t>(i + 1)));
        return t;
    }();
    return table;
}

// An extra flag is one block from the host allocator: the value byte, then
// a copy of the name, which is the flag's key in the table. The table only
// borrows its keys, and callers' names need not outlive the flag.
struct ExtraFlag {
    static char* create(const char* flagName, bool value) {
        std::size_t length = std::strlen(flagName);
        // Two bytes beyond the name: one for the value, one for the terminator. A flag named "Foo"
        // takes 5 bytes.
        auto* block = static_cast<char*>(hostAllocate(length + 2));
        OutOfMemoryException::check(block == nullptr);
        block[0] = value ? 1 : 0;
        std::memcpy(block + 1, flagName, length + 1);
        return block;
    }
    // Points inside the block, so it must not be passed to hostRelease; only the block itself may
    // be.
    static const char* name(char* block) { return block + 1; }
};

}  // namespace

int KaPropInfoTemplate::standardFlagIndex(const char* flag) {
    if (!flag) return -1;
    auto slot = reinterpret_cast<std::intptr_t>(standardFlagTable()->get(flag));
    // Undoes the offset: "PublicGet" is stored as 2 and returns index 1, while an absent name
    // reads as 0 and returns -1.
    return slot ? static_cast<int>(slot - 1) : -1;
}

const char* KaPropInfoTemplate::standardFlagName(int index) {
    return index >= 0 && index < kStandardFlagCount ? kStandardFlagNames[index] : nullptr;
}

KaPropInfoTemplate::KaPropInfoTemplate() {
    standardFlagTable();
    // Standard flags start out true, whereas an extra flag that was never set reads as false.
    for (bool& flag : flags) flag = true;
}

KaPropInfoTemplate::~KaPropInfoTemplate() {
    if (extraFlags) {
        // The table's keys lie inside these blocks, so once they are freed the table may only be
        // deleted, not searched.
        std::unique_ptr<Enumeration> blocks(extraFlags->elements());
        while (blocks->hasMoreElements()) hostRelease(blocks->nextElement());
        delete extraFlags;
    }
    if (factoryValue && dataType) dataType->destroy(factoryValue);
}

const char* KaPropInfoTemplate::getDisplayName() { return displayName ? displayName : name; }

void KaPropInfoTemplate::applyFactoryDefault(KaInterface* instance) {
    // A failure in setValue reaches the caller here; the overload with a status records it
    // instead.
    setValue(internalClient(), instance, factoryValue);
}

void KaPropInfoTemplate::applyFactoryDefault(KaInterface* instance, KaErrorStatus* status) {
    setValueE(internalClient(), instance, factoryValue, status);
}

KaDataType* KaPropInfoTemplate::getDataType(KaInterface*) { return dataType; }

bool KaPropInfoTemplate::getAccess(const char* flag) {
    int index = standardFlagIndex(flag);
    if (index >= 0) return flags[index];
    if (!extraFlags || !flag) return false;
    auto* block = static_cast<char*>(extraFlags->get(flag));
    return block && block[0] != 0;
}

void KaPropInfoTemplate::setAccess(const char* flag, bool value) {
    int index = standardFlagIndex(flag);
    if (index >= 0) {
        flags[index] = value;
        return;
    }
    if (!flag) return;
    if (!extraFlags) extraFlags = new Hashtable(10);
    if (auto* existing = static_cast<char*>(extraFlags->get(flag))) {
        // Changing the value byte in place keeps the block, and with it the key the table points
        // to.
        existing[0] = value ? 1 : 0;
        return;
    }
    char* block = ExtraFlag::create(flag, value);
    try {
        extraFlags->put(ExtraFlag::name(block), block);
    } catch (...) {
        // The table did not take the block, so it is still ours to free.
        hostRelease(block);
        throw;
    }
}

void KaPropInfoTemplate::releaseValue(KaDatabaseClient*, KaInterface*, void*) {}

}  // namespace kad
