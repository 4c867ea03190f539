// Hashtable.cpp - chained hashing with a fixed bucket count.
#include "kad/foundation/Hashtable.hpp"

#include <ctype.h>
#include <strings.h>

#include "foundation/Precondition.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/kad.h"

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
    return reinterpret_cast<const void*>(
        static_cast<std::uintptr_t>(static_cast<unsigned int>(key)));
}

inline unsigned int shiftedAddressIndex(std::int64_t value, int bucketCount) {
    std::uint64_t shifted = static_cast<std::uint64_t>(value >> 3);
    return static_cast<unsigned int>(shifted % static_cast<std::uint64_t>(bucketCount));
}

}  // namespace

unsigned int Hashtable::stringIndex(const char* key, int bucketCount, bool ignoreCase) {
    if (!key || !*key) return 0;
    // The index sums byte i times 32^i over the first twelve bytes, modulo
    // 2^32. From the eighth byte on the weight is a multiple of 2^32, so
    // only the first seven bytes can change the sum.
    const std::size_t n = strnlen(key, 7);
    std::uint32_t h = 0;
    // Each byte counts as a signed 8-bit value widened with its sign.
    auto weigh = [&](auto byteOf) {
        for (std::size_t i = n; i-- > 0;) h = h * 32u + static_cast<std::uint32_t>(byteOf(i));
    };
    if (ignoreCase) {
        weigh([key](std::size_t i) {
            const auto u = static_cast<unsigned char>(key[i]);
            // NOLINTNEXTLINE(bugprone-signed-char-misuse): the sign is the point
            return std::isupper(u) ? static_cast<int>(static_cast<signed char>(std::tolower(u)))
                                   : static_cast<int>(static_cast<signed char>(key[i]));
        });
    } else {
        weigh([key](std::size_t i) { return static_cast<int>(static_cast<signed char>(key[i])); });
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
    std::int64_t diff =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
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
    dropIndexes();
}

namespace {

[[gnu::always_inline]] inline bool keyMatches(const HashBucket* b, int kind, const void* first,
                                              const void* second, bool ignoreCase) {
    if (b->keyKind != kind) return false;
    switch (kind) {
        case HashBucket::StringKey:
            return (ignoreCase ? strcasecmp(orEmpty(b->key), orEmpty(first))
                               : std::strcmp(orEmpty(b->key), orEmpty(first))) == 0;
        case HashBucket::PairKey:
            return b->key == first && b->secondKey == second;
        case HashBucket::HashableKey:
            return static_cast<const Hashable*>(b->key)->equals(
                static_cast<const Hashable*>(first));
        default:
            return b->key == first;
    }
}

}  // namespace

// ---- The index beside the chains ----------------------------------------
//
// Open addressing with linear probing over slots that remember the full hash,
// the chain and key kind of their entry and its key pointer. A lookup counts
// the entries of its chain that match its key: one is the answer, none means
// absent, and more than one (only possible for case-insensitive lookups among
// keys stored with case) sends the lookup back to the chain, which decides by
// position. With the key in the slot, a key's text and its entry are fetched
// side by side rather than one after the other.

class Hashtable::Index {
public:
    // Chains beyond this many are left to the chain search: the slot keeps
    // the chain and the key kind in one word.
    static constexpr unsigned kChainBits = 28;

    struct Slot {
        std::uint32_t hash;
        std::uint32_t chainAndKind;  // chain, then the key kind above kChainBits
        HashBucket* entry;           // null: free
        const void* key;             // the entry's key pointer
    };

    static std::uint32_t chainAndKind(std::uint32_t chain, int kind) {
        return chain | static_cast<std::uint32_t>(kind) << kChainBits;
    }

    static Index* create(std::size_t capacity) noexcept {
        auto* index = static_cast<Index*>(allocateOrNull(sizeof(Index)));
        if (!index) return nullptr;
        index->slots_ = static_cast<Slot*>(allocateOrNull(capacity * sizeof(Slot)));
        if (!index->slots_) {
            releaseAllocated(index);
            return nullptr;
        }
        std::memset(static_cast<void*>(index->slots_), 0, capacity * sizeof(Slot));
        index->mask_ = capacity - 1;
        index->used_ = 0;
        return index;
    }

    static void destroy(Index* index) noexcept {
        if (!index) return;
        releaseAllocated(index->slots_);
        releaseAllocated(index);
    }

    /// Capacity for `entries` at a load of at most one half.
    static std::size_t capacityFor(std::size_t entries) {
        std::size_t capacity = 64;
        while (capacity < entries * 2) capacity *= 2;
        return capacity;
    }

    /// False when growing found no memory; the index is then unusable.
    bool insert(std::uint32_t hash, std::uint32_t chain, HashBucket* entry) noexcept {
        if ((used_ + 1) * 2 > mask_ + 1 && !grow()) return false;
        place({hash, chainAndKind(chain, entry->keyKind), entry, entry->key});
        ++used_;
        return true;
    }

    void erase(std::uint32_t hash, const HashBucket* entry) noexcept {
        std::size_t i = hash & mask_;
        while (slots_[i].entry && slots_[i].entry != entry) i = (i + 1) & mask_;
        if (!slots_[i].entry) {
            // Not where its hash says (the lower-case mapping changed since
            // it was indexed): find it anyway, the slot must not outlive it.
            for (i = 0; i <= mask_ && slots_[i].entry != entry; ++i) {}
            if (i > mask_) return;
        }
        // Backward-shift deletion: pull later members of the cluster into the
        // hole when the hole lies between their home and their slot.
        for (std::size_t j = (i + 1) & mask_; slots_[j].entry; j = (j + 1) & mask_) {
            std::size_t home = slots_[j].hash & mask_;
            bool homeAfterHole = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (homeAfterHole) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i].entry = nullptr;
        --used_;
    }

    /// Counts the slots of `chain` and `kind` for which `matches` holds;
    /// `found` is the entry of the last of them.
    template <class Matches>
    int count(std::uint32_t hash, std::uint32_t chain, int kind, Matches matches,
              HashBucket*& found) const {
        const std::uint32_t wanted = chainAndKind(chain, kind);
        int n = 0;
        for (std::size_t i = hash & mask_; slots_[i].entry; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.hash == hash && s.chainAndKind == wanted && matches(s)) {
                found = s.entry;
                ++n;
            }
        }
        return n;
    }

private:
    void place(const Slot& slot) noexcept {
        std::size_t i = slot.hash & mask_;
        while (slots_[i].entry) i = (i + 1) & mask_;
        slots_[i] = slot;
    }

    bool grow() noexcept {
        std::size_t capacity = (mask_ + 1) * 2;
        auto* slots = static_cast<Slot*>(allocateOrNull(capacity * sizeof(Slot)));
        if (!slots) return false;
        std::memset(static_cast<void*>(slots), 0, capacity * sizeof(Slot));
        Slot* old = slots_;
        std::size_t oldCapacity = mask_ + 1;
        slots_ = slots;
        mask_ = capacity - 1;
        for (std::size_t i = 0; i < oldCapacity; ++i)
            if (old[i].entry) place(old[i]);
        releaseAllocated(old);
        return true;
    }

    Slot* slots_;
    std::size_t mask_;  // capacity - 1; the capacity is a power of two
    std::size_t used_;
};

