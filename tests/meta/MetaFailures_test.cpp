// MetaFailures_test.cpp - every refusal of the property, event, method, type and handle meta-classes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/kad.h"
#include "kad/meta/HandleUtil.hpp"
#include "kad/meta/PropInfoKaClass.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/meta/TypeKaClass.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/ListTypes.hpp"
#include "kad/types/NumberTypes.hpp"
#include "meta/MetaTesting.hpp"
#include "support/ClassModelFixtures.hpp"
#include "support/TestClasses.hpp"
#include "transactions/TransactionFixture.hpp"

namespace kad {
namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addTransactionEnvironment();

using test::callMethod;
using test::callOn;
using test::construct;
using test::internalClient;
using test::MetaRead;
using test::metaWrite;
using test::metaWriteFlag;
using test::text;
using test::thrownId;

/// A package "faults" with an open run-time class "Open" (a double "Value"),
/// and a compiled, read-only class "Sealed" (property "Mass", event "Moved",
/// method "spin" with one signature) registered in it.
class MetaFailures : public ::testing::Test {
protected:
    MetaFailures() {
        package = NodeRef::adopt(construct(SchemaUtil::getClassOfSchemaApp(), {text("faults")}));
        open = NodeRef::adopt(
            construct(SchemaUtil::getClassOfSchemaClass(), {package.get(), text("Open")}));
        value = NodeRef::adopt(construct(SchemaUtil::getClassOfSchemaProp(),
                                         {open.get(), text("Value"), text("double")}));
        sealed = test::TestClassBuilder("Sealed")
                     .property("Mass", DoubleDataType::getType())
                     .event("Moved")
                     .method("spin")
                     .build();
        packageObject()->addLocalClass(sealed.get());
        spinNode = sealed->getMethod("spin");
        static_cast<KaMethodInfo*>(spinNode->getObject())
            ->addMethodSignature(new KaMethodSignature);
        massNode = sealed->getProperty("Mass", true);
    }
    ~MetaFailures() override {
        sealed.reset();
        package->destroy(internalClient());
        EXPECT_TRUE(package->isDestroyed());
    }
    KaApplication* packageObject() const {
        return static_cast<KaApplication*>(package->getObject());
    }
    KaInterface* sealedNode() const { return sealed->getInterface(); }
    KaInterface* databaseNode() const {
        return packageObject()->getDefaultDatabase()->getInterface();
    }

    NodeRef package, open, value;
    std::unique_ptr<test::TestClass> sealed;
    KaInterface* spinNode = nullptr;
    KaInterface* massNode = nullptr;
};

KaInterface* constructWithout(KaClass* cls) { return cls->createObject(internalClient(), nullptr); }

struct Refusal {
    const char* what;
    std::function<void()> action;
    const char* id;
    const char* argument;  // a text the message names, or null
};

void expectRefusals(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        EXPECT_EQ(thrownId(c.action, &message), c.id);
        if (c.argument) {
            EXPECT_NE(message.find(c.argument), std::string::npos) << message;
        }
    }
}

