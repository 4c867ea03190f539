// Enumerated string types: names, prefixes, visibilities, numbering and memory.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TypeTesting.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/types/EnumStringType.hpp"
#include "kad/types/NumberTypes.hpp"
#include "kad/types/StringTypes.hpp"
#include "support/RecordingHost.hpp"
#include "testing/AllocationFailure.hpp"

using namespace kad;
using kad::test::hostCopyOf;
using kad::test::Text;
using kad::test::throwsOutOfMemory;
using kad::test::Value;

namespace {

// The text of `value`, or "(null)".
std::string text(TypedEnumStringType& type, int value) {
    // The conversion takes the address of a value rather than the value, so the int is put into a
    // 32-bit cell first.
    std::int32_t cell = value;
    return Text(type.convertToString(&cell)).str();
}

// The value `name` converts to; -999 when the conversion raises.
int valueOf(TypedEnumStringType& type, const char* name) {
    try {
        // The int is read while v is in scope, because v holds the converted value only until the
        // end of the block.
        Value v(&type, type.convertFromString(name));
        return v.as<std::int32_t>();
    } catch (Exception* e) {
        // Exceptions are thrown as pointers, so the handler that catches one also deletes it. No
        // test in this file gives a name the value -999, so it cannot be mistaken for a converted
        // value.
        delete e;
        return -999;
    }
}

// Keeps the enumeration's order, and any repeated values, so that callers can check both. The
// enumeration belongs to the caller, which is why it is deleted here.
std::vector<int> possibleValues(KaDataType& type) {
    std::vector<int> values;
    Enumeration* all = type.getPossibleValues();
    while (all->hasMoreElements())
        values.push_back(*static_cast<std::int32_t*>(all->nextElement()));
    // Past its last element an enumeration must answer null, not raise.
    EXPECT_EQ(all->nextElement(), nullptr);
    delete all;
    return values;
}

// True when `f` throws an E* or a pointer to a class derived from E. An exception of another type
// is not caught here and fails the calling test. E has to be named at the call, while F is
// deduced.
template <typename E, typename F>
bool throwsAs(F&& f) {
    try {
        f();
    } catch (E* e) {
        delete e;
        return true;
    }
    return false;
}

}  // namespace

// With no number given, values start at 0 and count up, so "off" is 0 and "on" is 1. Value 2 then
// has no name, and its text is null.
TEST(EnumStringType, NamesMatchIgnoringCaseAndByUniquePrefix) {
    EnumStringType type("test.Switch");
    type.addEnumValue("off");
    type.addEnumValue("on");
    EXPECT_EQ(valueOf(type, "off"), 0);
    EXPECT_EQ(valueOf(type, "on"), 1);
    EXPECT_EQ(valueOf(type, "ON"), 1);
    // "of" begins "off" but not "on", so it is unique; a lone "o" would begin both names.
    EXPECT_EQ(valueOf(type, "of"), 0);
    EXPECT_EQ(text(type, 1), "on");
    EXPECT_EQ(text(type, 2), "(null)");
    EXPECT_EQ(Text(type.convertToString(nullptr)).str(), "(null)");
    EXPECT_EQ(possibleValues(type), (std::vector<int>{0, 1}));
    EXPECT_STREQ(type.getEnumString(0), "off");
}

TEST(EnumStringType, AmbiguousPrefixIsNoName) {
    EnumStringType type("test.Mode");
    type.addEnumValue("Position");
    type.addEnumValue("PositionMode");
    try {
        // The conversion must raise here, so the next line runs only if it wrongly returns.
        Value v(&type, type.convertFromString("Pos"));
        ADD_FAILURE() << "an ambiguous prefix was converted";
    } catch (ErrorIdException* e) {
        EXPECT_STREQ(e->getId(), "TARSEL:class:InvalidEnumString");
        delete e;
    }
    EXPECT_TRUE(type.isEnumNameAmbiguous("Pos"));
    // "PositionM" begins one name and "Size" begins none. Neither is ambiguous, yet only the first
    // converts, as the checks below show.
    EXPECT_FALSE(type.isEnumNameAmbiguous("PositionM"));
    EXPECT_FALSE(type.isEnumNameAmbiguous("Size"));
    // Looking up an entry's value by an ambiguous name quietly gives null, whereas asking for its
    // message or removing it raises AmbiguousNameException.
    EXPECT_EQ(type.getEnumValue("Pos"), nullptr);
    EXPECT_EQ(valueOf(type, "Position"), 0);  // a whole name is never ambiguous
    EXPECT_EQ(valueOf(type, "PositionM"), 1);
    EXPECT_EQ(valueOf(type, "Size"), -999);
    EXPECT_TRUE(throwsAs<AmbiguousNameException>([&] { type.getEnumGrandfatheredMessage("Pos"); }));
    EXPECT_TRUE(throwsAs<AmbiguousNameException>([&] { type.removeEnumValue("Pos"); }));
    // The refused removal must not have taken either entry away.
    EXPECT_EQ(type.getEnumLength(), 2);
}

