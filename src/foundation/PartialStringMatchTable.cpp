// PartialStringMatchTable.cpp - unique-prefix name lookup over 256 buckets.
#include "kad/foundation/PartialStringMatchTable.hpp"

#include <ctype.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>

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

// The first twelve lower-cased bytes of a name, zero-padded, packed so that
// comparing the numbers compares the bytes. Most comparisons in the sorted
// order end here without reading a name. In the sorted order a head also
// carries its name's unique length, which comparisons ignore.
struct Head {
    std::uint64_t high;  // bytes 0-7
    std::uint32_t low;   // bytes 8-11
    std::uint32_t unique;
    bool operator==(const Head& o) const { return high == o.high && low == o.low; }
    bool operator<(const Head& o) const { return high != o.high ? high < o.high : low < o.low; }
    /// Bytes 8-11 where bytes 8-15 of a name would be.
    std::uint64_t lowWord() const { return static_cast<std::uint64_t>(low) << 32; }
};

constexpr std::size_t kHeadBytes = 12;

/// Up to eight lower-cased bytes packed big-endian, zero-padded on the right.
std::uint64_t packed(const char* text, std::size_t n, const LowerCase& lower) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < n; ++i) word = word << 8 | lower(text[i]);
    return n == 0 ? 0 : word << (8 * (8 - n));
}

Head headOf(NameView v) {
    const LowerCase lower;
    if (v.length >= 8) {
        const std::size_t rest = v.length - 8 < 4 ? v.length - 8 : 4;
        return {packed(v.text, 8, lower),
                static_cast<std::uint32_t>(packed(v.text + 8, rest, lower) >> 32), 0};
    }
    return {packed(v.text, v.length, lower), 0, 0};
}

// A place in the sorted order: the head of a name and the whole name.
struct SortKey {
    Head head;
    NameView view;
};

SortKey sortKeyOf(NameView v) { return {headOf(v), v}; }

/// The sorted order of two names with their heads. Equal heads: both names
/// are equal up to twelve bytes, and the shorter one is longer than eleven
/// (a padding zero differs from every character of a name).
bool sortsBefore(const Head& ha, NameView a, const Head& hb, NameView b) {
    if (!(ha == hb)) return ha < hb;
    if (a.length <= kHeadBytes || b.length <= kHeadBytes) return a.length < b.length;
    return foldedLess({a.text + kHeadBytes, a.length - kHeadBytes},
                      {b.text + kHeadBytes, b.length - kHeadBytes});
}

/// How many leading bytes two names share, from their heads; kHeadBytes when
/// the heads are equal and the rest of the names must tell.
std::size_t commonHeadLength(const Head& a, const Head& b) {
    if (std::uint64_t x = a.high ^ b.high) return static_cast<std::size_t>(__builtin_clzll(x)) / 8;
    if (std::uint64_t x = a.lowWord() ^ b.lowWord())
        return 8 + static_cast<std::size_t>(__builtin_clzll(x)) / 8;
    return kHeadBytes;
}

/// The byte at `i` (below kHeadBytes) of a head: zero past the name's end.
unsigned byteOf(const Head& h, std::size_t i) {
    const std::uint64_t word = i < 8 ? h.high : h.lowWord();
    return static_cast<unsigned>(word >> (56 - 8 * (i % 8))) & 0xFF;
}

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

// The index of a large bucket holds its entries twice, both times by their
// lower-cased names and both times in flat arrays, so that a search touches
// a few cache lines rather than one allocation per step:
//   - a hash over the whole name, open addressing with linear probing, for
//     names typed in full;
//   - the sorted order, cut into blocks of at most kBlockSize entries. A
//     block keeps the heads of its names apart from the entries; a head
//     also holds its entry's unique length and the entry pointer sits with
//     its object (copies of what the entry keeps), so a search by prefix
//     ends without reading the entry. The head of every block's first name
//     sits in one small array, and its high half in a denser one: a search
//     halves the high halves (whole heads where they tie), then one block's
//     heads, and reads an entry only where heads tie. Once there are many blocks, both searches begin with
//     marks, the high halves of every eighth head, packed densely, so that
//     most of the halving happens in a line or two.
struct PartialStringMatchTable::Node::Index : HostAllocated {
    static constexpr int kBlockSize = 64;

