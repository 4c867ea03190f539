// Hashtable: bucket indexes, key kinds, replacement and enumeration order.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/kad.h"
#include "support/RecordingHost.hpp"
#include "testing/AllocationFailure.hpp"

using namespace kad;

namespace {

// Drains one enumeration into a list, so tests can compare order as well as content. The caller
// owns the enumeration, and asking past its end has to give nullptr.
std::vector<void*> valuesOf(Hashtable& table) {
    std::vector<void*> out;
    std::unique_ptr<Enumeration> e(table.elements());
    while (e->hasMoreElements()) out.push_back(e->nextElement());
    EXPECT_EQ(e->nextElement(), nullptr);
    return out;
}

// Just the addresses of these matter: they serve as distinct values and, in some tests, as object
// keys.
char v1, v2, v3, v4;

// The hash is the number itself, which lets a test pick keys that collide. equals casts without a
// check, so IntKey must not share a table with another Hashable type.
struct IntKey final : Hashable {
    explicit IntKey(int v) : value(v) {}
    unsigned int hashCode() const override { return static_cast<unsigned int>(value); }
    bool equals(const Hashable* other) const override {
        return static_cast<const IntKey*>(other)->value == value;
    }
    int value;
};

}  // namespace

// With 50 buckets "a" (97) gives 97 % 50 = 47 and "A" (65) gives 15, unless case is ignored. For
// "ab" the sum is 97 + 98 * 32 = 3233, which is 233 in 1000 buckets.
TEST(Hashtable, StringIndexWeighsTheFirstByteLeastAndUsesTwelveBytes) {
    EXPECT_EQ(Hashtable::stringIndex("a", 50, false), 47u);
    EXPECT_EQ(Hashtable::stringIndex("A", 50, false), 15u);
    EXPECT_EQ(Hashtable::stringIndex("A", 50, true), 47u);
    EXPECT_EQ(Hashtable::stringIndex("ab", 1000, false), (97u + 98u * 32u) % 1000u);
    EXPECT_EQ(Hashtable::stringIndex(nullptr, 50, false), 0u);
    EXPECT_EQ(Hashtable::stringIndex("", 50, false), 0u);
    EXPECT_EQ(Hashtable::stringIndex("abcdefghijklX", 50, false),
              Hashtable::stringIndex("abcdefghijklY", 50, false));
    // Bytes above 127 are widened with their sign.
    EXPECT_EQ(Hashtable::stringIndex("\xff", 50, false), static_cast<unsigned int>(-1) % 50u);
}

// The index against its definition, on random keys of every length up to
// twenty, bytes of both signs and both cases.
TEST(Hashtable, StringIndexMatchesItsDefinitionOnRandomKeys) {
    auto reference = [](const std::string& key, int buckets, bool ignoreCase) {
        std::uint32_t h = 0;
        // Running from the last used byte down to the first leaves the first with weight 1. The
        // test comes before the decrement, so the unsigned i sees 11 to 0 for a long key and an
        // empty key skips the loop.
        for (std::size_t i = std::min<std::size_t>(key.size(), 12); i-- > 0;) {
            // isupper and tolower need a value in the unsigned char range; a negative char would
            // be undefined behaviour. The sign comes back in the sum below.
            auto u = static_cast<unsigned char>(key[i]);
            if (ignoreCase && std::isupper(u)) u = static_cast<unsigned char>(std::tolower(u));
            // The sum wraps at 32 bits. A byte's weight is 32 to the power of its position, so
            // from the eighth byte on (32^7 = 2^35) the weight is a multiple of 2^32 and adds
            // nothing.
            h = h * 32u + static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(u)));
        }
        return h % static_cast<std::uint32_t>(buckets);
    };
    std::mt19937 random(21);
    for (int round = 0; round < 2000; ++round) {
        std::string key(static_cast<std::size_t>(round % 21), ' ');
        // Values run from 1 to 255. A zero byte would end the key early for c_str() while the
        // reference still goes by key.size().
        for (char& c : key) c = static_cast<char>(random() % 255 + 1);
        for (int buckets : {1, 50, 1021, 65536})
            for (bool ignoreCase : {false, true})
                ASSERT_EQ(Hashtable::stringIndex(key.c_str(), buckets, ignoreCase),
                          reference(key, buckets, ignoreCase))
                    << key.size() << " " << buckets << " " << ignoreCase;
    }
}