namespace {

inline std::uint32_t mixWord(std::uint64_t x) {
    x ^= x >> 29;
    x *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(x >> 32);
}

// A hash of the whole string (unlike the bucket index, which stops after
// twelve bytes): word by word for exact keys, FNV-1a folded with the
// lower-case mapping strcasecmp uses for case-insensitive ones.
inline std::uint32_t fullStringHash(const char* s, bool folded) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    if (!folded) {
        // Eight bytes at a time; a tail of fewer is read as the last eight
        // bytes of the key, overlapping the words before it.
        const std::size_t n = std::strlen(s);
        if (n < 8) {
            for (; *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 0x100000001b3ull;
            return static_cast<std::uint32_t>(h ^ (h >> 32));
        }
        h ^= n;
        auto take = [&h](const char* at) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            h = (h ^ word) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 32;
        };
        const char* last = s + n - 8;
        for (; s < last; s += 8) take(s);
        take(last);
        return mixWord(h);
    } else {
#ifdef __GLIBC__
        const std::int32_t* lower = *__ctype_tolower_loc();  // the table tolower reads
        for (; *s; ++s)
            h = (h ^ static_cast<unsigned char>(lower[static_cast<unsigned char>(*s)])) *
                0x100000001b3ull;
#else
        for (; *s; ++s)
            h = (h ^ static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(*s)))) *
                0x100000001b3ull;
