// MetaObjects_test.cpp - what the meta-objects of built-in classes, types, databases and signatures read, and saved forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaInstancePropInfo.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/kad.h"
#include "kad/meta/HandleUtil.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/meta/TypeKaClass.hpp"
#include "kad/types/HandleTypes.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/ListTypes.hpp"
#include "kad/types/NumberTypes.hpp"
#include "kad/types/TypeCapabilities.hpp"
#include "meta/MetaTesting.hpp"
#include "support/ClassModelFixtures.hpp"
#include "support/TestClasses.hpp"
#include "transactions/TransactionFixture.hpp"

namespace kad {
namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addMetaEnvironment();

using test::callMethod;
using test::callOn;
using test::construct;
using test::internalClient;
using test::MetaRead;
using test::metaWrite;
using test::metaWriteFlag;
using test::text;
using test::thrownId;

std::vector<std::string> stringsOf(void* vector) {
    std::vector<std::string> out;
    auto* v = static_cast<StringVector*>(vector);
    for (int i = 0; v && i < v->count; ++i)
        out.emplace_back(v->elementAt(i) ? v->elementAt(i) : "(null)");
    return out;
}

std::vector<std::string> classNamesOf(KaApplication* package) {
    std::vector<std::string> out;
    for (KaInterface* c = package->getLocalClasses(); c; c = c->getRight())
        out.emplace_back(static_cast<KaClass*>(c->getObject())->getFullName());
    return out;
}

/// A package "objects" with a run-time class "Thing" ("Size", event
/// "Grown"), and a compiled class "Tool" (method "use" with one signature).
class MetaObjects : public ::testing::Test {
protected:
    MetaObjects() {
        package = NodeRef::adopt(construct(SchemaUtil::getClassOfSchemaApp(), {text("objects")}));
        thing = NodeRef::adopt(
            construct(SchemaUtil::getClassOfSchemaClass(), {package.get(), text("Thing")}));
        size = NodeRef::adopt(construct(SchemaUtil::getClassOfSchemaProp(),
                                        {thing.get(), text("Size"), text("double")}));
        grown = NodeRef::adopt(
            construct(SchemaUtil::getClassOfSchemaEvent(), {thing.get(), text("Grown")}));
        tool = test::TestClassBuilder("Tool").method("use").build();
        packageObject()->addLocalClass(tool.get());
        useNode = tool->getMethod("use");
        auto* signature = new KaMethodSignature;
        signature->addArgument(KaInterfaceType::getType(), nullptr);
        static_cast<KaMethodInfo*>(useNode->getObject())->addMethodSignature(signature);
    }
    ~MetaObjects() override {
        tool.reset();
        package->destroy(internalClient());
        EXPECT_TRUE(package->isDestroyed());
    }
    KaApplication* packageObject() const {
        return static_cast<KaApplication*>(package->getObject());
    }

