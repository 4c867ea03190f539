// Compiled classes declared with member-bound properties.
#include "LampModel.hpp"

namespace kad::test {
namespace {

using NativeClasses = LampTest;

TEST_F(NativeClasses, InstancesOwnTheirNativeObjectAndStartAtFactoryValues) {
    Ref s = Ref::create(spot.get());
    // The struct behind the node is fetched once, so values set through properties can be compared
    // with the members that store them.
    Spot* native = SpotClass::native(s.node());
    EXPECT_EQ(native->level, 50.0);  // inherited member property, factory value applied
    EXPECT_EQ(native->angle, 30.0);
    EXPECT_EQ(native->name, "lamp");
    s.set("Angle", 45.0);
    s.set("Level", 20.0);
    EXPECT_EQ(native->angle, 45.0);
    EXPECT_EQ(native->level, 20.0);
    // Assigning the member bypasses set altogether, yet the property answers with the new text.
    native->name = "direct";
    EXPECT_EQ(s.get<std::string>("Name"), "direct");  // read in place
    EXPECT_EQ(s.cls()->getSuperClass(), lamp.get());
}

TEST_F(NativeClasses, DeclaredAccessFlagsAndTypesHold) {
    // Looking up a property gives a node; the descriptor is the object that node carries.
    auto* serial = static_cast<KaPropInfo*>(lamp->getProperty("Serial", true)->getObject());
    auto* mode = static_cast<KaPropInfo*>(lamp->getProperty("Mode", true)->getObject());
    // Serial was declared with PublicSet turned off, which closes outside writes and leaves
    // outside reads open.
    EXPECT_FALSE(serial->isExternalSetAccess());
    EXPECT_TRUE(serial->isExternalGetAccess());
    // Serial was declared without a type, so int32 follows from the member it is bound to.
    EXPECT_STREQ(serial->getDataType(nullptr)->getName(), "int32");
    EXPECT_EQ(mode->getDataType(nullptr), modeType());
    Ref l = Ref::create(lamp.get());
    l.set("Serial", std::int32_t{9});  // the internal client may
    EXPECT_EQ(l.get<std::int32_t>("Serial"), 9);
}

TEST_F(NativeClasses, MemberOfAnotherTypeIsRefusedAtDeclaration) {
    struct Odd {
        std::int32_t count = 0;
        std::string text;
    };
    struct OddClass final : NativeClass<Odd> {
        explicit OddClass(int which) : NativeClass("Odd") {
            // Each case binds a member to a type that does not fit it: an int32 to double, then a
            // string to int. The error leaves the constructor, so make_unique yields no object and
            // odd stays null.
            if (which == 0) property("Count", &Odd::count, DoubleDataType::getType());
            if (which == 1) property("Text", &Odd::text, IntDataType::getType());
        }
    };
    for (int which : {0, 1}) {
        SCOPED_TRACE(which);
        std::unique_ptr<OddClass> odd;
        expectError("KAD:cpp:TypeMismatch", [&] { odd = std::make_unique<OddClass>(which); });
    }
}

TEST_F(NativeClasses, TreeAndClassPictures) {
    Ref root = Ref::create(lamp.get());
    root.set("Name", "room");
    Ref desk = Ref::create(lamp.get(), root), beam = Ref::create(spot.get(), root);
    desk.set("Name", "desk \"A\"");
    // The temporary Ref ends with this statement, but the node lives on in the tree below desk, as
    // the picture shows.
    Ref::create(lamp.get(), desk).set("Level", 10.0);
    // "Lev" is a unique prefix and is printed under its full name Level, while "Missing" matches
    // no property and is left out.
    EXPECT_EQ(dumpTree(root.node(), {"Name", "Lev", "Missing"}),
              "Lamp Name=room Level=50\n"
              "  Lamp Name=desk \"A\" Level=50\n"
              "    Lamp Name=lamp Level=10\n"
              "  Spot Name=lamp Level=50\n");
    // Numbering starts at the node asked for, so desk is n0 and the room above it does not appear.
    // Quotes in a name are escaped for the dot syntax.
    EXPECT_EQ(dotTree(desk.node(), {"Name"}),
              "digraph tree {\n  node [shape=box];\n"
              "  n0 [label=\"Lamp\\nName=desk \\\"A\\\"\"];\n"
              "  n1 [label=\"Lamp\\nName=lamp\"];\n"
              "  n0 -> n1;\n}\n");
    // Asking for Spot alone also draws its superclass, with the arrow running from superclass to
    // subclass.
    EXPECT_EQ(dotClassHierarchy(std::vector<KaClass*>{spot.get()}),
              "digraph classes {\n  node [shape=box];\n  \"Spot\";\n  \"Lamp\";\n  \"Lamp\" -> "
              "\"Spot\";\n}\n");
    // The nodes must be gone before the fixture deletes their classes.
    root.destroy();
}

}  // namespace
}  // namespace kad::test