#endif
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

inline std::uint32_t keyHash(int kind, const void* first, const void* second, bool folded) {
    switch (kind) {
        case HashBucket::StringKey:
            return fullStringHash(orEmpty(first), folded);
        case HashBucket::PairKey:
            return mixWord(reinterpret_cast<std::uintptr_t>(first) ^
                           mixWord(reinterpret_cast<std::uintptr_t>(second)));
        default:
            return mixWord(reinterpret_cast<std::uintptr_t>(first) + static_cast<unsigned>(kind));
    }
}

// Hashable keys compare through equals, which need not agree with any hash
// of ours: they stay in the chains only. The folded index holds strings only.
inline bool indexable(int kind, bool folded) {
    return folded ? kind == HashBucket::StringKey : kind != HashBucket::HashableKey;
}

}  // namespace

Hashtable::Index*& Hashtable::indexFor(const Key& key) const {
    return key.kind == HashBucket::StringKey && key.ignoreCase ? foldedIndex_ : exactIndex_;
}

void Hashtable::buildIndex(bool folded) const {
    Index* index = Index::create(Index::capacityFor(static_cast<std::size_t>(count_)));
    if (!index) return;
    for (int chain = 0; chain < bucketCount_; ++chain) {
        for (HashBucket* b = buckets_[chain]; b; b = b->next) {
            if (!indexable(b->keyKind, folded)) continue;
            if (!index->insert(keyHash(b->keyKind, b->key, b->secondKey, folded),
                               static_cast<std::uint32_t>(chain), b)) {
                Index::destroy(index);
                return;
            }
        }
    }
    (folded ? foldedIndex_ : exactIndex_) = index;
}

bool Hashtable::findIndexed(unsigned int index, const Key& key, HashBucket*& found) const {
    const bool folded = key.kind == HashBucket::StringKey && key.ignoreCase;
    if (!indexable(key.kind, folded) ||
        static_cast<unsigned>(bucketCount_) > 1u << Index::kChainBits)
        return false;
    Index*& table = indexFor(key);
    if (!table) {
        if (count_ <= 2 * bucketCount_) return false;  // the chains are short enough
        buildIndex(folded);
        if (!table) return false;
    }
    found = nullptr;
    // The slot has told the key kind: only a pair reads its entry to match.
    int n = table->count(
        keyHash(key.kind, key.first, key.second, folded), index, key.kind,
        [&key](const Index::Slot& s) {
            switch (key.kind) {
                case HashBucket::StringKey:
                    return (key.ignoreCase ? strcasecmp(orEmpty(s.key), orEmpty(key.first))
                                           : std::strcmp(orEmpty(s.key), orEmpty(key.first))) == 0;
                case HashBucket::PairKey:
                    return s.key == key.first && s.entry->secondKey == key.second;
                default:
                    return s.key == key.first;
            }
        },
        found);
    return n <= 1;
}

