// String dictionaries: unique-prefix lookup and exact lookup.
#include <gtest/gtest.h>

#include <memory>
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
    static constexpr const char* kNames[] = {"Position", "PositionMode", "PositionLimit", "positron"};
    PartialStringMatchTable table;
};

}  // namespace

TEST_F(PositionTable, UniqueLengthsFollowInsertionOrder) {
    const std::size_t expected[] = {8, 9, 9, 6};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(table.uniqueLengthOf(kNames[i]), expected[i]) << kNames[i];
}

TEST_F(PositionTable, PrefixSelectsTheOnlyNameItIdentifies) {
    struct Case {
        const char* text;
        void* expected;
    } cases[] = {
        {"Position", &o0},  {"POSITION", &o0},     {"pOsItIoN", &o0}, {"PositionM", &o1},
        {"PositionL", &o2}, {"positr", &o3},       {"Positr", &o3},   {"Posit", kAmbiguous},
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
            table.put("PositionMode", &o1);  // same bucket: entry, then the grown vector
            table.put("Name", &o2);          // new bucket: node, its vector, entry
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