TEST(Hashtable, CaseSensitiveAndInsensitiveStringKeys) {
    Hashtable table(50);
    table.put("a", &v1);
    table.put("A", &v2);
    EXPECT_EQ(table.getCount(), 2);
    EXPECT_EQ(table.get("a"), &v1);
    EXPECT_EQ(table.get("A"), &v2);

    Hashtable folded(50);
    folded.put_i("a", &v1);
    // put_i picks the bucket by the lower-cased key, so "A" meets the entry of "a" there, replaces
    // it and returns the old value.
    EXPECT_EQ(folded.put_i("A", &v2), &v1);
    EXPECT_EQ(folded.getCount(), 1);
    EXPECT_EQ(folded.get_i("a"), &v2);
}

// Both keys fall in the same bucket, since they differ after the twelfth byte, so the full text
// has to be compared to tell them apart.
TEST(Hashtable, KeysSharingTwelveBytesStayDistinct) {
    Hashtable table(50);
    table.put("abcdefghijklX", &v1);
    table.put("abcdefghijklY", &v2);
    EXPECT_EQ(table.get("abcdefghijklX"), &v1);
    EXPECT_EQ(table.get("abcdefghijklY"), &v2);
}

TEST(Hashtable, NullAndEmptyStringAreTheSameKey) {
    Hashtable table(50);
    table.put(static_cast<const char*>(nullptr), &v1);
    EXPECT_EQ(table.get(""), &v1);
    EXPECT_EQ(table.put("", &v2), &v1);
    EXPECT_EQ(table.getCount(), 1);
}

TEST(Hashtable, PutReplacesValueAndKeyPointerInPlace) {
    Hashtable table(1);  // one chain, so the order is visible
    // Two arrays with equal text but different addresses make it possible to see which key pointer
    // the entry holds.
    char first[] = "k";
    char second[] = "k";
    table.put("x", &v1);
    table.put(first, &v2);
    table.put("y", &v3);
    EXPECT_EQ(table.put(second, &v4), &v2);
    EXPECT_EQ(table.getCount(), 3);
    // New entries go to the head, which gives y, k, x. Replacing k changes its value from v2 to v4
    // but not its place.
    EXPECT_EQ(valuesOf(table), (std::vector<void*>{&v3, &v4, &v1}));
    // If the entry still pointed at this array, the lookup below would compare with "z" and miss.
    first[0] = 'z';  // the entry now uses `second`
    EXPECT_EQ(table.get("k"), &v4);
}

TEST(Hashtable, KeyKindsNeverMatchEachOther) {
    Hashtable table(50);
    // One array serves as text and, through the cast to const void*, as an object address, so the
    // same pointer makes two different keys.
    static const char seven[] = "7";
    table.put(seven, &v1);
    table.put(7, &v2);
    table.put(static_cast<const void*>(seven), &v3);
    table.put(&v1, &v2, &v4);
    EXPECT_EQ(table.getCount(), 4);
    EXPECT_EQ(table.get("7"), &v1);
    EXPECT_EQ(table.get(7), &v2);
    EXPECT_EQ(table.get(static_cast<const void*>(seven)), &v3);
    EXPECT_EQ(table.get(&v1, &v2), &v4);
    // The order of a pair counts: swapping its two halves makes another key.
    EXPECT_EQ(table.get(&v2, &v1), nullptr);
    // Removing the integer 7 must leave the string "7" and the object key alone, which the count
    // of 3 confirms.
    EXPECT_EQ(table.remove(7), &v2);
    EXPECT_EQ(table.remove(7), nullptr);
    EXPECT_EQ(table.getCount(), 3);
}