// The next number is one more than the largest value so far, not one more than the last value
// added. After 5, 6 and 2 the largest is still 6, so "seven" gets 7 and "eight" gets 8. The second
// argument may be a value, a visibility or a message, and the last two leave the numbering to the
// type.
TEST(EnumStringType, UnnumberedNamesFollowTheLargestValue) {
    EnumStringType type("test.Numbers");
    type.addEnumValue("five", 5);
    type.addEnumValue("six");
    type.addEnumValue("two", 2);
    type.addEnumValue("seven", EnumHidden);
    type.addEnumValue("eight", "use seven");
    EXPECT_EQ(valueOf(type, "six"), 6);
    EXPECT_EQ(valueOf(type, "two"), 2);
    EXPECT_EQ(valueOf(type, "seven"), 7);
    EXPECT_EQ(valueOf(type, "eight"), 8);
    EXPECT_EQ(type.getNextValue(), 9);
    type.addEnumValue("largest", INT_MAX);  // nothing can follow it
    // INT_MAX + 1 would overflow, so the next value stays at INT_MAX.
    EXPECT_EQ(type.getNextValue(), INT_MAX);
}

TEST(EnumStringType, VisibilityDecidesWhatIsProducedAndOffered) {
    EnumStringType type("test.Visibility");
    type.addEnumValue("off", 0);
    type.addEnumValue("on", 1);
    type.addEnumValue("yes", 1, "Use on instead");     // grandfathered, value has a name
    type.addEnumValue("legacy", 7, "No longer used");  // grandfathered, value has none
    type.addEnumValue("secret", 3, EnumHidden);
    type.addEnumValue("alsoOn", 1, EnumListed);  // second listed name of 1

    // A name converts to its value even when it is hidden or grandfathered, but the text of a
    // value never comes from a grandfathered name. So "yes" gives 1 and 1 gives back "on", while
    // 7, which has only "legacy", has no text and no visibility.
    struct Case {
        const char* name;
        int value;         // what the name converts to
        const char* text;  // the text of that value
        int visibility;    // of that value
        const char* message;
    } cases[] = {
        {"off", 0, "off", EnumListed, nullptr},
        {"on", 1, "on", EnumListed, nullptr},
        {"yes", 1, "on", EnumListed, "Use on instead"},
        {"legacy", 7, "(null)", EnumNoVisibility, "No longer used"},
        {"secret", 3, "secret", EnumHidden, nullptr},
        {"alsoOn", 1, "on", EnumListed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valueOf(type, c.name), c.value);
        EXPECT_EQ(text(type, c.value), c.text);
        std::int32_t cell = c.value;
        EXPECT_EQ(type.getEnumVisibility(&cell), c.visibility);
        const char* message = type.getEnumGrandfatheredMessage(c.name);
        // Both sides turn a null message into "(none)", because a std::string must not be compared
        // with a null pointer.
        EXPECT_EQ(std::string(message ? message : "(none)"), c.message ? c.message : "(none)");
    }
    // The length counts every entry, hidden and grandfathered ones included.
    EXPECT_EQ(type.getEnumLength(), 6);
    // Only listed entries are offered, and each one gives its value: 0 for "off", 1 for "on" and 1
    // again for "alsoOn". The hidden 3 and the grandfathered 7 are left out.
    EXPECT_EQ(possibleValues(type), (std::vector<int>{0, 1, 1}));
}

