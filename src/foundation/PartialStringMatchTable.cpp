// PartialStringMatchTable.cpp - unique-prefix name lookup over 256 buckets.
#include "kad/foundation/PartialStringMatchTable.hpp"

#include <ctype.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <unordered_set>

#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/Vector.hpp"

namespace kad {

namespace {

const char* orEmpty(const char* s) { return s ? s : ""; }

// The lower-case mapping strncasecmp uses: the current locale's. With glibc
// its table is read once per comparison instead of calling tolower per byte.
struct LowerCase {
#ifdef __GLIBC__
    const std::int32_t* table = *__ctype_tolower_loc();
    unsigned char operator()(char c) const {
        return static_cast<unsigned char>(table[static_cast<unsigned char>(c)]);
    }
#else
    unsigned char operator()(char c) const {
        return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
    }
#endif
};

inline unsigned char folded(char c) { return LowerCase()(c); }

// A name or a prefix of one: `length` characters from `text`.
struct NameView {
    const char* text;
    std::size_t length;
};

using Entry = PartialStringMatchTable::Entry;

NameView viewOf(const Entry* e) { return {orEmpty(e->name), e->nameLength}; }

/// The number of leading characters `a` and `b` share, ignoring case.
std::size_t commonLength(NameView a, NameView b) {
    std::size_t n = a.length < b.length ? a.length : b.length;
    std::size_t i = 0;
    while (i < n && a.text[i] == b.text[i]) ++i;  // the common case: same letters, same case
    if (i == n) return i;
    const LowerCase lower;
    while (i < n && lower(a.text[i]) == lower(b.text[i])) ++i;
    return i;
}

/// Lexicographic order of the lower-cased names, a prefix first. Names that
/// begin with the same text are neighbours in it.
bool foldedLess(NameView a, NameView b) {
    std::size_t i = commonLength(a, b);
    if (i < a.length && i < b.length) return folded(a.text[i]) < folded(b.text[i]);
    return a.length < b.length;
}

bool foldedEqual(NameView a, NameView b) {
    return a.length == b.length && commonLength(a, b) == a.length;
}

bool beginsWith(const Entry* e, NameView prefix) {
    return e->nameLength >= prefix.length && commonLength(viewOf(e), prefix) == prefix.length;
}

// A place in the sorted order: the first eight lower-cased bytes packed so
// that comparing the numbers compares the bytes, and the whole name. Most
// comparisons end at the numbers without reading a name.
struct SortKey {
    std::uint64_t head;
    NameView view;
};

std::uint64_t headOf(NameView v) {
    const LowerCase lower;
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) head = head << 8 | (i < v.length ? lower(v.text[i]) : 0u);
    return head;
}

SortKey sortKeyOf(NameView v) { return {headOf(v), v}; }

struct SortedEntry {
    std::uint64_t head;
    Entry* entry;
};

struct FoldedLess {
    using is_transparent = void;
    // Equal heads: both names are equal up to eight bytes, and the shorter
    // one is longer than seven (a padding zero differs from every letter).
    static bool less(std::uint64_t ha, NameView a, std::uint64_t hb, NameView b) {
        if (ha != hb) return ha < hb;
        if (a.length <= 8 || b.length <= 8) return a.length < b.length;
        return foldedLess({a.text + 8, a.length - 8}, {b.text + 8, b.length - 8});
    }
    bool operator()(const SortedEntry& a, const SortedEntry& b) const {
        return less(a.head, viewOf(a.entry), b.head, viewOf(b.entry));
    }
    bool operator()(const SortedEntry& a, const SortKey& b) const {
        return less(a.head, viewOf(a.entry), b.head, b.view);
    }
    bool operator()(const SortKey& a, const SortedEntry& b) const {
        return less(a.head, a.view, b.head, viewOf(b.entry));
    }
};

struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(NameView v) const {
        const LowerCase lower;
        std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
        for (std::size_t i = 0; i < v.length; ++i) h = (h ^ lower(v.text[i])) * 0x100000001b3ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    std::size_t operator()(const Entry* e) const { return (*this)(viewOf(e)); }
};

struct FoldedEqual {
    using is_transparent = void;
    bool operator()(const Entry* a, const Entry* b) const {
        return foldedEqual(viewOf(a), viewOf(b));
    }
    bool operator()(const Entry* a, NameView b) const { return foldedEqual(viewOf(a), b); }
    bool operator()(NameView a, const Entry* b) const { return foldedEqual(a, viewOf(b)); }
};

// Standard containers on the host allocator, so that running out of memory
// is an OutOfMemoryException* here as everywhere.
template <class T>
struct HostStdAllocator {
    using value_type = T;
    HostStdAllocator() = default;
    template <class U>
    HostStdAllocator(const HostStdAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateOrThrow(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { releaseAllocated(p); }
    template <class U>
    bool operator==(const HostStdAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace

// ---- Node ---------------------------------------------------------------
//
// How the sorted order answers what a pass over the bucket would. Write |T|
// for the length of a text T and "the names under T" for the stored names
// that begin with T. Unique lengths only grow, never beyond the name's own
// length, and an insertion under T raises the oldest name under T (and sets
// the new one) beyond |T| unless that name is T itself. So a name other than
// T whose unique length is at most |T| is the only name under T. Hence:
//   - a lookup of T finds T itself when it is stored, else the names under T
//     select one only when there is exactly one and its unique length allows;
//     any of them stands for the ambiguity otherwise;
//   - an insertion of N raises only names whose raise is not already implied
//     by an earlier insertion: its two neighbours in the sorted order. They
//     share the longest prefixes with N, which give N's own unique length; a
//     stored prefix of N that is not the lower neighbour is a prefix of that
//     neighbour too, so its length already selects it.

struct PartialStringMatchTable::Node::Index : HostAllocated {
    std::set<SortedEntry, FoldedLess, HostStdAllocator<SortedEntry>> sorted;
    std::unordered_set<Entry*, FoldedHash, FoldedEqual, HostStdAllocator<Entry*>> byName;
};

PartialStringMatchTable::Node::Node() = default;

PartialStringMatchTable::Node::~Node() {
    for (Entry* e = first_; e;) {
        Entry* next = e->next;
        delete e;
        e = next;
    }
    delete index_;
}

PartialStringMatchTable::Entry::Entry(const char* n, void* o, std::size_t u)
    : name(n),
      object(o),
      uniqueLength(u),
      nameLength(std::strlen(orEmpty(n))) {}

void PartialStringMatchTable::Node::append(Entry* entry) {
    entry->previous = last_;
    entry->next = nullptr;
    (last_ ? last_->next : first_) = entry;
    last_ = entry;
    ++size_;
}

void PartialStringMatchTable::Node::unlink(Entry* entry) {
    (entry->previous ? entry->previous->next : first_) = entry->next;
    (entry->next ? entry->next->previous : last_) = entry->previous;
    entry->previous = entry->next = nullptr;
    --size_;
}

void PartialStringMatchTable::Node::buildIndex() {
    std::unique_ptr<Index> index(new Index);
    for (Entry* e = first_; e; e = e->next) {
        index->sorted.insert({headOf(viewOf(e)), e});
        index->byName.insert(e);
    }
    index_ = index.release();
}

PartialStringMatchTable::Entry* PartialStringMatchTable::Node::exact(const char* name,
                                                                     std::size_t length) const {
    const char* n = orEmpty(name);
    if (!index_) {
        for (Entry* e = first_; e; e = e->next)
            if (e->nameLength == length && commonLength(viewOf(e), {n, length}) == length) return e;
        return nullptr;
    }
    auto it = index_->byName.find(NameView{n, length});
    return it == index_->byName.end() ? nullptr : *it;
}

PartialStringMatchTable::Entry* PartialStringMatchTable::Node::find(const char* text) {
    const char* t = orEmpty(text);
    return find(t, std::strlen(t));
}

PartialStringMatchTable::Entry* PartialStringMatchTable::Node::find(const char* t,
                                                                    std::size_t length) const {
    NameView text{t, length};
    if (!index_) {
        // A few names: one pass in insertion order. The first name the text
        // identifies wins, else the last one it begins.
        Entry* lastCandidate = nullptr;
        for (Entry* e = first_; e; e = e->next) {
            if (!beginsWith(e, text)) continue;
            if (e->uniqueLength <= length) return e;
            lastCandidate = e;
        }
        return lastCandidate;
    }
    if (Entry* e = exact(t, length)) return e;  // a name typed in full always selects it
    auto it = index_->sorted.lower_bound(sortKeyOf(text));
    if (it == index_->sorted.end() || !beginsWith(it->entry, text)) return nullptr;
    return it->entry;  // the only name under the text, or one of several (then not identified)
}

std::size_t PartialStringMatchTable::Node::computeUniqueLength(const char* name) {
    const char* n = orEmpty(name);
    const NameView fresh{n, std::strlen(n)};
    if (!index_) {
        // One pass in insertion order: m grows with each stored name that
        // shares at least m characters with the new one.
        std::size_t m = 1;
        for (Entry* e = first_; e; e = e->next) {
            if (e->nameLength < m || commonLength(viewOf(e), {n, m}) < m) continue;
            m = commonLength(viewOf(e), fresh);
            std::size_t u = e->uniqueLength;
            if (m < e->nameLength)
                u = u > m + 1 ? u : m + 1;  // they part at m, or the new name is a prefix of e
            else
                u = m;  // e is a prefix of the new name: its full length selects it
            if (m < fresh.length) ++m;
            e->uniqueLength = u;
        }
        return m;
    }
    auto& sorted = index_->sorted;
    auto it = sorted.lower_bound(sortKeyOf(fresh));
    auto after = it;
    if (after != sorted.end() && foldedEqual(viewOf(after->entry), fresh))
        ++after;  // the name itself
    Entry* neighbours[2] = {it == sorted.begin() ? nullptr : std::prev(it)->entry,
                            after == sorted.end() ? nullptr : after->entry};

    // Raises `e`, which shares `common` leading characters with the new name.
    auto raise = [](Entry* e, std::size_t common) {
        std::size_t u = e->uniqueLength;
        if (common < e->nameLength)
            u = u > common + 1
                    ? u
                    : common + 1;  // they part at `common`, or the new name is a prefix of e
        else
            u = common;  // e is a prefix of the new name: its full length selects it
        e->uniqueLength = u;
    };

    std::size_t longest = 0;
    for (Entry* e : neighbours) {
        if (!e) continue;
        std::size_t common = commonLength(viewOf(e), fresh);
        if (common > longest) longest = common;
        raise(e, common);
    }
    return fresh.length < longest + 1 ? fresh.length : longest + 1;
}

void* PartialStringMatchTable::Node::get(const char* text) {
    const char* t = orEmpty(text);
    const std::size_t length = std::strlen(t);
    Entry* e = find(t, length);
    if (!e) return nullptr;
    if (e->uniqueLength > length) throw new AmbiguousNameException;
    return e->object;
}

void PartialStringMatchTable::Node::removeEntry(Entry* entry) {
    if (index_) {
        index_->sorted.erase(index_->sorted.find(sortKeyOf(viewOf(entry))));
        index_->byName.erase(entry);
    }
    unlink(entry);
    delete entry;
}

void PartialStringMatchTable::Node::put(const char* name, void* object) {
    const std::size_t length = std::strlen(orEmpty(name));
    // A name stored again ignoring case keeps its record, which moves to the
    // end as a fresh entry would: nothing to allocate, so nothing can fail
    // after the old entry is gone.
    Entry* entry = exact(name, length);
    if (!entry && !index_ && size_ >= kIndexFrom) buildIndex();
    if (!entry && !index_) {
        entry = new Entry(name, object, 0);
    } else if (!entry) {
        std::unique_ptr<Entry> fresh(new Entry(name, object, 0));
        auto [position, inserted] =
            index_->sorted.insert({headOf(viewOf(fresh.get())), fresh.get()});
        try {
            index_->byName.insert(fresh.get());
        } catch (...) {
            index_->sorted.erase(position);
            throw;
        }
        (void)inserted;
        entry = fresh.release();
    } else {
        unlink(entry);
        entry->name = name;  // equal ignoring case: the indexes' order holds
    }
    entry->object = object;
    entry->uniqueLength = computeUniqueLength(name);
    append(entry);
}

void PartialStringMatchTable::Node::remove(const char* name) {
    if (Entry* e = exact(name, std::strlen(orEmpty(name)))) removeEntry(e);
}

bool PartialStringMatchTable::Node::containsKey(const char* name) {
    return exact(name, std::strlen(orEmpty(name))) != nullptr;
}

Vector* PartialStringMatchTable::Node::elements() {
    auto objects = std::make_unique<Vector>();
    for (Entry* e = first_; e; e = e->next) objects->addElement(e->object);
    return objects.release();
}

// ---- Table --------------------------------------------------------------

PartialStringMatchTable::PartialStringMatchTable()
    : buckets_(static_cast<Node**>(allocateZeroedOrThrow(kBucketCount * sizeof(Node*)))) {}

PartialStringMatchTable::~PartialStringMatchTable() {
    for (int i = 0; i < kBucketCount; ++i) delete buckets_[i];
    releaseAllocated(buckets_);
}

int PartialStringMatchTable::bucketOf(const char* text) {
    if (!text || !*text) return -1;
    return std::tolower(static_cast<unsigned char>(text[0])) & 0xFF;
}

void* PartialStringMatchTable::get(const char* text) {
    int b = bucketOf(text);
    if (b < 0 || !buckets_[b]) return nullptr;
    return buckets_[b]->get(text);
}

void* PartialStringMatchTable::put(const char* name, void* object) {
    int b = bucketOf(name);
    if (b < 0) return nullptr;
    if (!buckets_[b]) buckets_[b] = new Node;
    buckets_[b]->put(name, object);
    return nullptr;
}

void* PartialStringMatchTable::remove(const char* name) {
    int b = bucketOf(name);
    if (b >= 0 && buckets_[b]) buckets_[b]->remove(name);
    return nullptr;
}

bool PartialStringMatchTable::containsKey(const char* name) {
    int b = bucketOf(name);
    return b >= 0 && buckets_[b] && buckets_[b]->containsKey(name);
}

std::size_t PartialStringMatchTable::uniqueLengthOf(const char* name) {
    int b = bucketOf(name);
    if (b < 0 || !buckets_[b]) return 0;
    Entry* e = buckets_[b]->exact(name, std::strlen(name));
    return e ? e->uniqueLength : 0;
}

Enumeration* PartialStringMatchTable::elements() { return new PartialStringMatchEnum(buckets_); }

// ---- Enumeration --------------------------------------------------------

PartialStringMatchEnum::PartialStringMatchEnum(PartialStringMatchTable::Node** buckets)
    : buckets_(buckets) {
    advance();
}

PartialStringMatchEnum::~PartialStringMatchEnum() { delete objects_; }

void PartialStringMatchEnum::advance() {
    while (true) {
        if (objects_ && index_ < objects_->count) {
            next_ = objects_->elementData[index_++];
            return;
        }
        // This bucket is done: release it and collect the next one with a
        // node. The only allocation is the collection itself, so a failure
        // leaves nothing owned behind.
        delete objects_;
        objects_ = nullptr;
        index_ = 0;
        do {
            ++bucket_;
        } while (bucket_ < PartialStringMatchTable::kBucketCount && !buckets_[bucket_]);
        if (bucket_ >= PartialStringMatchTable::kBucketCount) {
            next_ = nullptr;
            return;
        }
        objects_ = buckets_[bucket_]->elements();
    }
}

void* PartialStringMatchEnum::nextElement() {
    void* result = next_;
    if (result) advance();
    return result;
}

}  // namespace kad
