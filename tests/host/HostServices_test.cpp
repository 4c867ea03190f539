// Warnings, allocator failure injection, text helpers, regular expressions, host arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kad/host/Allocator.hpp"
#include "kad/host/HostArray.hpp"
#include "kad/host/Regex.hpp"
#include "kad/host/Text.hpp"
#include "kad/host/Warnings.hpp"
#include "support/RecordingHost.hpp"
#include "testing/AllocationFailure.hpp"

using namespace kad;

// Exercises the host services through their free functions and shared default objects. The warning
// log outlives a single test, so its capacity and callback are set back by hand, while a recording
// host and injected allocation failures last for a scope and end with it. Inside such a scope the
// ordinary calls, such as hostAllocate and issueWarning, stay the same; only what answers them
// changes.
TEST(WarningLog, KeepsTheNewestWarningsUpToItsCapacity) {
    WarningLog& log = warningLog();
    log.setCapacity(2);
    for (int i = 0; i < 3; ++i)
        issueWarning(makeMessageId("TARSEL:listener", "RecursionLimitExceeded", i));
    ASSERT_EQ(log.entries().size(), 2u);
    // Arguments 0, 1 and 2 were issued with room for two, so 0 was dropped and the front is now
    // the oldest one kept.
    EXPECT_EQ(log.entries().front().message.args[0], MessageArg(std::int64_t{1}));
    EXPECT_EQ(log.count("TARSEL:listener:RecursionLimitExceeded"), 2u);
    log.setCapacity(WarningLog::kDefaultCapacity);
    log.clear();
    EXPECT_TRUE(log.entries().empty());
}

TEST(WarningLog, ForwardsToItsCallbackAndSurvivesOneThatThrows) {
    int calls = 0;
    warningLog().setCallback([&](const Warning& w) {
        ++calls;
        EXPECT_EQ(w.id, "TARSEL:listener:MaximumRecursion");
        // An int, not a std::exception, so the log has to stop exceptions of any type.
        throw 1;
    });
    issueWarning(makeMessageId("TARSEL:listener", "MaximumRecursion"));
    // The callback refers to the local `calls`, so it must be removed before the test returns.
    warningLog().setCallback(nullptr);
    EXPECT_EQ(calls, 1);
    // The warning is kept although the callback threw. The count relies on a log that was empty at
    // the start.
    EXPECT_EQ(warningLog().entries().size(), 1u);
}

TEST(RecordingHost, CapturesWarningsAndRestoresTheDefaults) {
    {
        test::RecordingHost host;
        warningService().inexactPropertyName("pos", "Position");
        ASSERT_EQ(host.warningCount("TARSEL:class:InexactPropertyName"), 1u);
        EXPECT_NE(host.warnings()[0].text.find("Position"), std::string::npos);
        // The warning went to the recording host instead of the default log.
        EXPECT_TRUE(warningLog().entries().empty());

        // Compared as a difference, since other blocks may already be live.
        long before = host.liveBlocks();
        void* p = hostAllocate(16);
        EXPECT_EQ(host.liveBlocks(), before + 1);
        hostRelease(p);
        EXPECT_EQ(host.liveBlocks(), before);

        vesh::getObjectSystem()->registerClass("pkg.cls", true);
        EXPECT_EQ(host.objectSystemCalls().back(), "register pkg.cls global=1");
    }
    EXPECT_EQ(&warningService(), &warningLog());
    EXPECT_EQ(&allocator(), &defaultAllocator());
}

TEST(DefaultAllocator, FailNthFailsOnceAndFailAllAfterKeepsFailing) {
    {
        // Only the second request fails: the first and third succeed.
        AllocationFailureScope fail(AllocationFailureScope::Kind::Nth, 2);
        void* first = hostAllocate(8);
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(hostAllocate(8), nullptr);
        void* third = hostAllocate(8);
        EXPECT_NE(third, nullptr);
        hostRelease(first);
        hostRelease(third);
    }
    {
        // One request succeeds and all later ones fail, whichever allocation function makes them.
        AllocationFailureScope fail(AllocationFailureScope::Kind::AllAfter, 1);
        void* first = hostDuplicateString("x");
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(hostDuplicateString("y"), nullptr);
        EXPECT_EQ(hostAllocateZeroed(4), nullptr);
        // A failed reallocation leaves the old block with the caller, who still has to release it.
        EXPECT_EQ(hostReallocate(first, 64), nullptr);  // first stays valid
        EXPECT_STREQ(static_cast<char*>(first), "x");
        hostRelease(first);
    }
    void* p = hostAllocate(8);
    EXPECT_NE(p, nullptr);
    hostRelease(p);
}