// The same as the two tests above, in tables large enough to be looked up
// through their index: the index must follow a key pointer that a put
// replaced (the old one is freed) and keep key kinds apart.
TEST(Hashtable, IndexedLookupsFollowReplacedKeysAndKeepKindsApart) {
    // A single bucket forces all keys into one chain, while 50 buckets spread them out.
    for (int buckets : {1, 50}) {
        SCOPED_TRACE(buckets);
        Hashtable table(buckets);
        std::vector<std::string> fillers;
        // The list is complete before the first put, because the table keeps the c_str() pointers
        // and a growing vector could move the characters of short strings.
        for (int i = 0; i < 200; ++i) fillers.push_back("filler" + std::to_string(i));
        for (const std::string& f : fillers) table.put(f.c_str(), &v1);
        ASSERT_EQ(table.get(fillers[7].c_str()), &v1);  // builds the exact index
        ASSERT_EQ(table.get_i("FILLER7"), &v1);         // and the case-folded one

        static const char seven[] = "7";
        table.put(seven, &v1);
        table.put(7, &v2);
        table.put(static_cast<const void*>(seven), &v3);
        table.put(&v1, &v2, &v4);
        EXPECT_EQ(table.get("7"), &v1);
        EXPECT_EQ(table.get(7), &v2);
        EXPECT_EQ(table.get(static_cast<const void*>(seven)), &v3);
        EXPECT_EQ(table.get(&v1, &v2), &v4);
        EXPECT_EQ(table.get(&v2, &v1), nullptr);

        // This key lives on the heap so that it can be freed while the table is still in use.
        auto first = std::make_unique<char[]>(4);
        std::strcpy(first.get(), "key");
        table.put(first.get(), &v2);
        EXPECT_EQ(table.put("key", &v3), &v2);  // the entry now uses the literal
        // From here on, a lookup that still went through the old key pointer would read freed
        // memory.
        first.reset();
        EXPECT_EQ(table.get("key"), &v3);
        // Case-insensitive forms look in the chain of the lower-cased key.
        EXPECT_EQ(table.get_i("kEY"), &v3);
        EXPECT_EQ(table.remove_i("KEY"), &v3);
        EXPECT_EQ(table.get("key"), nullptr);
        // The 200 fillers and the four keys of different kinds remain; "key" was put twice as one
        // entry and then removed.
        EXPECT_EQ(table.getCount(), 204);
    }
}

TEST(Hashtable, HashableKeysCompareByEquals) {
    // With 51 buckets the hashes 5 and 56 both land in bucket 5, so equals has to decide.
    Hashtable table(51);
    IntKey stored(5), probe(5), other(56);
    table.put(&stored, &v1);
    EXPECT_EQ(table.get(&probe), &v1);
    EXPECT_EQ(table.get(&other), nullptr);  // same bucket, not equal
    EXPECT_TRUE(table.containsKey(&probe));
    EXPECT_EQ(table.remove(&probe), &v1);
}

TEST(Hashtable, NullValueCountsAsAbsent) {
    Hashtable table(50);
    // A stored null still makes an entry: getCount includes it, although containsKey answers
    // false.
    table.put("k", nullptr);
    EXPECT_FALSE(table.containsKey("k"));
    EXPECT_EQ(table.getCount(), 1);
}

TEST(Hashtable, EnumerationRunsBucketsInOrderNewestFirst) {
    Hashtable table(50);
    EXPECT_TRUE(valuesOf(table).empty());
    table.put("a", &v1);      // bucket 47
    table.put("A", &v2);      // bucket 15
    table.put(65 + 50, &v3);  // integer 115: bucket 15, newer than "A"
    // Bucket 15 comes before 47, and within bucket 15 the newer integer key precedes "A".
    EXPECT_EQ(valuesOf(table), (std::vector<void*>{&v3, &v2, &v1}));
}

TEST(Hashtable, PointerKeysUseTheShiftedAddress) {
    // These addresses are made up and must not be dereferenced; the index functions just calculate
    // with them.
    auto* p = reinterpret_cast<const void*>(std::uintptr_t{0x1000});
    auto* q = reinterpret_cast<const void*>(std::uintptr_t{0x0FF8});
    EXPECT_EQ(Hashtable::objectIndex(p, 50), (0x1000u >> 3) % 50u);
    // Shifted right by three, the addresses are 512 and 511. Their difference gives 1 one way and
    // wraps to the largest 64-bit value the other way, which leaves 15 in 50 buckets.
    EXPECT_EQ(Hashtable::pairIndex(p, q, 50), 1u);
    EXPECT_EQ(Hashtable::pairIndex(q, p, 50), static_cast<unsigned int>(~0ull % 50u));
    EXPECT_EQ(Hashtable::intIndex(-1, 50), 0xFFFFFFFFu % 50u);
}

TEST(Hashtable, CFunctionsUseObjectKeys) {
    // The table from hashtableCreate belongs to the caller, who deletes it.
    std::unique_ptr<Hashtable> table(hashtableCreate());
    EXPECT_EQ(table->getBucketCount(), 50);
    EXPECT_EQ(hashtablePutObject(table.get(), &v1, &v2), nullptr);
    EXPECT_EQ(hashtableGetObject(table.get(), &v1), &v2);
    EXPECT_EQ(hashtableRemoveObject(table.get(), &v1), &v2);
    EXPECT_EQ(hashtableGetObject(table.get(), &v1), nullptr);
}

