// String dictionaries: unique-prefix lookup and exact lookup.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kad/foundation/ExactStringHashtable.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/PartialStringMatchTable.hpp"
#include "kad/host/Allocator.hpp"
#include "testing/AllocationFailure.hpp"

using namespace kad;

namespace {

char o0, o1, o2, o3;
void* const kObjects[] = {&o0, &o1, &o2, &o3};

// get() as a value: the object, or `kAmbiguous` when the lookup throws.
char ambiguousMarker;
void* const kAmbiguous = &ambiguousMarker;
void* lookup(StringDictionary& d, const char* text) {
    try {
        return d.get(text);
    } catch (AmbiguousNameException* e) {
        delete e;
        return kAmbiguous;
    }
}

std::vector<void*> valuesOf(StringDictionary& d) {
    std::vector<void*> out;
    std::unique_ptr<Enumeration> e(d.elements());
    while (e->hasMoreElements()) out.push_back(e->nextElement());
    return out;
}

class PositionTable : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 4; ++i) table.put(kNames[i], kObjects[i]);
    }
    static constexpr const char* kNames[] = {"Position", "PositionMode", "PositionLimit",
                                             "positron"};
    PartialStringMatchTable table;
};

}  // namespace

TEST_F(PositionTable, UniqueLengthsFollowInsertionOrder) {
    const std::size_t expected[] = {8, 9, 9, 6};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table.uniqueLengthOf(kNames[i]), expected[i]) << kNames[i];
}

TEST_F(PositionTable, PrefixSelectsTheOnlyNameItIdentifies) {
    struct Case {
        const char* text;
        void* expected;
    } cases[] = {
        {"Position", &o0},  {"POSITION", &o0},      {"pOsItIoN", &o0}, {"PositionM", &o1},
        {"PositionL", &o2}, {"positr", &o3},        {"Positr", &o3},   {"Posit", kAmbiguous},
        {"P", kAmbiguous},  {"positrons", nullptr}, {"Q", nullptr},    {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(lookup(table, c.text), c.expected);
    }
}

TEST_F(PositionTable, RemovalDoesNotLowerOtherUniqueLengths) {
    table.remove("PositionM");  // a prefix removes nothing
    EXPECT_EQ(lookup(table, "PositionM"), &o1);
    table.remove("positionmode");
    EXPECT_EQ(lookup(table, "PositionM"), nullptr);
    EXPECT_EQ(table.uniqueLengthOf("Position"), 8u);
    EXPECT_EQ(lookup(table, "Positio"), kAmbiguous);
    EXPECT_EQ(valuesOf(table), (std::vector<void*>{&o0, &o2, &o3}));
}

TEST_F(PositionTable, ContainsKeyNeedsTheWholeName) {
    EXPECT_TRUE(table.containsKey("POSITRON"));
    EXPECT_FALSE(table.containsKey("positr"));
    EXPECT_FALSE(table.containsKey(nullptr));
}

TEST(PartialStringMatchTable, ContainsKeyIsFalseForAPrefixThatGetResolves) {
    PartialStringMatchTable table;
    table.put("positron", &o3);
    EXPECT_EQ(table.get("Posit"), &o3);
    EXPECT_FALSE(table.containsKey("Posit"));
}

TEST(PartialStringMatchTable, PutOfAnotherCaseReplacesAndMovesToTheEnd) {
    PartialStringMatchTable table;
    table.put("Name", &o0);
    table.put("nobody", &o1);
    table.put("NAME", &o2);
    EXPECT_EQ(valuesOf(table), (std::vector<void*>{&o1, &o2}));
    EXPECT_EQ(table.get("name"), &o2);
    table.put("", &o3);
    table.put(nullptr, &o3);
    EXPECT_EQ(valuesOf(table).size(), 2u);
}

TEST(PartialStringMatchTable, SingleLetterSelectsTheOnlyNameOfItsBucketAndEnumeratesByBucket) {
    PartialStringMatchTable table;
    table.put("Parent", &o0);
    table.put("Name", &o1);
    EXPECT_EQ(table.get("N"), &o1);
    EXPECT_EQ(table.get("p"), &o0);
    EXPECT_EQ(valuesOf(table), (std::vector<void*>{&o1, &o0}));
    PartialStringMatchTable empty;
    EXPECT_TRUE(valuesOf(empty).empty());
}

TEST(ExactStringHashtable, CaseSensitivityIsFixedAtConstruction) {
    ExactStringHashtable folded(false), exact(true);
    folded.put("Name", &o0);
    exact.put("Name", &o0);
    EXPECT_EQ(folded.get("nAME"), &o0);
    EXPECT_EQ(exact.get("nAME"), nullptr);
    EXPECT_EQ(exact.get("Name"), &o0);
    EXPECT_EQ(exact.put("Name", &o1), &o0);
    EXPECT_EQ(exact.remove("Name"), &o1);
    exact.put("empty", nullptr);
    EXPECT_FALSE(exact.containsKey("empty"));
}

TEST(PartialStringMatchTable, OutOfMemoryAtAnyStepOfAPutLeavesTheTableAsItWas) {
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        PartialStringMatchTable table;
        table.put("Position", &o0);
        bool failed = false;
        try {
            kad::AllocationFailureScope fail(kad::AllocationFailureScope::Kind::Nth, n);
            table.put("PositionMode", &o1);  // same bucket: entry, then its index records
            table.put("Name", &o2);          // new bucket: node, its indexes, entry
        } catch (kad::OutOfMemoryException* e) {
            delete e;
            failed = true;
        }
        EXPECT_EQ(table.get("Position"), &o0);
        if (!failed) {
            EXPECT_EQ(table.get("N"), &o2);
            break;
        }
        ASSERT_LT(n, 20);
    }
}

