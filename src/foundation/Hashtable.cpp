// Hashtable.cpp - chained hashing with a fixed bucket count.
#include "kad/foundation/Hashtable.hpp"

#include <strings.h>

#include "kad/foundation/Exception.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/kad.h"
#include "kad/foundation/HostAllocated.hpp"
#include "foundation/Precondition.hpp"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace kad {

Hashable::~Hashable() = default;

// The key of one operation: its kind and its one or two words.
struct Hashtable::Key {
    int kind;
    const void* first;
    const void* second;
    bool ignoreCase;
};

namespace {

const char* orEmpty(const void* s) { return s ? static_cast<const char*>(s) : ""; }

const void* intWord(int key) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(static_cast<unsigned int>(key)));
}

inline unsigned int shiftedAddressIndex(std::int64_t value, int bucketCount) {
    std::uint64_t shifted = static_cast<std::uint64_t>(value >> 3);
    return static_cast<unsigned int>(shifted % static_cast<std::uint64_t>(bucketCount));
}

}  // namespace

unsigned int Hashtable::stringIndex(const char* key, int bucketCount, bool ignoreCase) {
    if (!key || !*key) return 0;
    std::size_t n = std::strlen(key);
    if (n > 12) n = 12;
    std::uint32_t h = 0;
    for (std::size_t i = n; i-- > 0;) {
        // Each byte counts as a signed 8-bit value widened with its sign.
        int c = static_cast<signed char>(key[i]);  // NOLINT(bugprone-signed-char-misuse)
        if (ignoreCase) {
            unsigned char u = static_cast<unsigned char>(key[i]);
            if (std::isupper(u)) c = static_cast<signed char>(std::tolower(u));  // NOLINT(bugprone-signed-char-misuse)
        }
        h = h * 32u + static_cast<std::uint32_t>(c);
    }
    return h % static_cast<std::uint32_t>(bucketCount);
}

unsigned int Hashtable::objectIndex(const void* key, int bucketCount) {
    return shiftedAddressIndex(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(key)),
                               bucketCount);
}

unsigned int Hashtable::intIndex(int key, int bucketCount) {
    return static_cast<unsigned int>(key) % static_cast<unsigned int>(bucketCount);
}

unsigned int Hashtable::pairIndex(const void* first, const void* second, int bucketCount) {
    std::int64_t a = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(first));
    std::int64_t b = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(second));
    std::int64_t diff = static_cast<std::int64_t>(static_cast<std::uint64_t>(a) -
                                                  static_cast<std::uint64_t>(b));
    return shiftedAddressIndex(diff, bucketCount);
}

// Tables, chains and entries take their memory from the host allocator, so
// running out of it is reported as OutOfMemoryException like everywhere else.
void* Hashtable::operator new(std::size_t size) { return allocateOrThrow(size); }

void Hashtable::operator delete(void* p) noexcept { releaseAllocated(p); }

Hashtable::Hashtable(int bucketCount)
    : bucketCount_(bucketCount > 0 ? bucketCount : 1),
      buckets_(static_cast<HashBucket**>(
          allocateZeroedOrThrow(static_cast<std::size_t>(bucketCount_) * sizeof(HashBucket*)))) {}

Hashtable::~Hashtable() {
    for (int i = 0; i < bucketCount_; ++i) {
        HashBucket* b = buckets_[i];
        while (b) {
            HashBucket* next = b->next;
            hostRelease(b);
            b = next;
        }
    }
    hostRelease(buckets_);
}

// The lookups below are inlined into each public operation, where the key
// kind is a constant and the switches fold away.
[[gnu::always_inline]] inline unsigned int Hashtable::indexOf(const Key& key) const {
    switch (key.kind) {
        case HashBucket::StringKey:
            return stringIndex(static_cast<const char*>(key.first), bucketCount_, key.ignoreCase);
        case HashBucket::ObjectKey:
            return objectIndex(key.first, bucketCount_);
        case HashBucket::IntKey:
            return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(key.first)) %
                   static_cast<unsigned int>(bucketCount_);
        case HashBucket::PairKey:
            return pairIndex(key.first, key.second, bucketCount_);
        default:
            return static_cast<const Hashable*>(key.first)->hashCode() %
                   static_cast<unsigned int>(bucketCount_);
    }
}

[[gnu::always_inline]] inline HashBucket* Hashtable::find(unsigned int index, const Key& key) const {
    for (HashBucket* b = buckets_[index]; b; b = b->next) {
        if (b->keyKind != key.kind) continue;
        switch (key.kind) {
            case HashBucket::StringKey:
                if ((key.ignoreCase ? strcasecmp(orEmpty(b->key), orEmpty(key.first))
                                    : std::strcmp(orEmpty(b->key), orEmpty(key.first))) == 0)
                    return b;
                break;
            case HashBucket::PairKey:
                if (b->key == key.first && b->secondKey == key.second) return b;
                break;
            case HashBucket::HashableKey:
                if (static_cast<const Hashable*>(b->key)->equals(
                        static_cast<const Hashable*>(key.first)))
                    return b;
                break;
            default:
                if (b->key == key.first) return b;
        }
    }
    return nullptr;
}

void Hashtable::put(unsigned int index, HashBucket* existing, HashBucket* fresh) {
    if (!existing) {
        fresh->previous = nullptr;
        fresh->next = buckets_[index];
        if (fresh->next) fresh->next->previous = fresh;
        buckets_[index] = fresh;
        ++count_;
        return;
    }
    fresh->previous = existing->previous;
    fresh->next = existing->next;
    if (fresh->previous)
        fresh->previous->next = fresh;
    else
        buckets_[index] = fresh;
    if (fresh->next) fresh->next->previous = fresh;
    hostRelease(existing);
}