    // A slot of the sorted order: the entry and its object; its unique
    // length rides in its head (as the entry holds them).
    struct Ref {
        Entry* entry;
        void* object;
    };
    // A unique length of this value or more is read from the entry.
    static constexpr std::uint32_t kWideUnique = 0xFFFFFFFFu;

    static std::size_t uniqueOf(const Head& h, const Entry* e) {
        return h.unique < kWideUnique ? h.unique : e->uniqueLength;
    }
    static void setUnique(Head& h, std::size_t u) {
        h.unique = u < kWideUnique ? static_cast<std::uint32_t>(u) : kWideUnique;
    }

    // A block's search first reads `marks`, the high halves of every
    // kMarkStride-th head but the first (which the block's own first head
    // stands for), in the cache line of the count; then it halves the few
    // heads between two marks. Blocks start on a cache line, so the header
    // is one line and every four heads or refs share one.
    static constexpr int kMarkStride = 8;
    static constexpr int kMarkCount = kBlockSize / kMarkStride;
    static constexpr std::size_t kLine = 64;

    struct Block {
        int count;
        int capacity;
        std::uint64_t marks[kMarkCount - 1];  // marks[k - 1] is heads()[k * kMarkStride].high
        // `capacity` heads follow, then `capacity` refs.
        Head* heads() { return reinterpret_cast<Head*>(this + 1); }
        Ref* refs() { return reinterpret_cast<Ref*>(heads() + capacity); }

        std::size_t uniqueAt(int slot) { return uniqueOf(heads()[slot], refs()[slot].entry); }

        /// Brings the marks of the slots from `slot` on up to date.
        void remark(int slot) noexcept {
            const Head* h = heads();
            int k = (slot + kMarkStride - 1) / kMarkStride;
            for (k = k > 0 ? k : 1; k * kMarkStride < count; ++k)
                marks[k - 1] = h[static_cast<std::ptrdiff_t>(k) * kMarkStride].high;
        }
    };
    static_assert(sizeof(Block) == kLine);

    /// A place in the sorted order; `block == blockCount` is the end.
    struct Position {
        std::size_t block;
        int slot;
    };

    struct HashSlot {
        std::uint32_t hash;
        Entry* entry;  // null: free
    };

    Index() = default;
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;
    ~Index() {
        for (std::size_t b = 0; b < blockCount; ++b) releaseBlock(blocks[b]);
        releaseAllocated(blocks);
        releaseAllocated(topMemory);
        releaseAllocated(slots);
    }

    // ---- whole names ----

    // FNV-1a over the lower-cased bytes.
    static constexpr std::uint64_t kHashSeed = 0xcbf29ce484222325ull;
    static std::uint64_t hashStep(std::uint64_t h, unsigned char c) {
        return (h ^ c) * 0x100000001b3ull;
    }
    /// FNV's low bits depend on the low bits of the bytes alone: the high
    /// ones are mixed in before the slot is taken from them.
    static std::uint32_t finished(std::uint64_t h) {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        return static_cast<std::uint32_t>(h ^ (h >> 33));
    }

    static std::uint32_t hashOf(NameView v) {
        const LowerCase lower;
        std::uint64_t h = kHashSeed;
        for (std::size_t i = 0; i < v.length; ++i) h = hashStep(h, lower(v.text[i]));
        return finished(h);
    }

    /// hashOf(v), and v's head, from one pass over its lower-cased bytes.
    static std::uint32_t hashAndHeadOf(NameView v, Head& head) {
        const LowerCase lower;
        std::uint64_t h = kHashSeed, high = 0;
        std::uint32_t low = 0;
        std::size_t i = 0;
        for (; i < v.length && i < 8; ++i) {
            const unsigned char c = lower(v.text[i]);
            h = hashStep(h, c);
            high = high << 8 | c;
        }
        if (i < 8) high = i == 0 ? 0 : high << (8 * (8 - i));
        for (; i < v.length && i < kHeadBytes; ++i) {
            const unsigned char c = lower(v.text[i]);
            h = hashStep(h, c);
            low = low << 8 | c;
        }
        if (i > 8 && i < kHeadBytes) low <<= 8 * (kHeadBytes - i);
        for (; i < v.length; ++i) h = hashStep(h, lower(v.text[i]));
        head = {high, low, 0};
        return finished(h);
    }