TEST(PartialStringMatchTable, OutOfMemoryAtAnyStepOfAPutIntoALargeBucketLeavesTheTableAsItWas) {
    // Buckets of sizes at which the next name builds the index, grows its
    // hash or a block of its sorted order, splits a block, or grows the list
    // of blocks (names in order fill the last block: 64 + 32k names leave it
    // full); the new name lands among the others or after them. After a
    // refusal the table answers every lookup as one that never saw the name,
    // and takes the name when asked again.
    for (auto [sizeCase, lastCase] : {std::pair{8, false},
                                      {16, false},
                                      {32, true},
                                      {64, false},
                                      {64, true},
                                      {160, true},
                                      {300, false}}) {
        // Plain locals: the lambdas below capture them.
        const int size = sizeCase;
        const bool last = lastCase;
        std::vector<std::string> names;
        for (int i = 0; i < size; ++i) names.push_back("n" + std::to_string(1000 + 2 * i));
        std::vector<char> objects(names.size() + 1);
        const std::string added = last ? "n9" : "n" + std::to_string(1000 + size - 1);
        auto fill = [&](PartialStringMatchTable& table) {
            for (int i = 0; i < size; ++i) table.put(names[i].c_str(), &objects[i]);
        };
        auto sameAnswers = [&](PartialStringMatchTable& table, PartialStringMatchTable& expected) {
            std::vector<std::string> texts = names;
            texts.push_back(added);
            for (const std::string& name : texts)
                for (std::size_t length = 2; length <= name.size(); ++length) {
                    const std::string text = name.substr(0, length);
                    ASSERT_EQ(lookup(table, text.c_str()), lookup(expected, text.c_str())) << text;
                }
            EXPECT_EQ(valuesOf(table), valuesOf(expected));
        };
        PartialStringMatchTable without, with;
        fill(without);
        fill(with);
        with.put(added.c_str(), &objects[size]);
        for (long n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << size << " names, allocation " << n);
            PartialStringMatchTable table;
            fill(table);
            bool failed = false;
            try {
                kad::AllocationFailureScope fail(kad::AllocationFailureScope::Kind::Nth, n);
                table.put(added.c_str(), &objects[size]);
            } catch (kad::OutOfMemoryException* e) {
                delete e;
                failed = true;
            }
            if (!failed) {
                sameAnswers(table, with);
                break;
            }
            sameAnswers(table, without);
            table.put(added.c_str(), &objects[size]);
            sameAnswers(table, with);
            ASSERT_LT(n, 20);
        }
    }
}

