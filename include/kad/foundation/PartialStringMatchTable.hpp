// PartialStringMatchTable.hpp - names looked up by any unique prefix, ignoring case.
//
// Names are spread over 256 buckets by their lower-cased first byte. Each
// stored name remembers how many leading characters select it; the count is
// raised for every name that a later insertion comes to share a prefix with,
// and is never lowered by a removal. Names are the caller's pointers and
// must outlive their entries.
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
        const char* name;
        void* object;
        std::size_t uniqueLength;  // at least 1: the prefix length that selects this name
        std::size_t nameLength;    // strlen of the name (null counts as ""), kept for lookups
    };

    /// The entries of one bucket, in insertion order.
    class KAD_API Node final : public HostAllocated {
    public:
        Node();
        virtual ~Node();
        /// The entry `text` identifies, else the last entry it is a prefix of, else null.
        virtual Entry* find(const char* text);
        /// The unique length of a new name; raises those of the entries it meets.
        virtual std::size_t computeUniqueLength(const char* name);
        virtual void* get(const char* text);
        virtual void put(const char* name, void* object);
        virtual void remove(const char* name);
        virtual bool containsKey(const char* name);
        /// A new Vector of the bucket's objects in order.
        virtual Vector* elements();

        int size() const;
        Entry* entryAt(int index) const;

    private:
        Entry* find(const char* text, std::size_t length) const;
        void removeEntry(Entry* entry);
        Vector* entries_;  // of Entry*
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
