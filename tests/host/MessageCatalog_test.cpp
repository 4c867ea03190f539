// The default catalog: a sentence for every id KaD raises, showing its arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kad/host/MessageCatalog.hpp"

using namespace kad;

namespace {

// Checks the text made from message ids, each consisting of a component, a key and arguments. The
// table of cases drives the first test: textOf builds an id and formats it, and shown gives the
// form in which each argument must appear. findTemplate asks the default catalog directly, whereas
// messageTextUtf8 goes through whichever catalog is installed, so a test that installs its own has
// to remove it again.
struct Case {
    const char* key;
    std::vector<MessageArg> args;
};

// Fills the id member by member, since a case already holds its arguments as a vector; the order
// here must match the members of MessageId.
std::string textOf(const char* component, const Case& c) {
    MessageId id{component, c.key, c.args};
    return messageTextUtf8(id);
}

// Integers appear in decimal and UTF-8 text unchanged. UTF-16 text only yields a placeholder,
// because the first test replaces it before calling this.
std::string shown(const MessageArg& arg) {
    if (auto* i = std::get_if<std::int64_t>(&arg)) return std::to_string(*i);
    if (auto* s = std::get_if<std::string>(&arg)) return *s;
    return "u16";
}

}  // namespace

TEST(DefaultMessageCatalog, EveryExceptionIdIsASentenceShowingItsArguments) {
    using S = std::string;
    // Each argument has to show up in the text, so a distinctive value makes a better case than
    // one the sentence might contain anyway. For IndexRange, both "7" and "Children" must be
    // found. A case without arguments is checked only for its template, its length and the absence
    // of the component name.
    const Case cases[] = {
        {"AmbiguousEnumValue", {S("Lef")}},
        {"AmbiguousEventException", {S("Obj"), S("pkg.Axes")}},
        {"AmbiguousNameException", {}},
        {"AmbiguousPropertyException", {S("Pos"), S("pkg.Axes")}},
        {"ApplicationRedefined", {S("graphics")}},
        {"BadParamValuePairs", {}},
        {"ClassInstancesExist", {S("pkg.Axes")}},
        {"ClassRedefined", {S("Axes")}},
        {"ConstructionArgument", {S("bad size")}},
        {"ConstructorMissingArg", {S("Axes"), S("database handle")}},
        {"DatabaseRedefined", {S("scratch")}},
        {"DefaultAccess", {S("Color")}},
        {"EmptyParamCell", {}},
        {"FactorySet", {}},
        {"FactoryValueUndefined", {S("Color")}},
        {"GetDenied", {S("Secret"), S("instance")}},
        {"IllegalPropertyName", {}},
        {"ImproperOperation", {}},
        {"IndexRange", {std::int64_t{7}, S("Children")}},
        {"IndexedAccess", {S("Color")}},
        {"InterfaceLocked", {}},
        {"InvalidArg", {S("first"), S("schema.package")}},
        {"InvalidEnumValue", {std::u16string(u"sideways")}},
        {"InvalidEvent", {S("Clicked"), S("pkg.Axes")}},
        {"InvalidHandle", {}},
        {"InvalidProperty", {S("Size"), S("pkg.Axes")}},
        {"InvalidTraversal", {}},
        {"InvalidType", {S("quaternion")}},
        {"JavaConversion", {S("no JVM")}},
        {"TarselConversion", {S("real point")}},
        {"NoSuchElement", {}},
        {"NonCurrentCommit", {}},
        {"OverrideTypeNotFound", {S("myDouble")}},
        {"ParamValueCellMismatch", {}},
        {"ReadOnlyClass", {S("schema.class")}},
        {"ReservedProperty", {S("Parent"), S("pkg.Axes")}},
        {"SetDenied", {S("Secret"), S("pkg.Axes")}},
        {"StructSet", {}},
        {"TypeRedefined", {S("double")}},
        {"ValueCellDimension", {}},
        {"ValueCellValue", {}},
        {"WrongObjectType", {S("pkg.Axes")}},
        {"errorParsingClass", {S("graphics"), S("Axes"), S("syntax error")}},
        {"InexactPropertyName", {S("pos"), S("Position")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Needed besides the text checks: an unknown id still gets a text that joins its key and
        // arguments, and that text would pass the argument search below.
        ASSERT_NE(DefaultMessageCatalog::findTemplate("TARSEL:class", c.key), nullptr);
        std::string text = textOf("TARSEL:class", c);
        EXPECT_GT(text.size(), 10u);
        EXPECT_EQ(text.find("TARSEL"), std::string::npos) << text;  // a sentence, not an id
        for (const MessageArg& arg : c.args) {
            // The only UTF-16 argument in the table is "sideways", so its expected form is written
            // out here. Another UTF-16 value would need its own expectation.
            std::string expected =
                std::holds_alternative<std::u16string>(arg) ? "sideways" : shown(arg);
            EXPECT_NE(text.find(expected), std::string::npos) << text;
        }
    }
}

TEST(DefaultMessageCatalog, KnowsTheOtherKeysAndEmbeddedTexts) {
    // These keys are only looked up, not formatted, so nothing here checks which arguments their
    // templates show.
    const char* classKeys[] = {"SetOpNoConstruct",
                               "InvalidEnumString",
                               "SubPropNoConstruct",
                               "PackageNeedsName",
                               "ClassNeedsName",
                               "InvalidSuperclass",
                               "InvalidPackageHandle",
                               "TooManyClassArgs",
                               "EmptyClass",
                               "UnknownProp",
                               "EmptyPropName",
                               "PropInvalidDataType",
                               "PropInvalidParentClass",
                               "PropNameInUse",
                               "PropConstructorArgs",
                               "UnknownProperty",
                               "NonUniqueEnum",
                               "EmptyEnum",
                               "EventNeedsName",
                               "InvalidEventParent",
                               "UnknownEvent",
                               "MethodNeedsName",
                               "InvalidMethodParent",
                               "InvalidMethodOption",
                               "UnknownMethod",
                               "UnknownType",
                               "SaveobjInvalidObj",
                               "CannotConstruct",
                               "ModifyGet",
                               "ModifySet",
                               "InvalidEventName",
                               "ConnectRightEmpty",
                               "ConnectLeftEmpty",
                               "ConnectRequireParent",
                               "ConnectToDescendant",
                               "CannotCopyObj",
                               "MustCommitBeforeUndo",
                               "MustCommitBeforeRedo"};
    // EXPECT lets the loop go on after a miss, so one run names every absent key.
    for (const char* key : classKeys)
        EXPECT_NE(DefaultMessageCatalog::findTemplate("TARSEL:class", key), nullptr) << key;
    EXPECT_NE(DefaultMessageCatalog::findTemplate("TARSEL:ClassText", "DataTypeNeeded"), nullptr);
    EXPECT_NE(DefaultMessageCatalog::findTemplate("TARSEL:ClassText", "NonExistentClass"), nullptr);
    // A bare word, equal to its own key. The exact comparison tells it from the text of an unknown
    // id, which would be "TARSEL:ClassText:first".
    EXPECT_EQ(messageTextUtf8(makeMessageId("TARSEL:ClassText", "first")), "first");
    EXPECT_NE(
        messageTextUtf8(makeMessageId("TARSEL:listener", "RecursionLimitExceeded", 3)).find('3'),
        std::string::npos);
}

TEST(DefaultMessageCatalog, UnknownIdsJoinComponentKeyAndArguments) {
    // The arguments follow in parentheses, separated by commas, with integers in decimal. Without
    // arguments, as below, the parentheses are left out too.
    EXPECT_EQ(messageTextUtf8(makeMessageId("my:comp", "Oops", "a", 5)), "my:comp:Oops (a, 5)");
    EXPECT_EQ(messageTextUtf8(makeMessageId("my:comp", "Plain")), "my:comp:Plain");
}

TEST(MessageCatalog, AHostCatalogReplacesTheDefault) {
    struct Upper final : MessageCatalog {
        std::u16string getText(const MessageId& id) const override {
            // Widens the key one char at a time, which is right only for ASCII keys like the one
            // used here.
            return u"host:" + std::u16string(id.key.begin(), id.key.end());
        }
    } host;
    // The catalog is a local object handed over by address, so it must be uninstalled before the
    // test returns.
    setMessageCatalog(&host);
    std::string text = messageTextUtf8(makeMessageId("TARSEL:class", "InvalidHandle"));
    // Null brings the default catalog back. This comes before the expectations, so they run with
    // the default in place.
    setMessageCatalog(nullptr);
    EXPECT_EQ(text, "host:InvalidHandle");
    // The same id now gives a different text, which shows that the host catalog is no longer
    // asked.
    EXPECT_NE(messageTextUtf8(makeMessageId("TARSEL:class", "InvalidHandle")), text);
}