    Entry* exact(NameView v) const {
        const std::uint32_t h = hashOf(v);
        for (std::size_t i = h & mask; slots[i].entry; i = (i + 1) & mask)
            if (slots[i].hash == h && foldedEqual(viewOf(slots[i].entry), v)) return slots[i].entry;
        return nullptr;
    }

    /// Room for one more name, at a load of at most one half.
    void reserveName() {
        if (slots && (used + 1) * 2 <= mask + 1) return;
        const std::size_t capacity = slots ? (mask + 1) * 2 : 16;
        auto* fresh = static_cast<HashSlot*>(allocateZeroedOrThrow(capacity * sizeof(HashSlot)));
        HashSlot* old = slots;
        const std::size_t oldCapacity = slots ? mask + 1 : 0;
        slots = fresh;
        mask = capacity - 1;
        for (std::size_t i = 0; i < oldCapacity; ++i)
            if (old[i].entry) place(old[i]);
        releaseAllocated(old);
    }

    /// After reserveName(); `hash` is the name's, when known.
    void addName(Entry* e) noexcept { addName(e, hashOf(viewOf(e))); }
    void addName(Entry* e, std::uint32_t hash) noexcept {
        place({hash, e});
        ++used;
    }

    /// The hash and head of a name about to be filed, its home slot on its
    /// way to the cache.
    std::uint32_t prefetchName(NameView v, Head& head) const {
        const std::uint32_t h = hashAndHeadOf(v, head);
        __builtin_prefetch(&slots[h & mask]);
        return h;
    }

    void removeName(const Entry* e) noexcept {
        std::size_t i = hashOf(viewOf(e)) & mask;
        while (slots[i].entry && slots[i].entry != e) i = (i + 1) & mask;
        if (!slots[i].entry) {
            // Not where its hash says (the lower-case mapping changed since
            // it was filed): find it anyway, no slot may outlive its entry.
            for (i = 0; i <= mask && slots[i].entry != e; ++i) {}
            if (i > mask) return;
        }
        // Backward-shift deletion: later members of the cluster whose home
        // is not between the hole and their slot move into the hole.
        for (std::size_t j = (i + 1) & mask; slots[j].entry; j = (j + 1) & mask) {
            const std::size_t home = slots[j].hash & mask;
            const bool homeAfterHole = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (homeAfterHole) continue;
            slots[i] = slots[j];
            i = j;
        }
        slots[i].entry = nullptr;
        --used;
    }

    void place(const HashSlot& slot) noexcept {
        std::size_t i = slot.hash & mask;
        while (slots[i].entry) i = (i + 1) & mask;
        slots[i] = slot;
    }

    // ---- the sorted order ----