void Hashtable::remove(unsigned int index, HashBucket* entry) {
    if (entry->previous)
        entry->previous->next = entry->next;
    else
        buckets_[index] = entry->next;
    if (entry->next) entry->next->previous = entry->previous;
    hostRelease(entry);
    --count_;
}

[[gnu::always_inline]] inline void* Hashtable::putKey(const Key& key, const void* value) {
    unsigned int index = indexOf(key);
    if (HashBucket* existing = find(index, key)) {
        // Replacing needs no memory, so teardown code may replace (and
        // remove) entries when none is left. The entry takes the new key
        // pointer: the caller's old key string may go away now.
        void* previous = const_cast<void*>(existing->value);
        existing->key = key.first;
        existing->secondKey = key.second;
        existing->value = value;
        return previous;
    }
    auto* fresh = static_cast<HashBucket*>(allocateOrThrow(sizeof(HashBucket)));
    *fresh = HashBucket{key.first, key.second, key.kind, value, nullptr, nullptr};
    put(index, nullptr, fresh);
    return nullptr;
}

[[gnu::always_inline]] inline void* Hashtable::getKey(const Key& key) const {
    HashBucket* b = find(indexOf(key), key);
    return b ? const_cast<void*>(b->value) : nullptr;
}

[[gnu::always_inline]] inline void* Hashtable::removeKey(const Key& key) {
    unsigned int index = indexOf(key);
    HashBucket* b = find(index, key);
    if (!b) return nullptr;
    void* value = const_cast<void*>(b->value);
    remove(index, b);
    return value;
}

// The six key kinds, each mapped onto one Key.
void* Hashtable::put(const char* key, const void* value) {
    return putKey({HashBucket::StringKey, key, nullptr, false}, value);
}
void* Hashtable::put_i(const char* key, const void* value) {
    return putKey({HashBucket::StringKey, key, nullptr, true}, value);
}
void* Hashtable::put(const void* key, const void* value) {
    return putKey({HashBucket::ObjectKey, key, nullptr, false}, value);
}
void* Hashtable::put(int key, const void* value) {
    return putKey({HashBucket::IntKey, intWord(key), nullptr, false}, value);
}
void* Hashtable::put(const void* first, const void* second, const void* value) {
    return putKey({HashBucket::PairKey, first, second, false}, value);
}
void* Hashtable::put(const Hashable* key, const void* value) {
    return putKey({HashBucket::HashableKey, key, nullptr, false}, value);
}

void* Hashtable::get(const char* key) const { return getKey({HashBucket::StringKey, key, nullptr, false}); }
void* Hashtable::get_i(const char* key) const { return getKey({HashBucket::StringKey, key, nullptr, true}); }
void* Hashtable::get(const void* key) const { return getKey({HashBucket::ObjectKey, key, nullptr, false}); }
void* Hashtable::get(int key) const { return getKey({HashBucket::IntKey, intWord(key), nullptr, false}); }
void* Hashtable::get(const void* first, const void* second) const {
    return getKey({HashBucket::PairKey, first, second, false});
}
void* Hashtable::get(const Hashable* key) const {
    return getKey({HashBucket::HashableKey, key, nullptr, false});
}

void* Hashtable::remove(const char* key) { return removeKey({HashBucket::StringKey, key, nullptr, false}); }
void* Hashtable::remove_i(const char* key) { return removeKey({HashBucket::StringKey, key, nullptr, true}); }
void* Hashtable::remove(const void* key) { return removeKey({HashBucket::ObjectKey, key, nullptr, false}); }
void* Hashtable::remove(int key) { return removeKey({HashBucket::IntKey, intWord(key), nullptr, false}); }
void* Hashtable::remove(const void* first, const void* second) {
    return removeKey({HashBucket::PairKey, first, second, false});
}
void* Hashtable::remove(const Hashable* key) {
    return removeKey({HashBucket::HashableKey, key, nullptr, false});
}

Enumeration* Hashtable::elements() { return new HashtableEnum(this); }

HashtableEnum::HashtableEnum(Hashtable* table) : table_(table) { advanceToChain(0); }

void HashtableEnum::advanceToChain(int from) {
    current_ = nullptr;
    for (bucket_ = from; bucket_ < table_->bucketCount_; ++bucket_) {
        if (table_->buckets_[bucket_]) {
            current_ = table_->buckets_[bucket_];
            return;
        }
    }
}

void* HashtableEnum::nextElement() {
    if (!current_) return nullptr;
    void* value = const_cast<void*>(current_->value);
    if (current_->next)
        current_ = current_->next;
    else
        advanceToChain(bucket_ + 1);
    return value;
}

}  // namespace kad

extern "C" {

// A null table is a caller's mistake: warned about and answered with null.

KAD_C_API Hashtable* hashtableCreate(void) { return new kad::Hashtable(50); }
KAD_C_API void* hashtablePutObject(Hashtable* table, const void* key, const void* value) {
    if (!kad::kadCheck(table != nullptr, "hashtablePutObject", "table != NULL")) return nullptr;
    return table->put(key, value);
}
KAD_C_API void* hashtableGetObject(Hashtable* table, const void* key) {
    if (!kad::kadCheck(table != nullptr, "hashtableGetObject", "table != NULL")) return nullptr;
    return table->get(key);
}
KAD_C_API void* hashtableRemoveObject(Hashtable* table, const void* key) {
    if (!kad::kadCheck(table != nullptr, "hashtableRemoveObject", "table != NULL")) return nullptr;
    return table->remove(key);
}

}  // extern "C"