TEST(EnumStringType, RemovingTheTextOfAValuePassesItToTheNextName) {
    EnumStringType type("test.Remove");
    type.addEnumValue("on", 1);
    type.addEnumValue("legacy", 1, "old");
    type.addEnumValue("enabled", 1, EnumHidden);
    type.addEnumValue("off", 0);
    type.removeEnumValue(1);  // the text of 1 goes; the hidden name takes over
    EXPECT_EQ(text(type, 1), "enabled");
    // Removal by name accepts a unique prefix too, and "enab" begins only "enabled".
    type.removeEnumValue("enab");
    EXPECT_EQ(text(type, 1), "(null)");  // only the grandfathered name is left
    type.removeEnumValue(1);             // which cannot be removed by value
    EXPECT_EQ(valueOf(type, "legacy"), 1);
    // Removing a name that matches nothing is not an error. "legacy" and "off" remain.
    type.removeEnumValue("nothing");
    EXPECT_EQ(type.getEnumLength(), 2);
}

TEST(EnumStringType, ANameEqualIgnoringCaseReplacesTheEntry) {
    EnumStringType type("test.Replace");
    type.addEnumValue("on", 1);
    type.addEnumValue("off", 0);
    type.addEnumValue("onward", 2);  // merely begins with "on": a new entry
    // "ON" equals "on" apart from case, so the old entry goes, and with it the only name of value
    // 1. The new entry joins at the end, which keeps the count at 3 and makes the order of values
    // 0, 2, 5.
    type.addEnumValue("ON", 5);
    EXPECT_EQ(type.getEnumLength(), 3);
    EXPECT_EQ(text(type, 1), "(null)");
    EXPECT_EQ(text(type, 5), "ON");
    EXPECT_EQ(valueOf(type, "on"), 5);
    EXPECT_EQ(possibleValues(type), (std::vector<int>{0, 2, 5}));  // appended last
}

TEST(EnumStringType, ZeroValueIsTheFirstEntrysValue) {
    EnumStringType empty("test.Empty");
    EXPECT_EQ(empty.getZeroValue(), nullptr);
    EnumStringType type("test.Zero");
    type.addEnumValue("three", 3);
    type.addEnumValue("four", 4);
    // The zero value is 3 here, not 0: it follows the order of the entries, whatever their
    // numbers. A type without entries has no zero value and answers null.
    Value zero(&type, type.getZeroValue());
    ASSERT_NE(zero.get(), nullptr);
    EXPECT_EQ(zero.as<std::int32_t>(), 3);
    EXPECT_NE(zero.get(), type.getEnumValue("three"));  // a new value, not the entry's own
}

TEST(EnumStringType, ValuesAreThoseOfTheValueType) {
    EnumStringType type("test.Values");
    type.addEnumValue("a");
    EXPECT_STREQ(type.getName(), "test.Values");
    EXPECT_STREQ(type.getDeclarationName(), "int32_T");
    EXPECT_STREQ(type.getCategoryName(), "Fundamental");
    EXPECT_EQ(type.getStorageCategory(), 3);
    EXPECT_EQ(type.getSizeInBits(), 32);
    EXPECT_TRUE(type.isEnumeration());
    EXPECT_FALSE(type.isArray());
    EXPECT_EQ(type.getSaveFormat(), 2);
    // The type itself plays both of these roles. Each cast converts its address to the base class
    // that the method returns, so that like pointers are compared.
    EXPECT_EQ(type.getEnumerationType(), static_cast<EnumerationType*>(&type));
    EXPECT_EQ(type.getStringConversion(), static_cast<StringConversion*>(&type));
    EXPECT_EQ(type.getEnumValueType(), IntDataType::getType());
    EXPECT_FALSE(type.getFlag());
    EXPECT_EQ(type.convertFrom("int32", nullptr), nullptr);
}

TEST(EnumStringType, TypedEnumerationsFindTheTextOfEqualValues) {
    // Values are looked up by equality, not by address: the caller's string
    // or number is never the entry's own copy.
    TypedEnumStringType colours("test.Colour", StringType::getType(), true);
    // Values are passed as pointers to non-const data, so the strings are arrays, not literals.
    // `probe` below has the same text as `blue` at another address.
    char red[] = "red value", blue[] = "blue value";
    colours.addEnumValue("Red", red, EnumListed);
    colours.addEnumValue("Blue", blue, EnumListed);
    char probe[] = "blue value";
    EXPECT_STREQ(colours.getEnumString(probe), "Blue");
    EXPECT_TRUE(colours.getFlag());
    // Prefixes ignore case as well, so "r" finds "Red". The conversion yields the entry's value,
    // not its name.
    Value fromText(&colours, colours.convertFromString("r"));
    EXPECT_STREQ(static_cast<char*>(fromText.get()), "red value");
    // The cast marks the argument as a value; a bare char array would fit a parameter for names
    // better.
    colours.removeEnumValue(static_cast<void*>(probe));
    EXPECT_EQ(colours.getEnumLength(), 1);

    TypedEnumStringType sizes("test.Size", DoubleDataType::getType(), false);
    double small = 0.0, large = 10.5;
    sizes.addEnumValue("small", &small, EnumListed);
    sizes.addEnumValue("large", &large, EnumListed);
    // -0.0 equals 0.0 although their bits differ, so a comparison of raw bytes would not find
    // "small".
    double negativeZero = -0.0, tenAndAHalf = 10.5;
    EXPECT_STREQ(sizes.getEnumString(&negativeZero), "small");
    EXPECT_STREQ(sizes.getEnumString(&tenAndAHalf), "large");
}