    /// Whether the name with `head` in `e` sorts before `key`; the entry is
    /// read only when the heads tie.
    template <class EntryOf>
    static bool below(const Head& head, EntryOf entry, const SortKey& key) {
        if (!(head == key.head)) return head < key.head;
        return sortsBefore(head, viewOf(entry()), key.head, key.view);
    }
    /// The first of [lo, hi) for which `isBelow` is false; it is true for
    /// every index before that one and false from there on.
    template <class Index, class Below>
    static Index firstNotBelow(Index lo, Index hi, Below isBelow) {
        while (lo < hi) {
            const Index mid = (lo + hi) / 2;
            if (isBelow(mid))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    /// below(), decided by a copy of the head's high half where it differs
    /// from the key's, so that the whole head is read only on a tie.
    template <class HeadOf, class EntryOf>
    static bool belowBy(std::uint64_t high, HeadOf head, EntryOf entry, const SortKey& key) {
        if (high != key.head.high) return high < key.head.high;
        return below(head(), entry, key);
    }

    Entry* at(Position p) const { return refAt(p).entry; }
    Ref& refAt(Position p) const { return blocks[p.block]->refs()[p.slot]; }
    const Head& headAt(Position p) const { return blocks[p.block]->heads()[p.slot]; }

    /// Whether the name at `p` begins with `text`, whose head is `head`.
    /// A text of up to twelve bytes is decided by the heads, without
    /// reading the name.
    bool beginsWith(Position p, NameView text, const Head& head) const {
        if (text.length > kHeadBytes) return kad::beginsWith(at(p), text);
        const Head& stored = headAt(p);
        const std::size_t bits = text.length * 8;  // of the 96 the head holds
        auto same = [](std::uint64_t a, std::uint64_t b, std::size_t n) {
            return n == 0 || (n >= 64 ? a == b : (a ^ b) >> (64 - n) == 0);
        };
        // A zero byte in the stored head past the name's end differs from
        // every byte of the text, so the heads also settle the lengths.
        return same(stored.high, head.high, bits < 64 ? bits : 64) &&
               same(stored.lowWord(), head.lowWord(), bits > 64 ? bits - 64 : 0);
    }
    bool isEnd(Position p) const { return p.block == blockCount; }

    Position next(Position p) const {
        if (p.slot + 1 < blocks[p.block]->count) return {p.block, p.slot + 1};
        return {p.block + 1, 0};
    }

    bool isBeginning(Position p) const { return p.slot == 0 && p.block == 0; }

    /// The place before `p`, which is not the beginning.
    Position previous(Position p) const {
        if (p.slot > 0) return {p.block, p.slot - 1};
        return {p.block - 1, blocks[p.block - 1]->count - 1};
    }

    /// A neighbour of a name in the sorted order: its head and entry.
    struct Neighbour {
        Head* head;  // null: none
        Entry* entry;
    };

    Neighbour neighbourAt(Position p) const {
        if (isEnd(p)) return {nullptr, nullptr};
        Block* b = blocks[p.block];
        return {b->heads() + p.slot, b->refs()[p.slot].entry};
    }
    Neighbour neighbourBefore(Position p) const {
        return isBeginning(p) ? Neighbour{nullptr, nullptr} : neighbourAt(previous(p));
    }

    /// Raises the unique lengths of a name's neighbours in the sorted order
    /// (either may be missing) and returns the name's own. Names that part
    /// from it within the heads are not read, nor written unless raised.
    static std::size_t raiseNeighbours(const Neighbour& lower, const Neighbour& upper,
                                       NameView fresh, const Head& freshHead) noexcept {
        std::size_t longest = 0;
        for (const Neighbour* n : {&lower, &upper}) {
            Head* head = n->head;
            if (!head) continue;
            Entry* e = n->entry;
            std::size_t common = commonHeadLength(*head, freshHead);
            // Past its end a head holds zeros, which no character of a name is.
            bool partsAfter;  // the neighbour goes on past `common`
            if (common < kHeadBytes) {
                partsAfter = byteOf(*head, common) != 0;
            } else {
                common = commonLength(viewOf(e), fresh);
                partsAfter = common < e->nameLength;
            }
            if (common > longest) longest = common;
            const std::size_t old = uniqueOf(*head, e);
            std::size_t u = old;
            if (partsAfter)
                u = u > common + 1 ? u : common + 1;  // they part at `common`, or fresh is a prefix
            else
                u = common;  // the neighbour is a prefix of the name: its full length selects it
            if (u != old) {
                e->uniqueLength = u;
                setUnique(*head, u);
            }
        }
        return fresh.length < longest + 1 ? fresh.length : longest + 1;
    }

    /// Whether searches start from the marks: a few blocks are searched
    /// faster without them.
    bool marksPay() const { return blockCount > kMarkStride; }

    /// Narrows [lo, hi) to the blocks after the last mark of a first head
    /// below the key; false when no block's first name is below it.
    bool markedBlocks(const SortKey& key, std::size_t& lo, std::size_t& hi) const {
        const std::size_t groups = (blockCount + kMarkStride - 1) / kMarkStride;
        const std::size_t g = firstNotBelow(std::size_t{0}, groups, [&](std::size_t mid) {
            const std::size_t block = mid * kMarkStride;
            return belowBy(
                firstMarks[mid], [&]() -> const Head& { return firsts[block]; },
                [&] { return blocks[block]->refs()[0].entry; }, key);
        });
        if (g == 0) return false;
        lo = (g - 1) * kMarkStride + 1;
        hi = g * kMarkStride < blockCount ? g * kMarkStride : blockCount;
        return true;
    }

    /// Narrows [first, last) in `b`, whose first name is below the key, to
    /// the slots after the last mark below it.
    static void markedSlots(Block* b, const SortKey& key, int& first, int& last) {
        const Head* heads = b->heads();
        Ref* refs = b->refs();
        const int m = firstNotBelow(1, (last + kMarkStride - 1) / kMarkStride, [&](int mid) {
            const int slot = mid * kMarkStride;
            return belowBy(
                b->marks[mid - 1], [&]() -> const Head& { return heads[slot]; },
                [&] { return refs[slot].entry; }, key);
        });
        first = (m - 1) * kMarkStride + 1;
        if (m * kMarkStride < last) last = m * kMarkStride;
    }

    /// The first name not below `key`.
    Position lowerBound(const SortKey& key) const {
        // The groups of blocks whose first name sorts below the key, by the
        // marks of the first heads...
        std::size_t lo = 0, hi = blockCount;
        if (marksPay() && !markedBlocks(key, lo, hi)) return {0, 0};
        lo = firstNotBelow(lo, hi, [&](std::size_t mid) {
            return belowBy(
                firstHighs[mid], [&]() -> const Head& { return firsts[mid]; },
                [&] { return blocks[mid]->refs()[0].entry; }, key);
        });
        if (lo == 0) return {0, 0};
        // ...and in the last of them, the first name not below it.
        Block* b = blocks[lo - 1];
        const Head* heads = b->heads();
        Ref* refs = b->refs();
        // With many blocks, whose heads are seldom cached, the last mark
        // not above the key (mark 0 is below it)...
        int first = 1, last = b->count;
        if (marksPay()) markedSlots(b, key, first, last);
        first = firstNotBelow(first, last, [&](int mid) {
            return below(
                heads[mid], [&] { return refs[mid].entry; }, key);
        });
        if (first == b->count) return {lo, 0};
        return {lo - 1, first};
    }

    /// A block on a cache line of its own allocation, whose address sits
    /// just before the block.
    static Block* newBlock(int capacity) {
        const std::size_t size =
            sizeof(Block) + static_cast<std::size_t>(capacity) * (sizeof(Head) + sizeof(Ref));
        void* memory = allocateOrThrow(sizeof(void*) + kLine - 1 + size);
        const auto address = reinterpret_cast<std::uintptr_t>(memory) + sizeof(void*);
        auto* b = reinterpret_cast<Block*>((address + kLine - 1) & ~(kLine - 1));
        reinterpret_cast<void**>(b)[-1] = memory;
        b->count = 0;
        b->capacity = capacity;
        return b;
    }

    static void releaseBlock(Block* b) noexcept {
        releaseAllocated(reinterpret_cast<void**>(b)[-1]);
    }

    /// Moves `count` slots of `from` starting at `start` to the end of `to`.
    static void moveSlots(Block* from, int start, int count, Block* to) noexcept {
        std::memcpy(to->heads() + to->count, from->heads() + start,
                    static_cast<std::size_t>(count) * sizeof(Head));
        std::memcpy(to->refs() + to->count, from->refs() + start,
                    static_cast<std::size_t>(count) * sizeof(Ref));
        const int at = to->count;
        to->count += count;
        to->remark(at);
    }

    /// Room for one more block in the arrays of blocks and first heads.
    void reserveBlock() {
        if (blockCount < blockCapacity) return;
        const std::size_t capacity = blockCapacity ? blockCapacity * 2 : 4;
        // The high halves of the first heads, the first heads and their marks
        // share one allocation; the high halves start on a cache line, so
        // that the eight of a mark's group share one.
        void* memory = allocateOrThrow(kLine + capacity * (sizeof(*firstHighs) + sizeof(*firsts)) +
                                       markRoom(capacity) * sizeof(*firstMarks));
        auto* newBlocks = static_cast<Block**>(allocateOrNull(capacity * sizeof(*blocks)));
        if (!newBlocks) {
            releaseAllocated(memory);
            OutOfMemoryException::check(true);
        }
        const auto address = reinterpret_cast<std::uintptr_t>(memory);
        auto* newHighs = reinterpret_cast<std::uint64_t*>((address + kLine - 1) & ~(kLine - 1));
        auto* newFirsts = reinterpret_cast<Head*>(newHighs + capacity);
        auto* newMarks = reinterpret_cast<std::uint64_t*>(newFirsts + capacity);
        if (blockCount) {
            std::memcpy(newHighs, firstHighs, blockCount * sizeof(*firstHighs));
            std::memcpy(newFirsts, firsts, blockCount * sizeof(*firsts));
            std::memcpy(newMarks, firstMarks, markRoom(blockCount) * sizeof(*firstMarks));
            std::memcpy(newBlocks, blocks, blockCount * sizeof(*blocks));
        }
        releaseAllocated(topMemory);
        releaseAllocated(blocks);
        topMemory = memory;
        firstHighs = newHighs;
        firsts = newFirsts;
        firstMarks = newMarks;
        blocks = newBlocks;
        blockCapacity = capacity;
    }

    static std::size_t markRoom(std::size_t blocks) {
        return (blocks + kMarkStride - 1) / kMarkStride;
    }

    /// Brings the marks of the first heads from block `at` on up to date.
    void remarkFirsts(std::size_t at) noexcept {
        for (std::size_t g = (at + kMarkStride - 1) / kMarkStride; g * kMarkStride < blockCount;
             ++g)
            firstMarks[g] = firsts[g * kMarkStride].high;
    }

    void setFirst(std::size_t block, const Head& head) noexcept {
        firsts[block] = head;
        firstHighs[block] = head.high;
        if (block % kMarkStride == 0) firstMarks[block / kMarkStride] = head.high;
    }

    void insertBlockAt(std::size_t at, Block* b) noexcept {
        std::memmove(firstHighs + at + 1, firstHighs + at, (blockCount - at) * sizeof(*firstHighs));
        std::memmove(firsts + at + 1, firsts + at, (blockCount - at) * sizeof(*firsts));
        std::memmove(blocks + at + 1, blocks + at, (blockCount - at) * sizeof(*blocks));
        blocks[at] = b;
        firsts[at] = b->heads()[0];
        firstHighs[at] = firsts[at].high;
        ++blockCount;
        remarkFirsts(at);
    }

    static void insertSlot(Block* b, int slot, const Head& head, Entry* e) noexcept {
        const auto tail = static_cast<std::size_t>(b->count - slot);
        std::memmove(b->heads() + slot + 1, b->heads() + slot, tail * sizeof(Head));
        std::memmove(b->refs() + slot + 1, b->refs() + slot, tail * sizeof(Ref));
        b->heads()[slot] = head;
        b->refs()[slot] = {e, e->object};
        setUnique(b->heads()[slot], e->uniqueLength);
        ++b->count;
        b->remark(slot);
    }

    /// Files `e` in the sorted order. Whatever it allocates comes first, so
    /// a refusal leaves the order as it was.
    void addSorted(Entry* e) {
        const SortKey key = sortKeyOf(viewOf(e));
        insertAt(lowerBound(key), key.head, e);
    }

    /// Files `e`, whose head is `head`, at `p`, the first name not below it;
    /// returns where it went.
    Position insertAt(Position p, const Head& head, Entry* e) {
        if (blockCount == 0) {
            reserveBlock();
            Block* b = newBlock(8);
            insertSlot(b, 0, head, e);
            insertBlockAt(0, b);
            return {0, 0};
        }
        if (p.slot == 0 && p.block > 0) p = {p.block - 1, blocks[p.block - 1]->count};  // append
        Block* b = blocks[p.block];
        if (b->count == b->capacity && b->capacity < kBlockSize) {
            // A small block grows in place of splitting.
            Block* grown = newBlock(b->capacity * 2);
            moveSlots(b, 0, b->count, grown);
            releaseBlock(b);
            blocks[p.block] = b = grown;
        }
        if (b->count == b->capacity) {
            reserveBlock();
            Block* right = newBlock(kBlockSize);
            const int half = b->count / 2;
            moveSlots(b, half, b->count - half, right);
            b->count = half;
            insertBlockAt(p.block + 1, right);
            if (p.slot > half) {
                b = right;
                p = {p.block + 1, p.slot - half};
            }
        }
        insertSlot(b, p.slot, head, e);
        if (p.slot == 0) setFirst(p.block, head);
        return p;
    }

    void removeSorted(const Entry* e) noexcept {
        Position p = lowerBound(sortKeyOf(viewOf(e)));
        if (isEnd(p) || at(p) != e) {
            // Out of its place (the lower-case mapping changed): look for it.
            p = {blockCount, 0};
            for (std::size_t b = 0; b < blockCount && isEnd(p); ++b)
                for (int i = 0; i < blocks[b]->count; ++i)
                    if (blocks[b]->refs()[i].entry == e) p = {b, i};
            if (isEnd(p)) return;
        }
        Block* b = blocks[p.block];
        const auto tail = static_cast<std::size_t>(b->count - p.slot - 1);
        std::memmove(b->heads() + p.slot, b->heads() + p.slot + 1, tail * sizeof(Head));
        std::memmove(b->refs() + p.slot, b->refs() + p.slot + 1, tail * sizeof(Ref));
        --b->count;
        b->remark(p.slot);
        if (b->count == 0) {
            releaseBlock(b);
            const std::size_t after = blockCount - p.block - 1;
            std::memmove(firstHighs + p.block, firstHighs + p.block + 1,
                         after * sizeof(*firstHighs));
            std::memmove(firsts + p.block, firsts + p.block + 1, after * sizeof(*firsts));
            std::memmove(blocks + p.block, blocks + p.block + 1, after * sizeof(*blocks));
            --blockCount;
            remarkFirsts(p.block);
        } else if (p.slot == 0) {
            setFirst(p.block, b->heads()[0]);
        }
    }

    // Whole names.
    HashSlot* slots = nullptr;
    std::size_t mask = 0;  // capacity - 1, a power of two
    std::size_t used = 0;
    // The sorted order.
    Block** blocks = nullptr;
    void* topMemory = nullptr;            // holds the next three, owned
    std::uint64_t* firstHighs = nullptr;  // firstHighs[b] is firsts[b].high
    Head* firsts = nullptr;               // the head of each block's first name
    std::uint64_t* firstMarks = nullptr;  // firstMarks[g] is firsts[g * kMarkStride].high
    std::size_t blockCount = 0;
    std::size_t blockCapacity = 0;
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
    : Entry(n, o, u, std::strlen(orEmpty(n))) {}

PartialStringMatchTable::Entry::Entry(const char* n, void* o, std::size_t u, std::size_t length)
    : name(n),
      object(o),
      uniqueLength(u),
      nameLength(length) {}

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
        index->reserveName();
        index->addSorted(e);
        index->addName(e);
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
    return index_->exact({n, length});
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
    return findIndexed(t, length);
}

// Out of line, so that the pass over a small bucket stays a light function.
[[gnu::noinline]] PartialStringMatchTable::Entry* PartialStringMatchTable::Node::findIndexed(
    const char* t, std::size_t length) const {
    const NameView text{t, length};
    if (Entry* e = index_->exact(text)) return e;  // a name typed in full always selects it
    const SortKey key = sortKeyOf(text);
    const Index::Position p = index_->lowerBound(key);
    if (index_->isEnd(p) || !index_->beginsWith(p, text, key.head)) return nullptr;
    return index_->at(p);  // the only name under the text, or one of several (then not identified)
}

[[gnu::noinline]] void* PartialStringMatchTable::Node::getIndexed(const char* t,
                                                                  std::size_t length) const {
    const NameView text{t, length};
    Entry* e = index_->exact(text);
    if (e) {
        if (e->uniqueLength > length) throw new AmbiguousNameException;
        return e->object;
    }
    const SortKey key = sortKeyOf(text);
    const Index::Position p = index_->lowerBound(key);
    if (index_->isEnd(p) || !index_->beginsWith(p, text, key.head)) return nullptr;
    // The only name under the text, or one of several: then it does not
    // identify it.
    Index::Block* b = index_->blocks[p.block];
    if (b->uniqueAt(p.slot) > length) throw new AmbiguousNameException;
    return b->refs()[p.slot].object;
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
    const Index& index = *index_;
    const SortKey key = sortKeyOf(fresh);
    const Index::Position p = index.lowerBound(key);
    Index::Position after = p;
    if (!index.isEnd(after) && foldedEqual(viewOf(index.at(after)), fresh))
        after = index.next(after);  // the name itself
    return Index::raiseNeighbours(index.neighbourBefore(p), index.neighbourAt(after), fresh,
                                  key.head);
}

void* PartialStringMatchTable::Node::get(const char* text) {
    const char* t = orEmpty(text);
    const std::size_t length = std::strlen(t);
    if (index_) return getIndexed(t, length);
    Entry* e = find(t, length);
    if (!e) return nullptr;
    if (e->uniqueLength > length) throw new AmbiguousNameException;
    return e->object;
}

void PartialStringMatchTable::Node::removeEntry(Entry* entry) {
    if (index_) {
        index_->removeSorted(entry);
        index_->removeName(entry);
    }
    unlink(entry);
    delete entry;
}

void PartialStringMatchTable::Node::put(const char* name, void* object) {
    const NameView view{orEmpty(name), std::strlen(orEmpty(name))};
    // A name stored again ignoring case keeps its record, which moves to the
    // end as a fresh entry would: nothing to allocate, so nothing can fail
    // after the old entry is gone.
    Entry* entry = nullptr;
    if (!index_) {
        entry = exact(name, view.length);
        if (!entry && size_ >= kIndexFrom) buildIndex();
    }
    if (!index_) {
        if (entry)
            unlink(entry);
        else
            entry = new Entry(name, object, 0, view.length);
        entry->name = name;
        entry->object = object;
        entry->uniqueLength = computeUniqueLength(name);
        append(entry);
        return;
    }
    // One search finds the name if it is stored, its place in the sorted
    // order and the two neighbours whose unique lengths it raises; the
    // name's slot in the hash is fetched meanwhile.
    SortKey key{{}, view};
    const std::uint32_t hash = index_->prefetchName(view, key.head);
    Index::Position p = index_->lowerBound(key);
    if (!index_->isEnd(p) && index_->headAt(p) == key.head &&
        foldedEqual(viewOf(index_->at(p)), view))
        entry = index_->at(p);
    if (!entry) {
        // Everything that allocates comes before the entry is filed.
        std::unique_ptr<Entry> fresh(new Entry(name, object, 0, view.length));
        index_->reserveName();
        p = index_->insertAt(p, key.head, fresh.get());
        index_->addName(fresh.get(), hash);
        entry = fresh.release();
    } else {
        unlink(entry);
        entry->name = name;  // equal ignoring case: the indexes' order holds
    }
    // The neighbours of the name's slot `p` are those it shares the longest
    // prefixes with.
    entry->object = object;
    entry->uniqueLength = Index::raiseNeighbours(
        index_->neighbourBefore(p), index_->neighbourAt(index_->next(p)), view, key.head);
    Index::Block* b = index_->blocks[p.block];
    b->refs()[p.slot].object = object;
    Index::setUnique(b->heads()[p.slot], entry->uniqueLength);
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
