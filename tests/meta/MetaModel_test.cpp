// MetaModel_test.cpp - a whole model defined, used and undone through the meta layer alone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaApplicationManager.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/kad.h"
#include "kad/meta/HandleUtil.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/meta/TypeKaClass.hpp"
#include "kad/types/KaDataType.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/TypeCapabilities.hpp"
#include "meta/MetaTesting.hpp"
#include "support/ClassModelFixtures.hpp"
#include "transactions/TransactionFixture.hpp"

namespace kad {
namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addTransactionEnvironment();

using test::callOn;
using test::construct;
using test::internalClient;
using test::MetaRead;
using test::metaWrite;
using test::metaWriteFlag;
using test::text;
using test::thrownId;

double readDouble(KaInterface* node, const char* name) {
    MetaRead value(node, name);
    return value.get() ? *static_cast<double*>(value.get()) : -1;
}

/// The value the enumeration's host text stands for, as the host would convert it.
void* enumValue(KaDataType* type, const char* text) {
    return type->getStringConversion()->convertFromString(text);
}

TEST(MetaModel, AWholeModelIsDefinedUsedAndUndoneThroughTheMetaLayerOnly) {
    const int before = kaGetInterfaceCount();
    {
        // A package with a class "Shape": a double "Width", an enumeration
        // "Kind" and an event "Resized".
        NodeRef package =
            NodeRef::adopt(construct(SchemaUtil::getClassOfSchemaApp(), {text("shapes")}));
        ASSERT_TRUE(package);
        NodeRef shapeClass = NodeRef::adopt(
            construct(SchemaUtil::getClassOfSchemaClass(), {package.get(), text("Shape")}));
        ASSERT_TRUE(shapeClass);
        NodeRef width = NodeRef::adopt(construct(
            SchemaUtil::getClassOfSchemaProp(), {shapeClass.get(), text("Width"), text("double")}));
        ASSERT_TRUE(width);
        EXPECT_STREQ(MetaRead(width.get(), "DataType").text(), "double");

        StringVector kinds;
        for (const char* k : {"circle", "square", "triangle"}) kinds.addElement(k);
        NodeRef kindType =
            NodeRef::adopt(construct(EnumTypeKaClass::getInstance(), {text("ShapeKind"), &kinds}));
        ASSERT_TRUE(kindType);
        NodeRef kind =
            NodeRef::adopt(construct(SchemaUtil::getClassOfSchemaProp(),
                                     {shapeClass.get(), text("Kind"), text("ShapeKind")}));
        ASSERT_TRUE(kind);
        NodeRef resized = NodeRef::adopt(
            construct(SchemaUtil::getClassOfSchemaEvent(), {shapeClass.get(), text("Resized")}));
        ASSERT_TRUE(resized);

        // "AccessFlags.PublicSet" off: the host may no longer write "Width".
        EXPECT_TRUE(MetaRead(width.get(), "AccessFlags.PublicSet").flag());
        metaWriteFlag(width.get(), "AccessFlags.PublicSet", false);
        EXPECT_FALSE(MetaRead(width.get(), "AccessFlags.PublicSet").flag());
        {
            MetaRead flags(width.get(), "AccessFlags");
            ASSERT_NE(flags.node(), nullptr);
            EXPECT_STREQ(flags.node()->getDatabaseClass()->getName(), "AccessFlags");
            EXPECT_FALSE(MetaRead(flags.node(), "PublicSet").flag());
            EXPECT_TRUE(MetaRead(flags.node(), "PublicGet").flag());
        }

        auto* shape = static_cast<KaClass*>(shapeClass->getObject());
        NodeRef item = NodeRef::adopt(shape->createObject(internalClient(), nullptr));
        double w = 2.5;
        EXPECT_EQ(thrownId([&] {
                      metaWrite(item.get(), "Width", &w, KaDatabaseClient::getExternalClient());
                  }),
                  "TARSEL:class:SetDenied");
        metaWrite(item.get(), "Width", &w);  // the library itself still may
        EXPECT_EQ(readDouble(item.get(), "Width"), 2.5);

        // The enumeration takes a unique prefix and refuses a stranger.
        KaDataType* kindDataType = KaTypeRepository::getType("ShapeKind", false);
        ASSERT_NE(kindDataType, nullptr);
        EXPECT_EQ(thrownId([&] { kindDataType->destroy(enumValue(kindDataType, "hexagon")); }),
                  "TARSEL:class:InvalidEnumString");
        void* square = enumValue(kindDataType, "sq");
        metaWrite(item.get(), "Kind", square);
        kindDataType->destroy(square);
        {
            MetaRead value(item.get(), "Kind");
            char* shown = kindDataType->getStringConversion()->convertToString(value.get());
            EXPECT_STREQ(shown, "square");
            hostRelease(shown);
        }

        // The run-time event is sent and heard.
        struct Heard final : KaListener {
            bool handleEvent(KaEvent*) override { return ++count, true; }
            int count = 0;
        } heard;
        auto* resizedInfo = static_cast<KaEventInfo*>(resized->getObject());
        item->addListener(&heard, item.get(), resizedInfo);
        {
            KaEvent event(item.get(), resizedInfo);
            item->send(internalClient(), resizedInfo, &event);
        }
        item->removeListener(&heard, item.get(), resizedInfo);
        EXPECT_EQ(heard.count, 1);

        // A transaction records two writes; undo and redo replay them.
        NodeRef transaction;
        {
            MetaRead db(package.get(), "DefaultDatabase");  // locks the package until released
            ASSERT_NE(db.node(), nullptr);
            transaction =
                NodeRef::adopt(construct(HandleUtil::getClassOfTransaction(), {db.node()}));
        }
        ASSERT_TRUE(transaction);
        EXPECT_EQ(transaction->getDatabaseClass(), HandleUtil::getClassOfTransaction());
        metaWriteFlag(transaction.get(), "InverseOperationStore", true);
        EXPECT_TRUE(MetaRead(transaction.get(), "InverseOperationStore").flag());
        double w2 = 4, w3 = 8;
        metaWrite(item.get(), "Width", &w2);
        metaWrite(item.get(), "Width", &w3);
        {
            MetaRead operations(transaction.get(), "Operations");
            EXPECT_NE(operations.node(), nullptr);
        }
        callOn(transaction.get(), "commit");
        EXPECT_EQ(readDouble(item.get(), "Width"), 8);
        callOn(transaction.get(), "undo");
        EXPECT_EQ(readDouble(item.get(), "Width"), 2.5);
        callOn(transaction.get(), "redo");
        EXPECT_EQ(readDouble(item.get(), "Width"), 8);

        item->destroy(internalClient());
        transaction->destroy(internalClient());
        EXPECT_TRUE(item->isDestroyed());
        package->destroy(internalClient());
        EXPECT_TRUE(package->isDestroyed()) << "the package refused to go";
        EXPECT_EQ(KaApplicationManager::getApplication("shapes"), nullptr);
        kindType->destroyUnconditional(internalClient());
        EXPECT_EQ(KaTypeRepository::getType("ShapeKind", false), nullptr);
    }
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

}  // namespace
}  // namespace kad