TEST(EnumStringType, TheHostsConversionIsMadeOnceAndOwnedByTheType) {
    struct Made final : TarselConversion {
        // Each instance adds one to the caller's counter and its destructor takes one off, so
        // `live` shows whether the type has deleted its conversion.
        explicit Made(int* live) : live(live) { ++*live; }
        ~Made() override { --*live; }
        void* convertFromTarsel(HostArray*) override { return nullptr; }
        HostArray* convertToTarsel(void*) override { return nullptr; }
        int* live;
    };
    struct Attached final : AttachedTarselConversion {
        void* convertFromTarsel(HostArray*) override { return nullptr; }
        HostArray* convertToTarsel(void*) override { return nullptr; }
        // Records each type it is asked about, which lets the test tell one request from two.
        TarselConversion* getSubTypeTarselConversion(KaDataType* type) override {
            asked.push_back(type);
            return new Made(&live);
        }
        std::vector<KaDataType*> asked;
        int live = 0;
    } attached;

    {
        EnumStringType type("test.Converted");
        // This null answer must not be remembered: the same type has to find a conversion once fMc
        // is set.
        EXPECT_EQ(type.getTarselConversion(), nullptr);  // no host conversion
        TypedEnumStringType::fMc = &attached;
        TarselConversion* conversion = type.getTarselConversion();
        ASSERT_NE(conversion, nullptr);
        // The second call returns the same object without asking the host again, so `asked` holds
        // a single entry.
        EXPECT_EQ(type.getTarselConversion(), conversion);
        EXPECT_EQ(attached.asked, std::vector<KaDataType*>{&type});
        EXPECT_EQ(attached.live, 1);
    }
    // The type went out of scope with the block above and must have deleted its conversion.
    EXPECT_EQ(attached.live, 0);
    // fMc is static and `attached` is a local, so it is cleared before the test ends; later tests
    // would otherwise see a dangling pointer.
    TypedEnumStringType::fMc = nullptr;
}

TEST(EnumStringType, FailedAdditionsLeaveTheTypeAsItWas) {
    // Declared before the type, so the host outlives it even if the test ends early.
    test::RecordingHost host;
    auto type = std::make_unique<EnumStringType>("test.Memory");
    type->addEnumValue("first", 1);
    type->addEnumValue("second", 2, "grandfathered");
    // The name table makes the bucket of a first letter once and keeps it;
    // make the bucket of "third" before counting.
    type->addEnumValue("t", 9);
    type->removeEnumValue("t");
    // Enough failing positions to reach every allocation of an addition.
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        long before = host.liveBlocks();
        bool failed;
        {
            // The inner block ends the scope before anything is checked, since the checks below
            // may allocate memory themselves.
            AllocationFailureScope failing(AllocationFailureScope::Kind::Nth, n);
            failed = throwsOutOfMemory([&] { type->addEnumValue("third", 3, "message"); });
        }
        // Once n exceeds the number of allocations an addition makes, the addition succeeds.
        // Removing the entry must then bring the block count back to where it was.
        if (!failed) {
            type->removeEnumValue("third");
            EXPECT_EQ(host.liveBlocks(), before);
            continue;
        }
        // A failed addition must release whatever it had already allocated and leave no trace of
        // "third" in the count or the lookup.
        EXPECT_EQ(host.liveBlocks(), before);
        EXPECT_EQ(type->getEnumLength(), 2);
        EXPECT_EQ(type->getEnumValue("third"), nullptr);
        EXPECT_EQ(text(*type, 1), "first");
    }
    long withType = host.liveBlocks();
    type.reset();
    EXPECT_LT(host.liveBlocks(), withType);
}