TEST(Hashtable, OutOfMemoryLeavesTheTableAsItWas) {
    Hashtable table(50);
    table.put("kept", &v1);
    try {
        // Declared inside the try block, the scope ends during unwinding, so allocation works
        // again before the handler and the checks after it run.
        kad::AllocationFailureScope fail(kad::AllocationFailureScope::Kind::Nth, 1);
        table.put("lost", &v2);
        FAIL() << "no exception";
    } catch (kad::OutOfMemoryException* e) {
        delete e;
    }
    // A failed put must not have counted or linked an entry before running out of memory.
    EXPECT_EQ(table.getCount(), 1);
    EXPECT_EQ(table.get("lost"), nullptr);
    EXPECT_EQ(table.get("kept"), &v1);
    try {
        kad::AllocationFailureScope fail(kad::AllocationFailureScope::Kind::AllAfter, 1);
        // When the constructor throws, the language releases the memory taken by new and the
        // delete does not run.
        delete new Hashtable(50);  // the table is allocated, its chains are not
        FAIL() << "no exception";
    } catch (kad::OutOfMemoryException* e) {
        delete e;
    }
}

TEST(Hashtable, ReplacingOrRemovingAnEntryNeedsNoMemory) {
    Hashtable table(3);
    char key[] = "k";
    table.put(key, &v1);
    table.put(7, &v1);
    table.put(&v2, &v1);
    // The entries are made before this line, because from here on a put that needs memory would
    // throw.
    kad::AllocationFailureScope fail(kad::AllocationFailureScope::Kind::AllAfter, 0);
    EXPECT_EQ(table.put("k", &v2), &v1);
    // Replacing with nullptr keeps the entry, so get(7) answers null below while the count is
    // still 2, for "k" and 7.
    EXPECT_EQ(table.put(7, nullptr), &v1);
    EXPECT_EQ(table.remove(&v2), &v1);
    EXPECT_EQ(table.remove(8), nullptr);
    EXPECT_EQ(table.get(key), &v2);
    EXPECT_EQ(table.get(7), nullptr);
    EXPECT_EQ(table.getCount(), 2);
}

TEST(HashtableCFunctions, NullTableIsWarnedAboutAndAnsweredWithNull) {
    test::RecordingHost host;
    int key = 0;
    EXPECT_EQ(hashtablePutObject(nullptr, &key, &key), nullptr);
    EXPECT_EQ(hashtableGetObject(nullptr, &key), nullptr);
    EXPECT_EQ(hashtableRemoveObject(nullptr, &key), nullptr);
    // One warning for each of the three calls.
    EXPECT_EQ(host.warningCount("KAD:core:PreconditionFailed"), 3u);
}

namespace {

// Chains as lists searched from the head, written from the rules alone: the
// reference the randomized comparison below holds a large table to.
class NaiveChains {
public:
    explicit NaiveChains(int buckets) : chains_(buckets) {}

    struct Entry {
        int kind;  // 0 string, 1 object, 2 integer
        // Owns a copy of the key text, unlike the table under test, which borrows the caller's
        // pointer.
        std::string text;
        // Holds the object address, or the integer cast to a pointer; it is null for strings.
        const void* word;
        void* value;
    };

    struct Op {
        int kind;
        std::string text;
        const void* word;
        // Selects the case-insensitive forms and has a meaning for string keys alone.
        bool ignoreCase;
    };

    void* put(const Op& op, void* value) {
        auto& chain = chains_[indexOf(op)];
        for (Entry& e : chain)
            if (matches(e, op)) {
                void* old = e.value;
                // The key text changes along with the value, but the entry stays in its chain.
                // With 50 buckets, put_i of "A" over "a" leaves an "A" in chain 47, where
                // get("A"), which looks in chain 15, does not find it.
                e = {op.kind, op.text, op.word, value};
                return old;
            }
        chain.insert(chain.begin(), {op.kind, op.text, op.word, value});
        return nullptr;
    }
    void* get(const Op& op) const {
        // The first match from the head wins. This matters when a chain holds both "a" and "A" and
        // case is ignored: the newer entry answers.
        for (const Entry& e : chains_[indexOf(op)])
            if (matches(e, op)) return e.value;
        return nullptr;
    }
    void* remove(const Op& op) {
        auto& chain = chains_[indexOf(op)];
        // Takes out one match at most, so an older entry that differs in case stays behind.
        for (auto it = chain.begin(); it != chain.end(); ++it)
            if (matches(*it, op)) {
                void* value = it->value;
                chain.erase(it);
                return value;
            }
        return nullptr;
    }
    // Goes through the buckets in ascending order, each from its head, which is the order the
    // table's own enumeration has to follow.
    std::vector<void*> values() const {
        std::vector<void*> out;
        for (const auto& chain : chains_)
            for (const Entry& e : chain) out.push_back(e.value);
        return out;
    }
    int count() const {
        int n = 0;
        for (const auto& chain : chains_) n += static_cast<int>(chain.size());
        return n;
    }

private:
    // Borrows the table's index functions, so this class checks how chains behave and not the
    // hash. The hash of strings has its own reference further up.
    unsigned int indexOf(const Op& op) const {
        int n = static_cast<int>(chains_.size());
        if (op.kind == 0) return Hashtable::stringIndex(op.text.c_str(), n, op.ignoreCase);
        if (op.kind == 1) return Hashtable::objectIndex(op.word, n);
        return Hashtable::intIndex(static_cast<int>(reinterpret_cast<std::intptr_t>(op.word)), n);
    }
    static bool matches(const Entry& e, const Op& op) {
        // Without this check, an integer and an object address with the same bits would match.
        if (e.kind != op.kind) return false;
        if (op.kind != 0) return e.word == op.word;
        return (op.ignoreCase ? strcasecmp(e.text.c_str(), op.text.c_str())
                              : std::strcmp(e.text.c_str(), op.text.c_str())) == 0;
    }
    // One list for each bucket, with the newest entry in front.
    std::vector<std::vector<Entry>> chains_;
};

}  // namespace

