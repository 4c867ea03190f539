// Hashtable.hpp - a chained hash table with a fixed number of buckets.
//
// Keys may be strings (case-sensitive or, with the _i forms, not), object
// pointers, integers, pointer pairs or Hashable objects; an entry matches only
// operations of its own key kind. Keys and values are stored as given and
// never owned: a string key must outlive its entry. The table never grows, so
// the order of elements() (buckets in index order, newest first within one)
// is fixed by the keys and the bucket count alone.
//
// A table that holds many entries also keeps an index beside its chains: an
// open-addressing table over the full key, one for exact keys and one for
// case-folded strings, each built the first time an operation of its kind
// meets a large table. Lookups go through the index and give the answer the
// chain search would give; chains stay the truth for order and buckets. The
// index is a cache: when there is no memory for it, it is dropped and the
// chains are searched.
#pragma once

#include <cstddef>

#include "kad/Export.hpp"
#include "kad/foundation/Enumeration.hpp"

namespace kad {

/// A key object that hashes and compares itself.
class KAD_API Hashable {
public:
    virtual unsigned int hashCode() const = 0;
    virtual bool equals(const Hashable* other) const = 0;
    virtual ~Hashable();
};

/// One entry of a chain.
struct KAD_API HashBucket {
    enum KeyKind : int { StringKey = 0, ObjectKey = 1, IntKey = 2, PairKey = 3, HashableKey = 4 };

    const void* key;        // string, object, first of a pair, Hashable*, or int in the low half
    const void* secondKey;  // second pointer of a pair key
    int keyKind;
    const void* value;
    HashBucket* next;
    HashBucket* previous;
};

class KAD_API Hashtable {
public:
    explicit Hashtable(int bucketCount);
    ~Hashtable();
    Hashtable(const Hashtable&) = delete;
    Hashtable& operator=(const Hashtable&) = delete;

    /// Tables and their entries come from the host allocator; a refusal
    /// throws OutOfMemoryException* and leaves the table as it was.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    // Each put returns the key's previous value (null when it is new); get and
    // remove return the value, or null when the key is absent; containsKey is
    // true when get gives a non-null value. Only a put of a new key allocates:
    // replacing a value and removing never need memory.
    void* put(const char* key, const void* value);
    void* put_i(const char* key, const void* value);
    void* put(const void* key, const void* value);
    void* put(int key, const void* value);
    void* put(const void* first, const void* second, const void* value);
    void* put(const Hashable* key, const void* value);

    void* get(const char* key) const;
    void* get_i(const char* key) const;
    void* get(const void* key) const;
    void* get(int key) const;
    void* get(const void* first, const void* second) const;
    void* get(const Hashable* key) const;

    void* remove(const char* key);
    void* remove_i(const char* key);
    void* remove(const void* key);
    void* remove(int key);
    void* remove(const void* first, const void* second);
    void* remove(const Hashable* key);

    bool containsKey(const char* key) const { return get(key) != nullptr; }
    bool containsKey_i(const char* key) const { return get_i(key) != nullptr; }
    bool containsKey(const void* key) const { return get(key) != nullptr; }
    bool containsKey(int key) const { return get(key) != nullptr; }
    bool containsKey(const void* first, const void* second) const {
        return get(first, second) != nullptr;
    }
    bool containsKey(const Hashable* key) const { return get(key) != nullptr; }

    /// A new enumeration over the values; the caller deletes it.
    Enumeration* elements();

    int getBucketCount() const { return bucketCount_; }
    int getCount() const { return count_; }

    /// The bucket a key goes to; exposed so that callers and tests can reason
    /// about enumeration order.
    static unsigned int stringIndex(const char* key, int bucketCount, bool ignoreCase);
    static unsigned int objectIndex(const void* key, int bucketCount);
    static unsigned int intIndex(int key, int bucketCount);
    static unsigned int pairIndex(const void* first, const void* second, int bucketCount);

    /// Low-level chain edits, on entries from the host allocator: `fresh`
    /// replaces `existing` in the chain at `index`, or becomes the chain's new
    /// head when `existing` is null.
    void put(unsigned int index, HashBucket* existing, HashBucket* fresh);
    /// Unlinks and releases `entry` from the chain at `index`.
    void remove(unsigned int index, HashBucket* entry);

private:
    friend class HashtableEnum;
    struct Key;
    HashBucket* find(unsigned int index, const Key& key) const;
    void* putKey(const Key& key, const void* value);
    void* getKey(const Key& key) const;
    void* removeKey(const Key& key);
    unsigned int indexOf(const Key& key) const;

    class Index;
    // Tables below this many entries search their chains only.
    static constexpr int kIndexMinEntries = 16;
    bool findIndexed(unsigned int index, const Key& key, HashBucket*& found) const;
    Index*& indexFor(const Key& key) const;
    void buildIndex(bool folded) const;
    void indexEntry(unsigned int index, HashBucket* entry);
    void unindexEntry(HashBucket* entry);
    void dropIndexes() const;

    int bucketCount_;
    HashBucket** buckets_;
    int count_ = 0;
    mutable Index* exactIndex_ = nullptr;   // strings as given, pointers, integers, pairs
    mutable Index* foldedIndex_ = nullptr;  // strings folded to lower case
};

/// Enumerates a table's values: buckets in index order, each chain from its head.
class KAD_API HashtableEnum final : public Enumeration {
public:
    explicit HashtableEnum(Hashtable* table);
    bool hasMoreElements() override { return current_ != nullptr; }
    void* nextElement() override;

private:
    void advanceToChain(int from);

    Hashtable* table_;
    int bucket_ = 0;
    HashBucket* current_ = nullptr;
};

}  // namespace kad
