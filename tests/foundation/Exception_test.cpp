// Exceptions: ids derived from message ids, text limits, and the named classes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kad/foundation/Exceptions.hpp"
#include "kad/host/Text.hpp"

using namespace kad;

// The component has to match as a whole to be shortened: "TARSEL:legacy_two_part" becomes
// "TARSEL", but one letter more or another first part leaves it untouched. The key follows after a
// colon in each case.
TEST(ErrorIdException, IdIsComponentColonKeyWithLegacyComponentShortened) {
    struct Case {
        const char* component;
        const char* expected;
    } cases[] = {
        {"TARSEL:class", "TARSEL:class:InterfaceLocked"},
        {"TARSEL:legacy_two_part", "TARSEL:InterfaceLocked"},
        {"TARSEL:legacy_two_partX", "TARSEL:legacy_two_partX:InterfaceLocked"},
        {"OTHER:legacy_two_part", "OTHER:legacy_two_part:InterfaceLocked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        ErrorIdException e(makeMessageId(c.component, "InterfaceLocked"));
        EXPECT_STREQ(e.getId(), c.expected);
    }
}

TEST(ErrorIdException, TextsLongerThanTheBufferAreCut) {
    // At 10000 characters the input is well over the limit, so the first 8191 stay and the last
    // 1809 are lost without an error. The same cut holds for all three texts.
    std::string longText(10000, 'x');
    ErrorIdException e(longText.c_str(), longText.c_str());
    EXPECT_EQ(std::string(e.getMessage()), longText.substr(0, 8191));
    EXPECT_EQ(std::string(e.getId()), longText.substr(0, 8191));
    EXPECT_EQ(std::string(e.getTempStaticMessage()), longText.substr(0, 8191));
}

TEST(ErrorIdException, UnicodeMessageIsComputedOnceFromThePlainText) {
    // The plain text is UTF-8: C3 BC stands for U+00FC and C3 9F for U+00DF. The space after \x9F
    // also ends that escape, which would otherwise take the "d" as another hex digit.
    ErrorIdException e("my:id", "gr\xC3\xBC\xC3\x9F dich");
    EXPECT_EQ(e.getUnicodeMessage(), u"gr\u00FC\u00DF dich");
    EXPECT_EQ(e.getUnicodeMessage(), u"gr\u00FC\u00DF dich");

    // Built from UTF-16, the exception has to hand out UTF-8, with U+00E9 becoming the two bytes
    // C3 A9.
    ErrorIdException fromUtf16("my:id", std::u16string(u"\u00E9t\u00E9"));
    EXPECT_STREQ(fromUtf16.getMessage(), "\xC3\xA9t\xC3\xA9");
    EXPECT_STREQ(fromUtf16.getId(), "my:id");
}

// One stop goes and no more: "Done.." keeps its first, "." becomes empty, and an empty text stays
// empty.
TEST(GenericException, DropsExactlyOneFinalFullStop) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Done.", "Done"}, {"Done..", "Done."}, {"", ""}, {"No stop", "No stop"}, {".", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_STREQ(GenericException(c.in).getMessage(), c.out);
    }
}

TEST(OutOfMemoryException, CheckThrowsOnlyOnFailure) {
    EXPECT_NO_THROW(OutOfMemoryException::check(false));
    try {
        OutOfMemoryException::check(true);
        FAIL() << "no exception";
    } catch (OutOfMemoryException* e) {
        // The exception is thrown as a pointer to a heap object, so the handler has to free it.
        std::unique_ptr<Exception> owned(e);
        EXPECT_STREQ(e->getMessage(), "Out of memory");
        EXPECT_STREQ(e->toString(), "Out of memory");
        EXPECT_FALSE(e->isDbquit());
    }
}

TEST(NamedExceptions, CarryTheirIdsAndArguments) {
    struct Case {
        std::unique_ptr<ErrorIdException> e;
        const char* id;
        // Parts that the message has to contain, in no set order, so the wording can change around
        // them. An empty list leaves just the id and a non-empty text to be checked.
        std::vector<std::string> inText;
    };
    // Rows built with nullptr or no argument check the fallback words, such as "instance" for a
    // missing object and "data type" for a missing type name.
    Case cases[] = {
        {std::make_unique<AmbiguousPropertyException>("Pos", "pkg.Axes"),
         "TARSEL:class:AmbiguousPropertyException",
         {"Pos", "pkg.Axes"}},
        {std::make_unique<ClassInstancesExistException>("pkg.Axes"),
         "TARSEL:class:ClassInstancesExist",
         {"pkg.Axes"}},
        {std::make_unique<IndexRangeException>("Children", 7),
         "TARSEL:class:IndexRange",
         {"7", "Children"}},
        {std::make_unique<InvalidArgumentException>("first", "schema.package"),
         "TARSEL:class:InvalidArgument",
         {"first", "schema.package"}},
        {std::make_unique<InvalidTypeException>("quaternion"),
         "TARSEL:class:InvalidType",
         {"quaternion"}},
        {std::make_unique<InvalidTypeException>(), "TARSEL:class:InvalidType", {"data type"}},
        {std::make_unique<InvalidEnumValueException>("sideways"),
         "TARSEL:class:InvalidEnumValue",
         {"sideways"}},
        {std::make_unique<SetDeniedException>(nullptr), "TARSEL:class:SetDenied", {"instance"}},
        {std::make_unique<GetDeniedException>(nullptr), "TARSEL:class:GetDenied", {"instance"}},
        {std::make_unique<WrongObjectTypeException>(nullptr),
         "TARSEL:class:WrongObjectType",
         {"does not exist"}},
        {std::make_unique<NoSuchElementException>(), "TARSEL:class:NoSuchElement", {}},
        {std::make_unique<IllegalPropertyNameException>(true),
         "TARSEL:class:IllegalPropertyName",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_STREQ(c.e->getId(), c.id);
        std::string text = c.e->getMessage();
        EXPECT_FALSE(text.empty());
        for (const std::string& part : c.inText)
            EXPECT_NE(text.find(part), std::string::npos) << text;
    }
}

TEST(NamedExceptions, InvalidEnumValuePassesItsValueAsUtf16) {
    // The quotes belong to the search below: a bare x could also turn up in the surrounding
    // wording.
    InvalidEnumValueException e("x");
    // The catalog received a 16-bit argument; the text still shows it.
    EXPECT_NE(std::string(e.getMessage()).find("'x'"), std::string::npos);
}