    NodeRef package, thing, size, grown;
    std::unique_ptr<test::TestClass> tool;
    KaInterface* useNode = nullptr;
};

TEST_F(MetaObjects, BuiltInPackagesHoldTheirClassesInOrder) {
    EXPECT_EQ(classNamesOf(HandleUtil::getHandleApp()),
              (std::vector<std::string>{
                  "handle.Operation", "handle.transaction", "handle.Database", "handle.EventData",
                  "handle.ClassEventData", "handle.ChildEventData", "handle.ParentEventData",
                  "handle.PropertyEventData", "handle.PropertySetEventData"}));
    const std::vector<std::string> schema = classNamesOf(SchemaUtil::getSchemaApp());
    for (const char* name : {"schema.package", "schema.class", "schema.prop", "schema.event",
                             "schema.method", "schema.type", "schema.EnumType"})
        EXPECT_NE(std::find(schema.begin(), schema.end(), name), schema.end()) << name;
    EXPECT_EQ(HandleUtil::getClassOfTransaction()->getSuperClass(),
              HandleUtil::getClassOfOperation());
    EXPECT_EQ(HandleUtil::getClassOfEventData()->getConstructorSignatures()->count, 1);
    EXPECT_EQ(EnumTypeKaClass::getInstance()->getSuperClass(), kaGetTypeClass());

    // Every node of the system answers with its real meta-class.
    KaDatabase* db = packageObject()->getDefaultDatabase();
    KaInterface* doubleNode = KaTypeRepository::getTypeInterface(DoubleDataType::getType());
    const struct {
        KaInterface* node;
        KaClass* meta;
    } nodes[] = {
        {package.get(), SchemaUtil::getClassOfSchemaApp()},
        {thing.get(), SchemaUtil::getClassOfSchemaClass()},
        {tool->getInterface(), SchemaUtil::getClassOfSchemaClass()},
        {size.get(), SchemaUtil::getClassOfSchemaProp()},
        {grown.get(), SchemaUtil::getClassOfSchemaEvent()},
        {useNode, SchemaUtil::getClassOfSchemaMethod()},
        {db->getInterface(), HandleUtil::getClassOfDatabase()},
        {db->getRootTransaction()->getInterface(), HandleUtil::getClassOfTransaction()},
        {doubleNode, kaGetTypeClass()},
    };
    for (const auto& n : nodes) {
        SCOPED_TRACE(n.meta->getFullName());
        EXPECT_EQ(n.node->getDatabaseClass(), n.meta);
    }
    EXPECT_TRUE(SchemaUtil::isSchemaObject(size.get()));
    EXPECT_FALSE(SchemaUtil::isSchemaObject(db->getInterface()));
}

TEST_F(MetaObjects, MetaPropertiesReadWhatTheyDescribe) {
    // A type and an enumeration defined with values.
    KaInterface* doubleNode = KaTypeRepository::getTypeInterface(DoubleDataType::getType());
    EXPECT_STREQ(MetaRead(doubleNode, "Name").text(), "double");
    doubleNode->destroy(internalClient());
    EXPECT_FALSE(doubleNode->isDestroyed()) << "a type node refuses destruction";
    StringVector strings;
    for (const char* s : {"low", "high"}) strings.addElement(s);
    std::int32_t numbers[] = {10, 20};
    KaNints values{2, numbers};
    NodeRef levels = NodeRef::adopt(
        construct(EnumTypeKaClass::getInstance(), {text("Level"), &strings, &values}));
    ASSERT_TRUE(levels);
    EXPECT_EQ(stringsOf(MetaRead(levels.get(), "Strings").get()),
              (std::vector<std::string>{"low", "high"}));
    {
        MetaRead read(levels.get(), "Values");
        auto* ints = static_cast<KaNints*>(read.get());
        ASSERT_NE(ints, nullptr);
        EXPECT_EQ(std::vector<std::int32_t>(ints->values, ints->values + ints->count),
                  (std::vector<std::int32_t>{10, 20}));
    }
    NodeRef plain =
        NodeRef::adopt(construct(EnumTypeKaClass::getInstance(), {text("Plain"), &strings}));
    {
        MetaRead read(plain.get(), "Values");
        auto* ints = static_cast<KaNints*>(read.get());
        ASSERT_NE(ints, nullptr);
        EXPECT_EQ(ints->count, 2) << "strings without values are numbered by the enumeration";
    }

    // A compiled class, its method, and a run-time event.
    KaInterface* toolNode = tool->getInterface();
    EXPECT_STREQ(MetaRead(toolNode, "Name").text(), "Tool");
    EXPECT_EQ(MetaRead(toolNode, "Package").node(), package.get());
    EXPECT_EQ(MetaRead(toolNode, "Methods").node(), useNode);
    {
        MetaRead supers(toolNode, "Superclasses");
        ASSERT_NE(supers.get(), nullptr);
        EXPECT_EQ(static_cast<Vector*>(supers.get())->count, 0);
    }
    EXPECT_STREQ(MetaRead(useNode, "Name").text(), "use");
    EXPECT_STREQ(MetaRead(useNode, "Description").text(), "use");
    EXPECT_FALSE(MetaRead(useNode, "Static").flag());
    EXPECT_STREQ(MetaRead(grown.get(), "Name").text(), "Grown");
    EXPECT_EQ(MetaRead(grown.get(), "EventDataDescription").text(), nullptr);

    // A database and a property of a run-time class.
    KaDatabase* db = packageObject()->getDefaultDatabase();
    EXPECT_STREQ(MetaRead(db->getInterface(), "Name").text(), "objects_package_default_database");
    EXPECT_EQ(MetaRead(db->getInterface(), "Package").node(), package.get());
    EXPECT_STREQ(MetaRead(size.get(), "Name").text(), "Size");
    EXPECT_FALSE(MetaRead(size.get(), "CaseSensitive").flag());
    {
        MetaRead zero(size.get(), "FactoryValue");
        ASSERT_NE(zero.get(), nullptr);
        EXPECT_EQ(*static_cast<double*>(zero.get()), 0.0)
            << "no factory value reads as the type's zero";
    }
    double three = 3;
    metaWrite(size.get(), "FactoryValue", &three);
    NodeRef thingOne = NodeRef::adopt(
        static_cast<KaClass*>(thing->getObject())->createObject(internalClient(), nullptr));
    {
        MetaRead value(thingOne.get(), "Size");
        EXPECT_EQ(*static_cast<double*>(value.get()), 3.0);
    }
    // A property of one instance only.
    NodeRef own = NodeRef::adopt(construct(SchemaUtil::getClassOfSchemaProp(),
                                           {thingOne.get(), text("Label"), text("string")}));
    ASSERT_TRUE(own);
    EXPECT_NE(dynamic_cast<KaInstancePropInfo*>(static_cast<KaPropInfo*>(own->getObject())),
              nullptr);
    EXPECT_EQ(thingOne->getProperty("Label", true), own.get());
    metaWriteFlag(own.get(), "CaseSensitive", true);
    EXPECT_TRUE(MetaRead(own.get(), "CaseSensitive").flag());
    thingOne->destroy(internalClient());
    levels->destroyUnconditional(internalClient());
    plain->destroyUnconditional(internalClient());
}

TEST_F(MetaObjects, AnAccessFlagsViewKeptPastItsDescriptorReadsNothing) {
    NodeRef gone = NodeRef::adopt(
        construct(SchemaUtil::getClassOfSchemaProp(), {thing.get(), text("Gone"), text("double")}));
    ASSERT_TRUE(gone);
    NodeRef view;
    {
        MetaRead flags(gone.get(), "AccessFlags");
        view = NodeRef::share(flags.node());
    }
    EXPECT_TRUE(MetaRead(view.get(), "Copy").flag());
    gone->destroyUnconditional(internalClient());
    ASSERT_TRUE(gone->isDestroyed());
    EXPECT_EQ(MetaRead(view.get(), "Copy").get(), nullptr);
    metaWriteFlag(view.get(), "Copy", false);  // nothing to write to: ignored
    EXPECT_EQ(thing->getDatabaseClass(), SchemaUtil::getClassOfSchemaClass());
}

TEST_F(MetaObjects, SavedFormsLoadBackToTheSameNodes) {
    KaInterface* enumNode = nullptr;
    StringVector strings;
    strings.addElement("on");
    NodeRef enumType =
        NodeRef::adopt(construct(EnumTypeKaClass::getInstance(), {text("Switch"), &strings}));
    enumNode = enumType.get();
    const struct {
        KaInterface* node;
        const char* form;
    } cases[] = {
        {package.get(), "objects"},
        {size.get(), "objects.Thing Size"},
        {grown.get(), "objects.Thing Grown"},
        {useNode, "objects.Tool use"},
        {KaTypeRepository::getTypeInterface(DoubleDataType::getType()), "double"},
        {enumNode, "Switch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        KaClass* meta = c.node->getDatabaseClass();
        test::MethodCall saved = callMethod(meta, "saveobj", {c.node});
        ASSERT_EQ(saved.count, 1);
        ASSERT_NE(saved.output, nullptr);
        const bool isType = meta == kaGetTypeClass() || meta->getSuperClass() == kaGetTypeClass();
        std::string form;
        if (isType) {
            form = static_cast<char*>(saved.output);
        } else {
            for (const std::string& s : stringsOf(saved.output))
                form += (form.empty() ? "" : " ") + s;
        }
        EXPECT_EQ(form, c.form);
        test::MethodCall loaded = callMethod(meta, "loadobj", {saved.output});
        EXPECT_EQ(loaded.count, 1);
        EXPECT_EQ(loaded.output, c.node);
        KaInterface::releaseReference(static_cast<KaInterface*>(loaded.output));
        if (isType)
            hostRelease(saved.output);
        else
            delete static_cast<StringVector*>(saved.output);
    }
    enumType->destroyUnconditional(internalClient());
}

TEST_F(MetaObjects, SignatureNodesWriteThroughToTheMethod) {
    // The host's conversion for "double", which a signature type needs.
    struct Conversion final : TarselConversion {
        void* convertFromTarsel(HostArray*) override { return nullptr; }
        HostArray* convertToTarsel(void*) override { return nullptr; }
    } conversion;
    TarselConversion* previous = DoubleDataType::fMc;
    DoubleDataType::fMc = &conversion;
    auto* use = static_cast<KaMethodInfo*>(useNode->getObject());
    auto* own = static_cast<KaMethodSignature*>(use->getMethodSignatures()->elementData[0]);
    {
        MetaRead first(useNode, "Signature");
        MetaRead second(useNode, "Signature");
        ASSERT_NE(first.node(), nullptr);
        EXPECT_NE(first.node(), second.node());
        EXPECT_EQ(stringsOf(MetaRead(first.node(), "InputTypes").get()),
                  (std::vector<std::string>{"handle"}));
        StringVector types;
        types.addElement("double");
        types.addElement("double");
        metaWrite(first.node(), "OutputTypes", &types);
        EXPECT_EQ(stringsOf(MetaRead(second.node(), "OutputTypes").get()),
                  (std::vector<std::string>{}))
            << "the other copy stays as it was read";
        // The unknown name leaves the method's signature as it was.
        StringVector bad;
        bad.addElement("double");
        bad.addElement("no such type");
        EXPECT_EQ(thrownId([&] { metaWrite(first.node(), "InputTypes", &bad); }),
                  "TARSEL:class:InvalidType");
        metaWriteFlag(first.node(), "Varargin", true);
    }
    EXPECT_EQ(own->getNumberOfReturnArgs(), 2);
    EXPECT_EQ(own->getVarargin(), 1);
    EXPECT_EQ(own->getNumberOfArguments(), 1);
    {
        MetaRead third(useNode, "Signature");
        EXPECT_EQ(stringsOf(MetaRead(third.node(), "OutputTypes").get()),
                  (std::vector<std::string>{"double", "double"}));
        EXPECT_TRUE(MetaRead(third.node(), "Varargin").flag());
    }
    DoubleDataType::fMc = previous;

    // A method looked up with the option "static" becomes static.
    NodeRef found = NodeRef::adopt(construct(SchemaUtil::getClassOfSchemaMethod(),
                                             {tool->getInterface(), text("use"), text("STATIC")}));
    EXPECT_EQ(found.get(), useNode);
    EXPECT_TRUE(MetaRead(useNode, "Static").flag());
    EXPECT_EQ(
        construct(SchemaUtil::getClassOfSchemaMethod(), {tool->getInterface(), text("missing")}),
        nullptr);
}

TEST_F(MetaObjects, TransactionsNestAndOperationsJoinThemThroughParent) {
    NodeRef thingOne = NodeRef::adopt(
        static_cast<KaClass*>(thing->getObject())->createObject(internalClient(), nullptr));
    // An ordinary instance stands for its database.
    NodeRef outer =
        NodeRef::adopt(construct(HandleUtil::getClassOfTransaction(), {thingOne.get()}));
    ASSERT_TRUE(outer);
    EXPECT_EQ(MetaRead(outer.get(), "Operations").node(), nullptr) << "no operations yet";
    NodeRef op =
        NodeRef::adopt(HandleUtil::getClassOfOperation()->createObject(internalClient(), nullptr));
    ASSERT_TRUE(op);
    EXPECT_EQ(MetaRead(op.get(), "Name").text(), nullptr);
    metaWrite(op.get(), "Name", text("mark"));
    EXPECT_STREQ(MetaRead(op.get(), "Name").text(), "mark");
    metaWrite(op.get(), "Parent", outer.get());
    EXPECT_EQ(MetaRead(op.get(), "Parent").node(), outer.get());
    EXPECT_EQ(MetaRead(outer.get(), "Operations").node(), op.get());
    callOn(outer.get(), "commit");
    EXPECT_EQ(packageObject()->getDefaultDatabase()->getCurrentTransaction(),
              packageObject()->getDefaultDatabase()->getRootTransaction());
    outer->destroy(internalClient());
    thingOne->destroy(internalClient());
}

TEST_F(MetaObjects, AListenerThatDestroysTheDatabaseEndsTheTransactionConstruction) {
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "and throws something foreign" : "quietly");
        const char* name = throws ? "scratch1" : "scratch0";
        NodeRef scratch = NodeRef::adopt(
            construct(HandleUtil::getClassOfDatabase(), {package.get(), text(name)}));
        ASSERT_TRUE(scratch);
        EXPECT_EQ(scratch->getDatabaseClass(), HandleUtil::getClassOfDatabase());
        EXPECT_STREQ(MetaRead(scratch.get(), "Name").text(), name);
        struct Destroyer final : KaListener {
            bool handleEvent(KaEvent*) override {
                node->destroyUnconditional(internalClient());
                if (throws) throw 7;
                return true;
            }
            KaInterface* node = nullptr;
            bool throws = false;
        } destroyer;
        destroyer.node = scratch.get();
        destroyer.throws = throws;
        scratch->addListener(&destroyer, scratch.get(), KaDatabase::transactionBegunEvent());
        KaInterface* made = nullptr;
        bool thrown = false;
        try {
            made = construct(HandleUtil::getClassOfTransaction(), {scratch.get()});
        } catch (int) {
            thrown = true;
        }
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(thrown, throws);
        EXPECT_TRUE(scratch->isDestroyed());
        EXPECT_EQ(packageObject()->getDatabase(name), nullptr);
    }
}

}  // namespace
}  // namespace kad