void Hashtable::indexEntry(unsigned int index, HashBucket* entry) {
    for (bool folded : {false, true}) {
        Index*& table = folded ? foldedIndex_ : exactIndex_;
        if (!table || !indexable(entry->keyKind, folded)) continue;
        if (!table->insert(keyHash(entry->keyKind, entry->key, entry->secondKey, folded), index,
                           entry)) {
            Index::destroy(table);
            table = nullptr;
        }
    }
}

void Hashtable::unindexEntry(HashBucket* entry) {
    for (bool folded : {false, true}) {
        Index* table = folded ? foldedIndex_ : exactIndex_;
        if (table && indexable(entry->keyKind, folded))
            table->erase(keyHash(entry->keyKind, entry->key, entry->secondKey, folded), entry);
    }
}

void Hashtable::dropIndexes() const {
    Index::destroy(exactIndex_);
    Index::destroy(foldedIndex_);
    exactIndex_ = foldedIndex_ = nullptr;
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

[[gnu::always_inline]] inline HashBucket* Hashtable::find(unsigned int index,
                                                          const Key& key) const {
    // Small tables, the common case, pay one comparison for the index.
    if (count_ >= kIndexMinEntries) [[unlikely]] {
        HashBucket* found;
        if (findIndexed(index, key, found)) return found;
    }
    for (HashBucket* b = buckets_[index]; b; b = b->next)
        if (keyMatches(b, key.kind, key.first, key.second, key.ignoreCase)) return b;
    return nullptr;
}

void Hashtable::put(unsigned int index, HashBucket* existing, HashBucket* fresh) {
    if (!existing) {
        fresh->previous = nullptr;
        fresh->next = buckets_[index];
        if (fresh->next) fresh->next->previous = fresh;
        buckets_[index] = fresh;
        ++count_;
        indexEntry(index, fresh);
        return;
    }
    fresh->previous = existing->previous;
    fresh->next = existing->next;
    if (fresh->previous)
        fresh->previous->next = fresh;
    else
        buckets_[index] = fresh;
    if (fresh->next) fresh->next->previous = fresh;
    unindexEntry(existing);
    indexEntry(index, fresh);
    hostRelease(existing);
}

void Hashtable::remove(unsigned int index, HashBucket* entry) {
    if (entry->previous)
        entry->previous->next = entry->next;
    else
        buckets_[index] = entry->next;
    if (entry->next) entry->next->previous = entry->previous;
    unindexEntry(entry);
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
        // A new key pointer may spell the key in other letters: the index
        // files the entry again (in the slot it leaves, so without memory).
        const bool rekey = existing->key != key.first && (exactIndex_ || foldedIndex_);
        if (rekey) unindexEntry(existing);
        existing->key = key.first;
        existing->secondKey = key.second;
        existing->value = value;
        if (rekey) indexEntry(index, existing);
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

void* Hashtable::get(const char* key) const {
    return getKey({HashBucket::StringKey, key, nullptr, false});
}
void* Hashtable::get_i(const char* key) const {
    return getKey({HashBucket::StringKey, key, nullptr, true});
}
void* Hashtable::get(const void* key) const {
    return getKey({HashBucket::ObjectKey, key, nullptr, false});
}
void* Hashtable::get(int key) const {
    return getKey({HashBucket::IntKey, intWord(key), nullptr, false});
}
void* Hashtable::get(const void* first, const void* second) const {
    return getKey({HashBucket::PairKey, first, second, false});
}
void* Hashtable::get(const Hashable* key) const {
    return getKey({HashBucket::HashableKey, key, nullptr, false});
}

void* Hashtable::remove(const char* key) {
    return removeKey({HashBucket::StringKey, key, nullptr, false});
}
void* Hashtable::remove_i(const char* key) {
    return removeKey({HashBucket::StringKey, key, nullptr, true});
}
void* Hashtable::remove(const void* key) {
    return removeKey({HashBucket::ObjectKey, key, nullptr, false});
}
void* Hashtable::remove(int key) {
    return removeKey({HashBucket::IntKey, intWord(key), nullptr, false});
}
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