TEST_F(MetaFailures, ConstructionRefusesBadInputAndLeavesNothingBehind) {
    KaClass* sealedFlags = sealed->getAccessFlagsClass();  // lives with its class
    const int nodes = kaGetInterfaceCount();
    KaClass* prop = SchemaUtil::getClassOfSchemaProp();
    KaClass* event = SchemaUtil::getClassOfSchemaEvent();
    KaClass* method = SchemaUtil::getClassOfSchemaMethod();
    KaClass* enumType = EnumTypeKaClass::getInstance();
    KaClass* transaction = HandleUtil::getClassOfTransaction();
    KaClass* database = HandleUtil::getClassOfDatabase();
    StringVector good, withEmpty, repeated;
    good.addElement("red");
    withEmpty.addElement("red");
    withEmpty.addElement("");
    repeated.addElement("red");
    repeated.addElement("Red");
    const auto make = [](KaClass* cls, std::vector<void*> args) {
        return [cls, args] { KaInterface::releaseReference(construct(cls, args)); };
    };
    const auto makeWithout = [](KaClass* cls) {
        return [cls] { KaInterface::releaseReference(constructWithout(cls)); };
    };
    expectRefusals({
        {"prop without arguments", makeWithout(prop), "TARSEL:class:PropConstructorArgs", nullptr},
        {"prop with two", make(prop, {open.get(), text("X")}), "TARSEL:class:PropConstructorArgs",
         nullptr},
        {"prop without parent", make(prop, {nullptr, text("X"), text("double")}),
         "TARSEL:class:PropInvalidParentClass", nullptr},
        {"prop of an unknown type", make(prop, {open.get(), text("X"), text("no such type")}),
         "TARSEL:class:PropInvalidDataType", nullptr},
        {"prop without name", make(prop, {open.get(), text(""), text("double")}),
         "TARSEL:class:EmptyPropName", nullptr},
        {"prop of a read-only class", make(prop, {sealedNode(), text("X"), text("double")}),
         "TARSEL:class:ReadOnlyClass", "Sealed"},
        {"prop of a taken name", make(prop, {open.get(), text("value"), text("double")}),
         "TARSEL:class:PropNameInUse", nullptr},
        {"prop of an illegal name", make(prop, {open.get(), text("bad name"), text("double")}),
         "TARSEL:class:IllegalPropertyName", nullptr},
        {"access flags", makeWithout(sealedFlags), "TARSEL:class:SubPropNoConstruct", nullptr},
        {"event without name", make(event, {open.get()}), "TARSEL:class:EventNeedsName", nullptr},
        {"event without class", make(event, {nullptr, text("E")}),
         "TARSEL:class:InvalidEventParent", nullptr},
        {"event on an instance", make(event, {databaseNode(), text("E")}),
         "TARSEL:class:InvalidEventParent", nullptr},
        {"event of a read-only class", make(event, {sealedNode(), text("E")}),
         "TARSEL:class:ReadOnlyClass", "Sealed"},
        {"method without name", make(method, {sealedNode()}), "TARSEL:class:MethodNeedsName",
         nullptr},
        {"method of a non-class", make(method, {databaseNode(), text("spin")}),
         "TARSEL:class:InvalidMethodParent", nullptr},
        {"method with a bad option", make(method, {sealedNode(), text("spin"), text("dynamic")}),
         "TARSEL:class:InvalidMethodOption", nullptr},
        {"enum of a taken name", make(enumType, {text("double"), &good}),
         "TARSEL:class:TypeRedefined", "double"},
        {"enum with an empty string", make(enumType, {text("Hue"), &withEmpty}),
         "TARSEL:class:EmptyEnum", nullptr},
        {"enum with a repeated string", make(enumType, {text("Hue"), &repeated}),
         "TARSEL:class:NonUniqueEnum", nullptr},
        {"transaction without arguments", makeWithout(transaction),
         "TARSEL:class:ConstructorMissingArg", "database handle"},
        {"transaction without database", make(transaction, {nullptr}),
         "TARSEL:class:ConstructorMissingArg", "database handle"},
        {"database without arguments", makeWithout(database), "TARSEL:class:ConstructorMissingArg",
         "package handle and database name"},
        {"database without package", make(database, {nullptr, text("d")}),
         "TARSEL:class:ConstructorMissingArg", "package handle"},
        {"database of a non-package", make(database, {open.get(), text("d")}),
         "TARSEL:class:InvalidArgument", "schema.package"},
        {"database of a taken name",
         make(database, {package.get(), text("faults_package_default_database")}),
         "TARSEL:class:DatabaseRedefined", nullptr},
    });
    EXPECT_EQ(KaTypeRepository::getType("Hue", false), nullptr)
        << "a refused enumeration is not registered";
    EXPECT_EQ(static_cast<KaClass*>(open->getObject())->getNumberOfRuntimeProperties(), 1);
    EXPECT_EQ(kaGetInterfaceCount(), nodes);
}