TEST(Hashtable, LargeTablesAgreeWithChainSearchOnRandomWork) {
    // Few buckets and a few hundred keys: the index is in use, keys in both
    // cases share chains, and the case-sensitive and -insensitive forms mix.
    static char objects[8];
    // Three letters in both cases and keys of one to five letters make repeats and matches that
    // differ only in case frequent.
    static const char kLetters[] = "aAbBcC";
    for (int buckets : {3, 50}) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << buckets << " buckets, seed " << seed);
            // A fixed seed repeats the same work, so the seed and bucket count in the trace are
            // enough to replay a failure.
            std::mt19937 rng(seed);
            Hashtable table(buckets);
            NaiveChains reference(buckets);
            std::vector<std::unique_ptr<std::string>> keys;  // the table borrows string keys
            std::vector<char> values(32);
            for (int step = 0; step < 6000; ++step) {
                // Members in braces are initialized from left to right, so the kind is drawn
                // before ignoreCase and the random sequence stays the same everywhere.
                NaiveChains::Op op{static_cast<int>(rng() % 3), {}, nullptr, rng() % 3 == 0};
                if (op.kind == 0) {
                    std::size_t length = 1 + rng() % 5;
                    for (std::size_t i = 0; i < length; ++i) op.text += kLetters[rng() % 6];
                } else if (op.kind == 1) {
                    op.word = &objects[rng() % 8];
                } else {
                    op.word =
                        reinterpret_cast<const void*>(static_cast<std::intptr_t>(rng() % 300));
                }
                // Used for integer keys alone; for an object it is merely a shortened address.
                const int key = static_cast<int>(reinterpret_cast<std::intptr_t>(op.word));
                const char* text = op.text.c_str();
                int action = static_cast<int>(rng() % 4);  // put twice as often as remove
                if (action <= 1) {
                    void* value = &values[rng() % values.size()];
                    if (op.kind == 0) {
                        // op ends with this step but the table keeps the pointer, so a put needs a
                        // copy that outlives it. The unique_ptr keeps the string in place when the
                        // vector grows. Lookups and removals can use op's own text.
                        keys.push_back(std::make_unique<std::string>(op.text));
                        text = keys.back()->c_str();
                    }
                    void* old = op.kind == 1    ? table.put(op.word, value)
                                : op.kind == 2  ? table.put(key, value)
                                : op.ignoreCase ? table.put_i(text, value)
                                                : table.put(text, value);
                    // Both sides have to return the same replaced value, or nullptr for a new key.
                    ASSERT_EQ(old, reference.put(op, value));
                } else if (action == 2) {
                    void* got = op.kind == 1    ? table.remove(op.word)
                                : op.kind == 2  ? table.remove(key)
                                : op.ignoreCase ? table.remove_i(text)
                                                : table.remove(text);
                    ASSERT_EQ(got, reference.remove(op));
                } else {
                    void* got = op.kind == 1    ? table.get(op.word)
                                : op.kind == 2  ? table.get(key)
                                : op.ignoreCase ? table.get_i(text)
                                                : table.get(text);
                    ASSERT_EQ(got, reference.get(op));
                }
            }
            EXPECT_EQ(table.getCount(), reference.count());
            // Compares positions too, which the return values of the single steps would not fully
            // show.
            EXPECT_EQ(valuesOf(table), reference.values());
        }
    }
}