TEST(PartialStringMatchTable, OutOfMemoryWhileEnumeratingLeavesNothingBehind) {
    // Two buckets of two names each: every bucket is collected when reached,
    // the first one while the enumeration is made. A failure at any of those
    // steps must leave no collection behind (the leak check of the sanitizer
    // build sees one).
    PartialStringMatchTable table;
    table.put("Position", &o0);
    table.put("PositionMode", &o1);
    table.put("Name", &o2);
    table.put("Number", &o3);
    const std::vector<void*> all = valuesOf(table);
    ASSERT_EQ(all.size(), 4u);
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        std::vector<void*> seen;
        bool failed = false;
        try {
            kad::AllocationFailureScope fail(kad::AllocationFailureScope::Kind::Nth, n);
            std::unique_ptr<Enumeration> e(table.elements());
            while (e->hasMoreElements()) seen.push_back(e->nextElement());
        } catch (kad::OutOfMemoryException* e) {
            delete e;
            failed = true;
        }
        if (!failed) {
            EXPECT_EQ(seen, all);
            break;
        }
        ASSERT_LT(n, 20);
    }
}

namespace {

// The table as a pass over each bucket in insertion order, written from the
// rules alone: a reference for the randomized comparison below.
class NaivePartialTable {
public:
    struct Entry {
        std::string name;
        void* object;
        std::size_t unique;
    };

    static bool beginsWith(const std::string& name, const std::string& text) {
        return name.size() >= text.size() &&
               strncasecmp(name.c_str(), text.c_str(), text.size()) == 0;
    }

    // The identified entry, else the last candidate, else -1.
    int find(const std::string& text) const {
        const auto& b = bucket(text);
        int last = -1;
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (!beginsWith(b[i].name, text)) continue;
            if (b[i].unique <= text.size()) return static_cast<int>(i);
            last = static_cast<int>(i);
        }
        return last;
    }

    void* get(const std::string& text) const {
        if (text.empty()) return nullptr;
        int i = find(text);
        if (i < 0) return nullptr;
        const Entry& e = bucket(text)[i];
        return e.unique > text.size() ? kAmbiguous : e.object;
    }

    bool containsKey(const std::string& name) const {
        if (name.empty()) return false;
        int i = find(name);
        return i >= 0 && bucket(name)[i].name.size() == name.size();
    }

    void remove(const std::string& name) {
        if (containsKey(name)) bucket(name).erase(bucket(name).begin() + find(name));
    }

    void put(const std::string& n, void* object) {
        if (n.empty()) return;
        remove(n);
        auto& b = bucket(n);
        std::size_t m = 1, length = n.size();
        for (Entry& e : b) {
            const std::string& s = e.name;
            if (s.size() < m || strncasecmp(s.c_str(), n.c_str(), m) != 0) continue;
            while (m < s.size() && m < length && std::tolower(s[m]) == std::tolower(n[m])) ++m;
            if ((m < s.size() && m < length) || s.size() > m)
                e.unique = std::max(e.unique, m + 1);
            else
                e.unique = m;
            if (m < length) ++m;
        }
        b.push_back({n, object, m});
    }

    std::size_t uniqueLengthOf(const std::string& name) const {
        if (name.empty()) return 0;
        for (const Entry& e : bucket(name))
            if (strcasecmp(e.name.c_str(), name.c_str()) == 0) return e.unique;
        return 0;
    }

    std::vector<void*> values() const {
        std::vector<void*> out;
        for (const auto& b : buckets_)
            for (const Entry& e : b) out.push_back(e.object);
        return out;
    }

private:
    std::vector<Entry>& bucket(const std::string& t) {
        return buckets_[std::tolower(static_cast<unsigned char>(t[0]))];
    }
    const std::vector<Entry>& bucket(const std::string& t) const {
        return buckets_[std::tolower(static_cast<unsigned char>(t[0]))];
    }
    std::vector<Entry> buckets_[256];
};

