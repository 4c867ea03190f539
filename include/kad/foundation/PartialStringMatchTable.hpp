// PartialStringMatchTable.hpp - names looked up by any unique prefix, ignoring case.
//
// Names are spread over 256 buckets by their lower-cased first byte. Each
// stored name remembers how many leading characters select it; the count is
// raised for every name that a later insertion comes to share a prefix with,
// and is never lowered by a removal. Names are the caller's pointers and
// must outlive their entries.
//
// Besides its entries in insertion order, a bucket of more than a few names
// keeps them sorted by their lower-cased names and hashed by the same, both
// in flat arrays: a lookup or an insertion costs a hash probe and a binary
// search over a few cache lines, not a pass over the bucket.
#pragma once

#include <cstddef>

#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/foundation/StringDictionary.hpp"

namespace kad {

class Vector;

class KAD_API PartialStringMatchTable final : public StringDictionary {
public:
    /// One stored name.
    struct Entry : HostAllocated {
        Entry(const char* n, void* o, std::size_t u);
        /// With the name's length known (strlen of `n`, null counting as "").
        Entry(const char* n, void* o, std::size_t u, std::size_t length);
        const char* name;
        void* object;
        std::size_t uniqueLength;   // at least 1: the prefix length that selects this name
        std::size_t nameLength;     // strlen of the name (null counts as ""), kept for lookups
        Entry* previous = nullptr;  // insertion order within the bucket
        Entry* next = nullptr;
    };

    /// The entries of one bucket, in insertion order.
    class KAD_API Node final : public HostAllocated {
    public:
        Node();
        virtual ~Node();
        /// The entry `text` identifies, else an entry it is a prefix of (one
        /// it does not identify: the lookup is ambiguous), else null.
        virtual Entry* find(const char* text);
        /// The unique length of a new name; raises those of the entries it meets.
        virtual std::size_t computeUniqueLength(const char* name);
        virtual void* get(const char* text);
        virtual void put(const char* name, void* object);
        virtual void remove(const char* name);
        virtual bool containsKey(const char* name);
        /// A new Vector of the bucket's objects in order.
        virtual Vector* elements();

        int size() const { return size_; }
        /// The entry whose name equals `name` ignoring case, or null.
        Entry* exact(const char* name, std::size_t length) const;

    private:
        struct Index;
        // Buckets of this many names and more keep the index; smaller ones
        // are searched in one pass.
        static constexpr int kIndexFrom = 8;
        void buildIndex();
        Entry* find(const char* text, std::size_t length) const;
        Entry* findIndexed(const char* text, std::size_t length) const;
        /// get() on the index: a prefix is answered from the index's own
        /// memory, without reading the entry.
        void* getIndexed(const char* text, std::size_t length) const;
        void removeEntry(Entry* entry);
        void append(Entry* entry);
        void unlink(Entry* entry);

        Entry* first_ = nullptr;  // oldest
        Entry* last_ = nullptr;   // newest
        int size_ = 0;
        Index* index_ = nullptr;  // the same entries by lower-cased name, owned; null while small
    };

    PartialStringMatchTable();
    ~PartialStringMatchTable() override;
    PartialStringMatchTable(const PartialStringMatchTable&) = delete;
    PartialStringMatchTable& operator=(const PartialStringMatchTable&) = delete;

    /// The object that `text` or its unique prefix identifies, or null. Throws
    /// AmbiguousNameException* when names begin with `text` but none is identified.
    void* get(const char* text) override;
    /// Stores the name, replacing one equal to it ignoring case. Returns null.
    void* put(const char* name, void* object) override;
    /// Removes the name equal to `name` ignoring case. Returns null.
    void* remove(const char* name) override;
    /// True only for a stored name equal to `name` ignoring case.
    bool containsKey(const char* name) override;
    Enumeration* elements() override;

    /// The unique length stored for `name` (equal ignoring case), or 0.
    std::size_t uniqueLengthOf(const char* name);

    static constexpr int kBucketCount = 256;

private:
    friend class PartialStringMatchEnum;
    static int bucketOf(const char* text);
    Node** buckets_;
};

/// Enumerates the objects bucket by bucket, in insertion order within one.
class KAD_API PartialStringMatchEnum final : public Enumeration {
public:
    explicit PartialStringMatchEnum(PartialStringMatchTable::Node** buckets);
    ~PartialStringMatchEnum() override;
    bool hasMoreElements() override { return next_ != nullptr; }
    void* nextElement() override;

private:
    void advance();

    PartialStringMatchTable::Node** buckets_;
    Vector* objects_ = nullptr;  // objects of the current bucket, owned
    int index_ = 0;              // the next of objects_ to hand out
    void* next_ = nullptr;       // prefetched; null when exhausted
    int bucket_ = -1;
};

}  // namespace kad