TEST(Text, Utf8AndUtf16RoundTrip) {
    // The last character lies outside the basic plane and takes two UTF-16 units, so ten bytes
    // become seven units and u16Length counts units, not characters.
    const std::string utf8 = "K\xC3\xA4se \xF0\x9F\x99\x82";
    std::u16string utf16 = utf8ToUtf16(utf8);
    EXPECT_EQ(utf16, u"K\u00E4se \U0001F642");
    EXPECT_EQ(utf16ToUtf8(utf16), utf8);
    // The byte FF cannot occur in UTF-8, so it becomes the replacement character.
    EXPECT_EQ(utf8ToUtf16("\xFF"), u"\uFFFD");
    EXPECT_EQ(u16Length(utf16.c_str()), utf16.size());
    EXPECT_EQ(u16Length(nullptr), 0u);
    EXPECT_EQ(u16Compare(u"ab", u"ab"), 0);
    EXPECT_LT(u16Compare(u"ab", u"b"), 0);
    // Null compares as an empty text.
    EXPECT_EQ(u16Compare(nullptr, u""), 0);
    char16_t buffer[8];
    EXPECT_EQ(u16Compare(u16Copy(buffer, u"xyz"), u"xyz"), 0);
}

TEST(Text, ParseDoubleReportsTextWithoutANumber) {
    bool error = false;
    // Reading stops after the number, and the text that follows is no error.
    EXPECT_EQ(parseDouble("2.5e1 apples", &error), 25.0);
    EXPECT_FALSE(error);
    EXPECT_EQ(parseDouble("apples", &error), 0.0);
    EXPECT_TRUE(error);
    EXPECT_TRUE(std::isinf(parseDouble("inf", &error)));
    EXPECT_EQ(parseDouble(nullptr, &error), 0.0);
    EXPECT_TRUE(error);
}

TEST(Regex, SearchesAnywhereWithTheRequestedOptions) {
    EXPECT_TRUE(Regex("b+c").search("abbcd"));
    EXPECT_FALSE(Regex("^b").search("abc"));
    EXPECT_FALSE(Regex("ABC").search("xabcx"));
    EXPECT_TRUE(Regex("ABC", {.caseInsensitive = true}).search("xabcx"));
    EXPECT_FALSE(Regex("a.b").search("a\nb"));
    EXPECT_TRUE(Regex("a.b", {.dotMatchesLineTerminators = true}).search("a\nb"));
    Regex broken("(unclosed");
    EXPECT_FALSE(broken.isValid());
    // A pattern that did not compile matches nothing, not even its own text.
    EXPECT_FALSE(broken.search("(unclosed"));
    std::u16string text = u"\u00E9t\u00E9";
    EXPECT_TRUE(Regex(u"t\u00E9$", {}).search(text.c_str(), text.size()));
}

TEST(HostArrays, DefaultArraysHoldTextAndNumbers) {
    HostArrays& arrays = hostArrays();
    HostArray* text = arrays.createCharArray("hello");
    char buffer[4];
    // Four bytes hold three characters and the terminator; a shortened copy still reports success.
    EXPECT_TRUE(arrays.copyText(text, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "hel");
    EXPECT_TRUE(arrays.isCharArray(text));
    EXPECT_EQ(arrays.elementCount(text), 5u);
    const double values[] = {1.5, 2.5};
    HostArray* numbers = arrays.createDoubleArray(values, 2);
    // A number array has no text, and asking for the wrong element type, as below, yields null
    // instead of a conversion.
    EXPECT_FALSE(arrays.copyText(numbers, buffer, sizeof buffer));
    ASSERT_NE(arrays.doubleData(numbers), nullptr);
    EXPECT_EQ(arrays.doubleData(numbers)[1], 2.5);
    EXPECT_EQ(arrays.int32Data(numbers), nullptr);
    arrays.destroy(text);
    arrays.destroy(numbers);
    arrays.destroy(nullptr);
}