// Names from a small alphabet in two cases, so that prefixes, shared
// prefixes and case variants are common.
std::string randomName(std::mt19937& rng, std::size_t maxLength) {
    static const char kLetters[] = "abAB";
    std::size_t length = 1 + rng() % maxLength;
    std::string s;
    for (std::size_t i = 0; i < length; ++i) s += kLetters[rng() % 4];
    return s;
}

}  // namespace

TEST(PartialStringMatchTable, AgreesWithAPassOverTheBucketOnRandomWork) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const std::size_t maxLength = 2 + seed % 6;
        PartialStringMatchTable table;
        NaivePartialTable reference;
        std::vector<std::unique_ptr<std::string>> names;  // the table borrows them
        std::vector<char> objects(64);
        for (int step = 0; step < 400; ++step) {
            std::string name = randomName(rng, maxLength);
            switch (rng() % 8) {
                case 0:
                case 1:
                case 2: {
                    void* object = &objects[rng() % objects.size()];
                    names.push_back(std::make_unique<std::string>(name));
                    table.put(names.back()->c_str(), object);
                    reference.put(name, object);
                    break;
                }
                case 3:
                    table.remove(name.c_str());
                    reference.remove(name);
                    break;
                case 4:
                    ASSERT_EQ(table.containsKey(name.c_str()), reference.containsKey(name)) << name;
                    break;
                case 5:
                    ASSERT_EQ(table.uniqueLengthOf(name.c_str()), reference.uniqueLengthOf(name))
                        << name;
                    break;
                default:
                    ASSERT_EQ(lookup(table, name.c_str()), reference.get(name)) << name;
            }
        }
        EXPECT_EQ(valuesOf(table), reference.values());
    }
}

TEST(PartialStringMatchTable, LargeBucketsAgreeWithAPassOverTheBucketWhileGrowingAndShrinking) {
    // Thousands of long names in two buckets, many sharing their first eight
    // letters: the sorted index splits its blocks as they fill, and drops
    // them as the second half of the run removes most names again.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const std::size_t maxLength = 9 + seed * 2;
        PartialStringMatchTable table;
        NaivePartialTable reference;
        std::vector<std::unique_ptr<std::string>> names;  // the table borrows them
        std::vector<char> objects(64);
        const int steps = 12000;
        for (int step = 0; step < steps; ++step) {
            const bool growing = step < steps / 2;
            const unsigned kind = rng() % 10;
            std::string name = randomName(rng, maxLength);
            if (kind < (growing ? 6u : 1u)) {
                void* object = &objects[rng() % objects.size()];
                names.push_back(std::make_unique<std::string>(name));
                table.put(names.back()->c_str(), object);
                reference.put(name, object);
            } else if (kind < 7) {
                // Mostly names that are stored, in another case now and then.
                std::string gone =
                    !names.empty() && rng() % 4 ? *names[rng() % names.size()] : name;
                if (rng() % 2) gone[0] = static_cast<char>(std::toupper(gone[0]));
                table.remove(gone.c_str());
                reference.remove(gone);
            } else if (kind == 7) {
                ASSERT_EQ(table.containsKey(name.c_str()), reference.containsKey(name)) << name;
                ASSERT_EQ(table.uniqueLengthOf(name.c_str()), reference.uniqueLengthOf(name))
                    << name;
            } else {
                // A random text, then a prefix of a name that was stored.
                ASSERT_EQ(lookup(table, name.c_str()), reference.get(name)) << name;
                if (names.empty()) continue;
                const std::string& stored = *names[rng() % names.size()];
                std::string text = stored.substr(0, 1 + rng() % stored.size());
                ASSERT_EQ(lookup(table, text.c_str()), reference.get(text)) << text;
            }
        }
        EXPECT_EQ(valuesOf(table), reference.values());
    }
}

