// Typed and text access through the C++ layer, and the read guard.
#include <string_view>

#include "LampModel.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "support/TestClasses.hpp"

namespace kad::test {
namespace {

using TypedAccess = LampTest;

TEST_F(TypedAccess, ReadsAndWritesByNameDescriptorAndText) {
    Ref l = Ref::create(lamp.get());
    EXPECT_EQ(l.get<double>("Level"), 50.0);  // the factory value
    EXPECT_EQ(l.get<std::string>("Name"), "lamp");

    l.set("Level", 75.0);
    // The descriptor names the property without a lookup by text in the set itself; the value
    // still has to be of the matching C++ type.
    l.set(l.property("Name"), std::string("desk"));
    EXPECT_EQ(l.get<double>(l.property("Level")), 75.0);
    EXPECT_EQ(l.getText("Level"), "75");
    EXPECT_EQ(l.get<std::string>("Name"), "desk");
    // The view covers four characters and has no terminating null after them, so reading back
    // "hall" shows that its length is respected and " lamp" is not carried along.
    l.set("Name", std::string_view("hall lamp").substr(0, 4));
    EXPECT_EQ(l.getText("Name"), "hall");

    l.setText("Mode", "BRI");  // an enumeration takes a unique prefix, ignoring case
    EXPECT_EQ(l.getText("Mode"), "bright");
    // The number follows the order in which modeType adds the names: off is 0, dim 1 and bright 2.
    EXPECT_EQ(l.get<std::int32_t>("Mode"), 2);
    l.setText("Level", "12.5");
    EXPECT_EQ(l.get<double>("Level"), 12.5);

    EXPECT_EQ(l.get<double>("Lev"), 12.5);  // a unique prefix names the property
}

TEST_F(TypedAccess, WrongCppTypeIsRefusedBeforeAnythingIsWritten) {
    Ref l = Ref::create(lamp.get());
    int heard = 0;
    // Both listeners share one counter. If it is still zero at the end, the mismatched sets of
    // Level and Name were refused before the pre-set event.
    Connection pre = l.onPreSet("Level", [&](const PropertyChange&) { ++heard; });
    Connection preName = l.onPreSet("Name", [&](const PropertyChange&) { ++heard; });
    // The C++ type has to match exactly. Even a conversion that would lose nothing, such as int 75
    // to a double, is refused, and so is text for a number.
    struct Case {
        const char* what;
        std::function<void()> access;
    } cases[] = {
        {"int for a double", [&] { l.set("Level", 75); }},
        {"float for a double", [&] { l.set("Level", 75.0f); }},
        {"int64 for a double", [&] { l.set("Level", std::int64_t{75}); }},
        {"double for a string", [&] { l.set("Name", 3.0); }},
        {"string for a double", [&] { l.set("Level", "75"); }},
        {"double for an enumeration", [&] { l.set("Mode", 1.0); }},
        {"read a double as int32", [&] { (void)l.get<std::int32_t>("Level"); }},
        {"read a double as string", [&] { (void)l.get<std::string>("Level"); }},
        {"read a string as double", [&] { (void)l.get<double>("Name"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = expectError("KAD:cpp:TypeMismatch", c.access);
        EXPECT_NE(text.find("Lamp"), std::string::npos) << text;  // names the class
    }
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(l.get<double>("Level"), 50.0);
    EXPECT_EQ(l.get<std::string>("Name"), "lamp");
}

TEST_F(TypedAccess, RefusalsOfKaDReachTheCaller) {
    Ref l = Ref::create(lamp.get());
    expectError("TARSEL:class:InvalidProperty", [&] { l.set("Brightness", 1.0); });
    // 150 lies outside the 0 to 100 that LevelType::checkValue accepts. Its exception reaches the
    // caller and the old value stays.
    expectError("KAD:test:LevelRange", [&] { l.set("Level", 150.0); });
    EXPECT_EQ(l.get<double>("Level"), 50.0);
    // This is the same node seen on behalf of the external client. Serial was declared closed to
    // outside sets, so a write that the internal client may make is denied here.
    Object outside = l.as(KaDatabaseClient::getExternalClient());
    expectError("TARSEL:class:SetDenied", [&] { outside.set("Serial", std::int32_t{4}); });
    // A default-made Object refers to no node and is reported like a destroyed one.
    expectError("TARSEL:class:InvalidHandle", [&] { Object().set("Level", 1.0); });
    // The cast selects the overload that takes a descriptor; a bare nullptr would not say which
    // kind of property key is meant.
    expectError("TARSEL:class:InvalidArgument",
                [&] { l.set(static_cast<KaPropInfo*>(nullptr), 1.0); });
}

TEST_F(TypedAccess, ReadGuardLocksTheNodeUntilItEnds) {
    Ref l = Ref::create(lamp.get());
    {
        // While the guard lives, the pointer it hands out refers to the node's value, so the node
        // stays locked and a set is refused instead of changing the text underneath.
        ValueRead name = l.read("Name");
        EXPECT_STREQ(static_cast<const char*>(name.get()), "lamp");
        EXPECT_EQ(name.as<std::string>(), "lamp");
        EXPECT_TRUE(l.node()->isLocked());
        expectError("TARSEL:class:InterfaceLocked", [&] { l.set("Name", "other"); });
        ValueRead moved(std::move(name));  // the moved-to guard releases, once
        // Moving the guard hands the lock over without a gap. Both guards end at the closing
        // brace, and the node is unlocked after it.
        EXPECT_TRUE(l.node()->isLocked());
    }
    EXPECT_FALSE(l.node()->isLocked());
    l.set("Name", "other");
    EXPECT_EQ(l.get<std::string>("Name"), "other");
}

// This test needs a property whose type has no text conversion, which the lamp model lacks, so it
// builds its own class around the registered "point" type. Reading and writing as text are both
// refused, and the message names the type.
TEST(TypedAccessWithoutText, ValueWithoutTextFormIsRefusedByName) {
    std::unique_ptr<TestClass> shape =
        TestClassBuilder("Shape")
            .property("Corner", KaTypeRepository::getType("point", false))
            .build();
    Ref s = Ref::create(shape.get());
    std::string text = expectError("KAD:cpp:NoTextForm", [&] { (void)s.getText("Corner"); });
    EXPECT_NE(text.find("'point'"), std::string::npos) << text;
    expectError("KAD:cpp:NoTextForm", [&] { s.setText("Corner", "1 2"); });
    // The instance is destroyed while its class, owned by shape, still exists.
    s.destroy();
}

}  // namespace
}  // namespace kad::test