TEST_F(MetaFailures, MetaPropertiesOfReadOnlyClassesRefuseWrites) {
    double one = 1;
    expectRefusals({
        {"description", [&] { metaWrite(massNode, "Description", text("d")); },
         "TARSEL:class:ReadOnlyClass", "prop"},
        {"factory value", [&] { metaWrite(massNode, "FactoryValue", &one); },
         "TARSEL:class:ReadOnlyClass", "prop"},
        {"visible", [&] { metaWriteFlag(massNode, "Visible", false); },
         "TARSEL:class:ReadOnlyClass", "prop"},
        {"an access flag",
         [&] {
             // The view is written after the read is handed back, which unlocks the descriptor node.
             NodeRef flags;
             {
                 MetaRead read(massNode, "AccessFlags");
                 flags = NodeRef::share(read.node());
             }
             metaWriteFlag(flags.get(), "PublicSet", false);
         },
         "TARSEL:class:ReadOnlyClass", "AccessFlags"},
        {"an access flag by its dotted name",
         [&] { metaWriteFlag(massNode, "AccessFlags.Copy", false); }, "TARSEL:class:ReadOnlyClass",
         "AccessFlags"},
        {"first-argument dispatch", [&] { metaWriteFlag(spinNode, "FirstArgDispatch", false); },
         "TARSEL:class:ReadOnlyClass", "method"},
        {"class description", [&] { metaWrite(sealedNode(), "Description", text("d")); },
         "TARSEL:class:ReadOnlyClass", "class"},
        {"an unknown input type",
         [&] {
             MetaRead signature(spinNode, "Signature");
             StringVector names;
             names.addElement("no such type");
             metaWrite(signature.node(), "InputTypes", &names);
         },
         "TARSEL:class:InvalidType", "no such type"},
        {"a null input type",
         [&] {
             MetaRead signature(spinNode, "Signature");
             StringVector names;
             names.addElement(nullptr);
             metaWrite(signature.node(), "InputTypes", &names);
         },
         "TARSEL:class:InvalidType", nullptr},
        {"a type without host conversion",
         [&] {
             MetaRead signature(spinNode, "Signature");
             StringVector names;
             names.addElement("double");
             metaWrite(signature.node(), "OutputTypes", &names);
         },
         "TARSEL:class:TarselConversion", "double"},
        {"a read-only meta property",
         [&] { metaWrite(massNode, "Name", text("x"), KaDatabaseClient::getExternalClient()); },
         "TARSEL:class:SetDenied", nullptr},
    });
    auto* mass = static_cast<KaPropInfo*>(massNode->getObject());
    EXPECT_TRUE(mass->isExternalSetAccess() && mass->isCopyAccess() && mass->isVisible());
    EXPECT_STREQ(mass->getName(), "Mass");
    auto* spin = static_cast<KaMethodInfo*>(spinNode->getObject());
    auto* own = static_cast<KaMethodSignature*>(spin->getMethodSignatures()->elementData[0]);
    EXPECT_EQ(own->getNumberOfArguments() + own->getNumberOfReturnArgs(), 0)
        << "refused type lists leave the method's signature as it was";
}

TEST_F(MetaFailures, MethodsRefuseForeignNodesAndReportTheLastRecordedError) {
    KaInterface* plain = databaseNode();
    expectRefusals({
        {"undo through the operation class",
         [&] { callMethod(HandleUtil::getClassOfOperation(), "undo", {plain}); },
         "TARSEL:class:InvalidArgument", "handle.operation"},
        {"commit through the transaction class",
         [&] { callMethod(HandleUtil::getClassOfTransaction(), "commit", {plain}); },
         "TARSEL:class:InvalidArgument", "handle.transaction"},
        {"loadobj of an unknown property",
         [&] {
             StringVector saved;
             saved.addElement("faults.Open");
             saved.addElement("Missing");
             callMethod(SchemaUtil::getClassOfSchemaProp(), "loadobj", {&saved});
         },
         "TARSEL:class:UnknownProperty", nullptr},
        {"loadobj of an unknown event",
         [&] {
             StringVector saved;
             saved.addElement("faults.Sealed");
             saved.addElement("Missing");
             callMethod(SchemaUtil::getClassOfSchemaEvent(), "loadobj", {&saved});
         },
         "TARSEL:class:UnknownEvent", nullptr},
        {"loadobj of an unknown method",
         [&] { callMethod(SchemaUtil::getClassOfSchemaMethod(), "loadobj", {nullptr}); },
         "TARSEL:class:UnknownMethod", nullptr},
        {"loadobj of an unknown type",
         [&] { callMethod(TypeKaClass::getInstance(), "loadobj", {text("no such type")}); },
         "TARSEL:class:UnknownType", nullptr},
        {"saveobj of no type",
         [&] { callMethod(TypeKaClass::getInstance(), "saveobj", {nullptr}); },
         "TARSEL:class:SaveobjInvalidObj", nullptr},
    });

    // A commit of a transaction that is not current throws what it records,
    // after the transaction has announced the commit.
    NodeRef outer =
        NodeRef::adopt(construct(HandleUtil::getClassOfTransaction(), {databaseNode()}));
    NodeRef inner =
        NodeRef::adopt(construct(HandleUtil::getClassOfTransaction(), {databaseNode()}));
    ASSERT_TRUE(outer && inner);
    EXPECT_EQ(inner->getUp(), outer.get()) << "a second transaction nests in the first";
    struct Heard final : KaListener {
        bool handleEvent(KaEvent*) override { return ++count, true; }
        int count = 0;
    } committed;
    KaEventInfo* info = KaDatabase::transactionCommittedEvent();
    outer->addListener(&committed, outer.get(), info);
    EXPECT_EQ(thrownId([&] { callOn(outer.get(), "commit"); }), "TARSEL:class:NonCurrentCommit");
    outer->removeListener(&committed, outer.get(), info);
    EXPECT_EQ(committed.count, 1);
    callOn(inner.get(), "commit");
    callOn(outer.get(), "commit");
    outer->destroy(internalClient());
}

}  // namespace
}  // namespace kad