TEST(PartialStringMatchTable, LongSharedStemsAgreeWithAPassOverTheBucket) {
    // Names that share a stem of 7 to 17 letters and go on with a short
    // random tail: names tie in the first bytes the sorted index keeps of
    // each, and must be told apart by the letters past them.
    for (std::size_t stem : {7u, 8u, 11u, 12u, 13u, 16u, 17u}) {
        SCOPED_TRACE(stem);
        std::mt19937 rng(static_cast<unsigned>(stem));
        const std::string prefix = std::string("Ab").append(stem - 2, 'a');
        PartialStringMatchTable table;
        NaivePartialTable reference;
        std::vector<std::unique_ptr<std::string>> names;  // the table borrows them
        std::vector<char> objects(16);
        for (int step = 0; step < 3000; ++step) {
            // Tails may be empty, so stems and their prefixes are names too.
            std::string name = prefix.substr(0, stem - rng() % 3) + randomName(rng, 4);
            if (rng() % 5 == 0) name.pop_back();
            const unsigned kind = rng() % 8;
            if (kind < 4) {
                void* object = &objects[rng() % objects.size()];
                names.push_back(std::make_unique<std::string>(name));
                table.put(names.back()->c_str(), object);
                reference.put(name, object);
            } else if (kind == 4) {
                table.remove(name.c_str());
                reference.remove(name);
            } else {
                ASSERT_EQ(table.uniqueLengthOf(name.c_str()), reference.uniqueLengthOf(name))
                    << name;
                ASSERT_EQ(lookup(table, name.c_str()), reference.get(name)) << name;
                const std::string text = name.substr(0, 1 + rng() % name.size());
                ASSERT_EQ(lookup(table, text.c_str()), reference.get(text)) << text;
            }
        }
        EXPECT_EQ(valuesOf(table), reference.values());
    }
}

TEST(PartialStringMatchTable, ManyNamesStayFoundByNameAndPrefix) {
    // Ten thousand names of one bucket: each is found whole, by its shortest
    // prefix no other name shares and in capitals; shorter prefixes shared
    // by several names are ambiguous.
    PartialStringMatchTable table;
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i) names.push_back("prop" + std::to_string(i) + "x");
    std::vector<char> objects(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) table.put(names[i].c_str(), &objects[i]);
    for (std::size_t i = 0; i < names.size(); i += 97) {
        SCOPED_TRACE(names[i]);
        std::string upper = names[i];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(table.get(names[i].c_str()), &objects[i]);
        EXPECT_EQ(table.get(upper.c_str()), &objects[i]);
        // Without the final letter: "prop12" is shared with "prop120x" and
        // others, "prop1234" selects "prop1234x" alone.
        std::string digits = names[i].substr(0, names[i].size() - 1);
        bool shared = i >= 1 && i < 1000;
        EXPECT_EQ(lookup(table, digits.c_str()), shared ? kAmbiguous : &objects[i]);
    }
    EXPECT_EQ(lookup(table, "prop"), kAmbiguous);
    EXPECT_EQ(valuesOf(table).front(), &objects[0]);
}

TEST(ExactStringHashtable, ManyNamesAreFoundExactlyOrIgnoringCase) {
    ExactStringHashtable exact(true), folded(false);
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) names.push_back("Class" + std::to_string(i));
    std::vector<char> objects(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        exact.put(names[i].c_str(), &objects[i]);
        folded.put(names[i].c_str(), &objects[i]);
    }
    for (std::size_t i = 0; i < names.size(); i += 7) {
        std::string lower = names[i];
        lower[0] = 'c';
        EXPECT_EQ(exact.get(names[i].c_str()), &objects[i]);
        EXPECT_EQ(exact.get(lower.c_str()), nullptr);
        EXPECT_EQ(folded.get(lower.c_str()), &objects[i]);
        EXPECT_EQ(folded.remove(lower.c_str()), &objects[i]);
        EXPECT_FALSE(folded.containsKey(names[i].c_str()));
    }
}
