// PartialStringMatchTable.cpp - unique-prefix name lookup over 256 buckets.
#include "kad/foundation/PartialStringMatchTable.hpp"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <memory>

#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/Vector.hpp"

namespace kad {

namespace {

const char* orEmpty(const char* s) {
    return s ? s : "";
}

bool sameIgnoringCase(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

// ---- Node ---------------------------------------------------------------

PartialStringMatchTable::Node::Node() : entries_(new Vector) {}

PartialStringMatchTable::Node::~Node() {
    for (int i = 0; i < entries_->count; ++i) delete entryAt(i);
    delete entries_;
}

int PartialStringMatchTable::Node::size() const {
    return entries_->count;
}

PartialStringMatchTable::Entry* PartialStringMatchTable::Node::entryAt(int index) const {
    return static_cast<Entry*>(entries_->elementData[index]);
}

PartialStringMatchTable::Entry::Entry(const char* n, void* o, std::size_t u)
    : name(n), object(o), uniqueLength(u), nameLength(std::strlen(orEmpty(n))) {}

PartialStringMatchTable::Entry* PartialStringMatchTable::Node::find(const char* text) {
    const char* t = orEmpty(text);
    return find(t, std::strlen(t));
}

PartialStringMatchTable::Entry* PartialStringMatchTable::Node::find(const char* t,
                                                                    std::size_t length) const {
    Entry* lastCandidate = nullptr;
    for (int i = 0; i < entries_->count; ++i) {
        Entry* e = entryAt(i);
        if (e->nameLength < length || strncasecmp(orEmpty(e->name), t, length) != 0) continue;
        if (e->uniqueLength <= length) return e;  // identified: the search stops here
        lastCandidate = e;
    }
    return lastCandidate;
}

std::size_t PartialStringMatchTable::Node::computeUniqueLength(const char* name) {
    const char* n = orEmpty(name);
    std::size_t length = std::strlen(n);
    std::size_t m = 1;
    for (int i = 0; i < entries_->count; ++i) {
        Entry* e = entryAt(i);
        const char* s = orEmpty(e->name);
        std::size_t sLength = std::strlen(s);
        if (sLength < m || length < m || strncasecmp(s, n, m) != 0) continue;
        while (m < sLength && m < length && sameIgnoringCase(s[m], n[m])) ++m;
        std::size_t u = e->uniqueLength;
        // The first two cases give the same answer for different reasons.
        if (m < sLength && m < length) {  // NOLINT(bugprone-branch-clone)
            // The names part at position m: each needs one more character.
            u = u > m + 1 ? u : m + 1;
        } else if (sLength > m) {
            // The new name is a proper prefix of the stored one.
            u = u > m + 1 ? u : m + 1;
        } else {
            // The stored name is a prefix of the new one: its full length selects it.
            u = m;
        }
        if (m < length) ++m;
        e->uniqueLength = u;
    }
    return m;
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
    entries_->removeElement(entry);
    delete entry;
}

void PartialStringMatchTable::Node::put(const char* name, void* object) {
    std::size_t length = std::strlen(orEmpty(name));
    Entry* same = find(name);
    if (same && same->nameLength == length) removeEntry(same);
    std::unique_ptr<Entry> fresh(new Entry(name, object, 0));
    fresh->uniqueLength = computeUniqueLength(name);
    entries_->addElement(fresh.get());
    static_cast<void>(fresh.release());  // the table owns the entry now
}

void PartialStringMatchTable::Node::remove(const char* name) {
    Entry* e = find(name);
    if (e && e->nameLength == std::strlen(orEmpty(name))) removeEntry(e);
}

bool PartialStringMatchTable::Node::containsKey(const char* name) {
    Entry* e = find(name);
    return e && e->nameLength == std::strlen(orEmpty(name));
}

Vector* PartialStringMatchTable::Node::elements() {
    auto objects = std::make_unique<Vector>();
    for (int i = 0; i < entries_->count; ++i) objects->addElement(entryAt(i)->object);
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
    Node* node = buckets_[b];
    for (int i = 0; i < node->size(); ++i)
        if (strcasecmp(orEmpty(node->entryAt(i)->name), name) == 0)
            return node->entryAt(i)->uniqueLength;
    return 0;
}

Enumeration* PartialStringMatchTable::elements() {
    return new PartialStringMatchEnum(buckets_);
}

// ---- Enumeration --------------------------------------------------------

PartialStringMatchEnum::PartialStringMatchEnum(PartialStringMatchTable::Node** buckets)
    : buckets_(buckets) {
    advance();
}

PartialStringMatchEnum::~PartialStringMatchEnum() {
    delete objects_;
}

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
