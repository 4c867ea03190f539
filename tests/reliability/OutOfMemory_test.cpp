// OutOfMemory_test.cpp - every public scenario with each of its allocations failing in turn.
//
// One table of scenarios, one sweep per entry (see support/OutOfMemorySweep.hpp).
// A subsystem adds its scenario as one more entry of kScenarios.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/classmodel/KaRuntimePropInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/foundation/KaNameSpaceManager.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/meta/HandleUtil.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/meta/TypeKaClass.hpp"
#include "kad/transactions/KaTransaction.hpp"
#include "kad/traversal/KaDepthFirstIterator.hpp"
#include "kad/types/KaDataType.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/TypeCapabilities.hpp"
#include "reliability/ReliabilitySupport.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/OutOfMemorySweep.hpp"
#include "support/TestClasses.hpp"
#include "transactions/TransactionFixture.hpp"

namespace kad {
namespace {

// Makes the process-wide classes of databases, events and operations first.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addTransactionEnvironment();

using test::CallbackListener;
using test::callOn;
using test::construct;
using test::internalClient;
using test::metaReadFlag;
using test::metaWriteFlag;
using test::OutOfMemoryScenario;
using test::OutOfMemorySweep;
using test::Sweep;
using test::TestClassBuilder;
using test::text;
using test::TreeRoot;

// Unwraps the property from its node. The result belongs to the class, so it must not be used
// after the class has gone.
KaPropInfo* propertyOf(KaClass* cls, const char* name) {
    return static_cast<KaPropInfo*>(cls->getProperty(name, true)->getObject());
}

/// A class "Point" with two int32 properties, "X" and "Y".
std::unique_ptr<test::TestClass> makePointClass() {
    return TestClassBuilder("Point")
        .property("X", test::int32Type())
        .property("Y", test::int32Type())
        .build();
}

// The class the instance scenarios use, made by the fixture outside the sweep
// (making classes is swept by the package scenario).
test::TestClass* gPoint = nullptr;

/// Rethrows an out-of-memory error; drops any other KaD error (a text a type
/// refuses, say) and tells whether there was one.
bool refusedUnlessOutOfMemory(const std::function<void()>& step) {
    // The handler for the narrower type has to come first: the general one would otherwise take a
    // failed allocation for a refusal, and the sweep would never see it.
    try {
        step();
        return false;
    } catch (OutOfMemoryException*) {
        // Passes on the same pointer without deleting it; whoever catches it last has to do that.
        throw;
    } catch (Exception* e) {
        delete e;
        return true;
    }
}

// ---- The scenarios --------------------------------------------------------------------------

void packageWithACompiledClass(Sweep&) {
    KaApplication package("oompkg", true);
    std::unique_ptr<test::TestClass> owned = makePointClass();
    package.addLocalClass(owned.get());
    // Ownership is given up only after addLocalClass() has returned. If that call throws, owned
    // still frees the class.
    test::TestClass* cls = owned.release();  // the package owns it from here on
    // Declared after the package, so the reference to the instance is released before the package
    // takes down the class it was made from.
    NodeRef point = NodeRef::adopt(cls->createObject(internalClient(), nullptr));
    test::writeInt(point.get(), propertyOf(cls, "X"), 3);
    EXPECT_EQ(test::readInt(point.get(), propertyOf(cls, "X")), 3);
}

void instancesInATree(Sweep&) {
    test::TestClass* cls = gPoint;
    TreeRoot root;
    for (int i = 0; i < 3; ++i) {
        // Both references end with each round of the loop. The nodes stay, since their place in
        // the tree holds them, and the walk below counts on finding them.
        NodeRef child = NodeRef::adopt(cls->createObject(internalClient(), root));
        NodeRef grandchild = NodeRef::adopt(cls->createObject(internalClient(), child.get()));
    }
    int seen = 0;
    KaDepthFirstIterator walk(root, false);
    while (walk.hasMoreElements()) {
        walk.nextElement();
        ++seen;
    }
    // The walk visits the root as well: 1 root, 3 children and 3 grandchildren make 7.
    EXPECT_EQ(seen, 7);
}

void setAndGetWithListeners(Sweep& sweep) {
    test::TestClass* cls = gPoint;
    KaDatabase* db = new KaDatabase("oomdb", nullptr);
    NodeRef dbNode = NodeRef::adopt(db->getInterface());
    NodeRef point = NodeRef::adopt(cls->createObject(internalClient(), nullptr));
    point->setDatabase(db);
    KaPropInfo* x = propertyOf(cls, "X");
    int heard = 0;
    CallbackListener listener([&](KaEvent*) { ++heard; });
    // Registers the one listener on three hosts for each of four events. Instance and class name
    // the property as source, while the database passes null to hear any source.
    for (KaEventInfo* info :
         {KaPropInfo::propertyPreSetEvent(), KaPropInfo::propertyPostSetEvent(),
          KaPropInfo::propertyPreGetEvent(), KaPropInfo::propertyPostGetEvent()}) {
        point->addListener(&listener, x, info);
        cls->addListener(&listener, x, info);
        db->addListener(&listener, nullptr, info);
    }
    test::writeInt(point.get(), x, 5);
    EXPECT_EQ(test::readInt(point.get(), x), 5);
    // The write raises pre-set and post-set, the read pre-get and post-get, and each is heard on
    // the instance, the class and the database: 4 x 3 = 12.
    EXPECT_EQ(heard, 12);

    // The E forms: a failure shows in the status, success leaves it empty.
    KaErrorStatus status;
    std::int32_t six = 6;
    point->setE(internalClient(), x, &six, &status);
    // setE() puts a failure into the status, so no exception tells the sweep about it. The
    // scenario has to look and report it with noticed(), and it stops there because the value was
    // not written.
    if (status.getNumberOfErrors() > 0) return sweep.noticed();
    void* value = point->getE(internalClient(), x, &status);
    // Null is how getE() fails, and it must come with an error in the status; otherwise a caller
    // could not tell what happened.
    if (!value) {
        EXPECT_GT(status.getNumberOfErrors(), 0) << "getE gave nothing and showed no error";
        return sweep.noticed();
    }
    EXPECT_EQ(*static_cast<std::int32_t*>(value), 6);
    // The value is handed back through the same property that gave it out.
    point->release(internalClient(), x, value);
    point->setDatabase(nullptr);
}

void setWithListenersThatAskForTheEventNode(Sweep&) {
    // Asking a set event for its node makes it take its own references first:
    // a refused node must still give them back with the event.
    test::TestClass* cls = gPoint;
    NodeRef point = NodeRef::adopt(cls->createObject(internalClient(), nullptr));
    KaPropInfo* x = propertyOf(cls, "X");
    int made = 0;
    // The node is asked for inside the delivery, so a refused allocation for it strikes in the
    // middle of the set, with the listener on the stack.
    CallbackListener listener([&](KaEvent* e) {
        if (e->getEventInterface()) ++made;
    });
    for (KaEventInfo* info :
         {KaPropInfo::propertyPreSetEvent(), KaPropInfo::propertyPostSetEvent()})
        point->addListener(&listener, x, info);
    test::writeInt(point.get(), x, 5);
    // One node for the pre-set event and one for the post-set event.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(test::readInt(point.get(), x), 5);
}

void listenerAddAndRemove(Sweep&) {
    TreeRoot root;
    NodeRef child = test::makeNode("child");
    child->addBelow(root);
    CallbackListener first, second, third;
    KaEventInfo* events[] = {
        KaInterface::objectChildAddedEvent(), KaInterface::objectChildRemovedEvent(),
        KaInterface::objectParentChangedEvent(), KaInterface::objectBeingDestroyedEvent()};
    // Two listeners on the root and one on the child, each for four events, make 12 registrations.
    // The child was put below the root before this, so its own arrival is not counted.
    for (KaEventInfo* info : events) {
        root.get()->addListener(&first, root, info);
        root.get()->addListener(&second, root, info);
        child->addListener(&third, child.get(), info);
    }
    // Removes the earlier of two listeners from one event, and the next line removes the sole
    // listener of another. The other registrations have to stay as they are.
    root.get()->removeListener(&first, root, KaInterface::objectChildAddedEvent());
    child->removeListener(&third, child.get(), KaInterface::objectParentChangedEvent());
    NodeRef other = test::makeNode("other");
    other->addBelow(root);
    // Putting the second node below the root raises child-added there. first has been taken off
    // that event and must stay at 0, while second is still on it.
    EXPECT_EQ(first.calls, 0);
    EXPECT_GE(second.calls, 1);
}

void copyAnInstance(Sweep& sweep) {
    test::TestClass* cls = gPoint;
    TreeRoot root;
    NodeRef original = NodeRef::adopt(cls->createObject(internalClient(), nullptr));
    original->addBelow(root);
    test::writeInt(original.get(), propertyOf(cls, "X"), 4);
    NodeRef copy = NodeRef::adopt(original->copy(internalClient(), nullptr));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(test::readInt(copy.get(), propertyOf(cls, "X")), 4);

    KaErrorStatus status;
    // Unlike copy(), this form shows a failure by an empty result together with an entry in the
    // status, so both are checked and the sweep is told through noticed().
    NodeRef second = NodeRef::adopt(original->copyE(internalClient(), &status));
    if (!second) {
        EXPECT_GT(status.getNumberOfErrors(), 0) << "copyE gave nothing and showed no error";
        sweep.noticed();
    }
}

void subtreeDestruction(Sweep&) {
    test::TestClass* cls = gPoint;
    int heard = 0;
    // Declared outside the block below, so the listener and its counter outlive the nodes that are
    // registered with it.
    CallbackListener listener([&](KaEvent*) { ++heard; });
    {
        TreeRoot root;
        for (int i = 0; i < 2; ++i) {
            NodeRef child = NodeRef::adopt(cls->createObject(internalClient(), nullptr));
            child->addBelow(root);
            child->addListener(&listener, child.get(), KaInterface::objectBeingDestroyedEvent());
            child->addListener(&listener, child.get(), KaInterface::objectChildRemovedEvent());
            for (int j = 0; j < 2; ++j) {
                NodeRef leaf = NodeRef::adopt(cls->createObject(internalClient(), nullptr));
                leaf->addBelow(child.get());
                leaf->addListener(&listener, leaf.get(), KaInterface::objectBeingDestroyedEvent());
            }
        }
        // Clears everything below the root but leaves the root itself, which is then asked for a
        // first child and must have none.
        root.get()->destroyTree();
        EXPECT_EQ(root.get()->getFirstDown(), nullptr);
    }
    // Two children and four leaves each tell of their own destruction, which gives at least 6. The
    // two children also listen for child-removed, so the count may be higher.
    EXPECT_GE(heard, 6);
}

void textConversionsOfEveryType(Sweep&) {
    static const char* const kTexts[] = {"0",   "1",    "-7",    "2.5", "1e300", "on",
                                         "off", "true", "hello", "",    "a b c"};
    std::vector<KaDataType*> types;
    {
        // The pointers are collected first and the enumeration is freed with this block, so no
        // walk over the repository is open while the conversions run.
        std::unique_ptr<Enumeration> all(KaTypeRepository::sDataTypes->elements());
        while (all->hasMoreElements())
            types.push_back(static_cast<KaDataType*>(all->nextElement()));
    }
    for (KaDataType* type : types) {
        StringConversion* text = type->getStringConversion();
        // A type need not have a text form; those without one are left out.
        if (!text) continue;
        for (const char* sample : kTexts) {
            void* value = nullptr;
            // A type may refuse a text by throwing or by giving null. Either way this sample is
            // skipped, while a failed allocation goes through to the sweep.
            if (refusedUnlessOutOfMemory([&] { value = text->convertFromString(sample); }) ||
                !value)
                continue;
            // The type that made the value also has to destroy it, so the deleter carries the type
            // along. Held this way, the value is also freed when one of the steps below throws.
            std::unique_ptr<void, std::function<void(void*)>> owned(
                value, [type](void* v) { type->destroy(v); });
            char* spelled = text->convertToString(value);
            if (!spelled) throw new OutOfMemoryException;  // a conversion has nothing else to say
            // The text is a plain buffer and goes back through hostRelease, not through the type
            // as the values do.
            std::unique_ptr<char, void (*)(void*)> ownedText(spelled, hostRelease);
            void* back = text->convertFromString(spelled);
            if (!back) throw new OutOfMemoryException;
            std::unique_ptr<void, std::function<void(void*)>> ownedBack(
                back, [type](void* v) { type->destroy(v); });
            // Compares the values and not the texts, because the type may spell a value
            // differently from the sample it was read from. Equal values must also give equal hash
            // codes.
            EXPECT_TRUE(type->isEqual(value, back)) << type->getName() << " " << sample;
            EXPECT_EQ(type->getHashCode(value), type->getHashCode(back))
                << type->getName() << " " << sample;
            void* copy = type->copy(value);
            if (copy) type->destroy(copy);
        }
    }
}

void prefixLookups(Sweep&) {
    static const char* const kNames[] = {"Position", "PositionMode", "PositionLimit",
                                         "Pos",      "Count",        "Colour"};
    KaPartialMatchNameSpaceManager names;
    // Only the six different addresses matter; the numbers in them are not used.
    int objects[6] = {};
    for (int i = 0; i < 6; ++i) names.allocateName(kNames[i], &objects[i]);
    // Case is ignored and the beginning of a name is enough: "positionm" fits only "PositionMode",
    // which is entry 1.
    EXPECT_EQ(names.getNamedObject("positionm"), &objects[1]);
    // "cou" fits "Count", entry 4, but not "Colour", which parts from it at the third letter.
    EXPECT_EQ(names.getNamedObject("cou"), &objects[4]);
    // "Co" begins both "Count" and "Colour", so the lookup has to refuse by throwing instead of
    // picking one.
    EXPECT_TRUE(refusedUnlessOutOfMemory([&] { names.getNamedObject("Co"); }))
        << "an ambiguous prefix";
    int seen = 0;
    {
        std::unique_ptr<Enumeration> all(names.elements());
        while (all->hasMoreElements()) {
            all->nextElement();
            ++seen;
        }
    }
    EXPECT_EQ(seen, 6);
    names.deallocateName("Pos");
    // "Pos" still begins three of the names that are left, so a false answer shows that
    // isAllocated() wants the whole name where getNamedObject() takes a prefix.
    EXPECT_FALSE(names.isAllocated("Pos"));
}

void databasesAndTransactions(Sweep&) {
    test::TestClass* cls = gPoint;
    KaDatabase* db = new KaDatabase("oomtx", nullptr);
    NodeRef dbNode = NodeRef::adopt(db->getInterface());
    int heard = 0;
    CallbackListener listener([&](KaEvent*) { ++heard; });
    for (KaEventInfo* info :
         {KaDatabase::transactionBegunEvent(), KaDatabase::transactionCommittedEvent(),
          KaDatabase::transactionRolledBackEvent()})
        dbNode->addListener(&listener, dbNode.get(), info);
    NodeRef point = NodeRef::adopt(cls->createObject(internalClient(), nullptr));
    point->setDatabase(db);
    db->beginTransaction();
    test::writeInt(point.get(), propertyOf(cls, "X"), 1);
    // The second transaction is nested in the first. The commit closes this inner one and the
    // rollback then closes the outer one, which brings the current transaction back to the root.
    db->beginTransaction();
    test::writeInt(point.get(), propertyOf(cls, "Y"), 2);
    db->commitTransaction();
    db->rollbackTransaction();
    EXPECT_EQ(db->getCurrentTransaction(), db->getRootTransaction());
    // Two begins, one commit and one rollback make 4 events.
    EXPECT_EQ(heard, 4);
    point->setDatabase(nullptr);
}

/// A transaction that records the inverse of what it sees, rolled back: the
/// old value comes back.
void recordedTransactionRolledBack(Sweep& sweep) {
    KaDatabase* db = new KaDatabase("oomundo", nullptr);
    NodeRef dbNode = NodeRef::adopt(db->getInterface());
    // Transactions end before the database goes, however the scenario ends.
    struct Ended {
        KaDatabase* db;
        // Being a destructor, it also runs when an allocation fails halfway. It is declared after
        // dbNode, so it is destroyed first and still finds the database there.
        ~Ended() {
            while (db->getCurrentTransaction() != db->getRootTransaction()) db->endTransaction();
        }
    } ended{db};
    KaPropInfo* x = propertyOf(gPoint, "X");
    NodeRef point = NodeRef::adopt(gPoint->createObject(internalClient(), nullptr));
    point->setDatabase(db);
    // Written before the transaction begins, so 1 is the value that the rollback has to bring
    // back.
    test::writeInt(point.get(), x, 1);
    db->beginTransaction();
    KaTransaction* t = db->getCurrentTransaction();
    // Both switches have to be on before the write of 2: the rollback works from the recorded
    // operation and its inverse.
    t->setOperationPersistence(true);
    t->setInversePersistence(true);
    test::writeInt(point.get(), x, 2);
    KaErrorStatus status;
    db->rollbackTransaction(&status);
    // A rollback that could not finish shows only in the status. The old value is checked only if
    // nothing failed.
    if (status.getNumberOfErrors() > 0) return sweep.noticed();
    EXPECT_EQ(test::readInt(point.get(), x), 1);
    point->setDatabase(nullptr);
}

/// A package and a class made through the schema meta-classes, with a
/// run-time property and an instance.
void schemaPackageAndClass(Sweep&) {
    // Constructor arguments travel as an array of untyped pointers, so the literal has to lose its
    // const to fit in.
    std::vector<void*> packageArgs{const_cast<char*>("oomgeo")};
    NodeRef package = NodeRef::adopt(SchemaUtil::getClassOfSchemaApp()->createObject(
        internalClient(), nullptr, packageArgs.data(), static_cast<int>(packageArgs.size()),
        nullptr));
    // The package goes with its node, classes and instances included, however the scenario ends.
    struct Destroyed {
        KaInterface* node;
        ~Destroyed() {
            // The package may be gone already. The reference declared above still holds the node,
            // so it can be asked.
            if (node && !node->isDestroyed()) node->destroy(internalClient());
        }
    } destroyed{package.get()};
    // The first argument is the node of the package that the class goes into, the second the name
    // of the class.
    std::vector<void*> classArgs{package.get(), const_cast<char*>("Point")};
    NodeRef classNode = NodeRef::adopt(SchemaUtil::getClassOfSchemaClass()->createObject(
        internalClient(), nullptr, classArgs.data(), static_cast<int>(classArgs.size()), nullptr));
    auto* cls = static_cast<KaClass*>(classNode->getObject());
    // The new property is given the present number of run-time properties as its index, which is
    // the place after the last one.
    auto prop = std::make_unique<KaRuntimePropInfo>("X", cls->getNumberOfRuntimeProperties());
    prop->setDataType(test::int32Type());
    // prop keeps the property until this call has returned, so it is still freed if the class
    // cannot take it.
    cls->addProperty(prop.get());
    KaPropInfo* x = prop.release();  // the class owns it from here on
    NodeRef point = NodeRef::adopt(cls->createObject(internalClient(), nullptr));
    test::writeInt(point.get(), x, 8);
    EXPECT_EQ(test::readInt(point.get(), x), 8);
}

// ---- Through the meta layer -----------------------------------------------------------------

/// Destroys a node when the scenario ends, however it ends; a type's node
/// goes unconditionally.
struct DestroyedAtEnd {
    // Borrowed: a reference declared before this guard has to hold the node, because the
    // destructor asks it whether it has been destroyed.
    KaInterface* node;
    bool unconditional = false;
    ~DestroyedAtEnd() {
        if (!node || node->isDestroyed()) return;
        if (unconditional)
            node->destroyUnconditional(internalClient());
        else
            node->destroy(internalClient());
    }
};

/// A whole model made through the meta-classes: package, class, a property
/// with its access flags changed, an enumeration type and a property of it,
/// an event sent to a listener, an instance written and read.
void metaLayerModel(Sweep&) {
    NodeRef package = construct(SchemaUtil::getClassOfSchemaApp(), {text("oommeta")});
    ASSERT_TRUE(package);
    // The guards run in reverse order when the scenario ends: first the instance, then the
    // enumeration type, and last the package. An assertion that returns early is covered by
    // whichever guards exist by then.
    DestroyedAtEnd packageGoes{package.get()};
    NodeRef classNode =
        construct(SchemaUtil::getClassOfSchemaClass(), {package.get(), text("Shape")});
    ASSERT_TRUE(classNode);
    // The arguments are the node of the class, the name of the property and the name of its type.
    NodeRef width = construct(SchemaUtil::getClassOfSchemaProp(),
                              {classNode.get(), text("Width"), text("int32")});
    ASSERT_TRUE(width);
    // Only the setting side is switched off; the two checks make sure that the getting side is
    // left as it was.
    metaWriteFlag(width.get(), "AccessFlags.PublicSet", false);
    EXPECT_FALSE(metaReadFlag(width.get(), "AccessFlags.PublicSet"));
    EXPECT_TRUE(metaReadFlag(width.get(), "AccessFlags.PublicGet"));

    StringVector kinds;
    for (const char* k : {"circle", "square"}) kinds.addElement(k);
    NodeRef kindType = construct(EnumTypeKaClass::getInstance(), {text("OomShapeKind"), &kinds});
    ASSERT_TRUE(kindType);
    DestroyedAtEnd kindTypeGoes{kindType.get(), true};
    // The type is found by its name, so it has to exist before the property that uses it is made.
    NodeRef kind = construct(SchemaUtil::getClassOfSchemaProp(),
                             {classNode.get(), text("Kind"), text("OomShapeKind")});
    ASSERT_TRUE(kind);
    NodeRef resized =
        construct(SchemaUtil::getClassOfSchemaEvent(), {classNode.get(), text("Resized")});
    ASSERT_TRUE(resized);

    auto* shape = static_cast<KaClass*>(classNode->getObject());
    NodeRef item = NodeRef::adopt(shape->createObject(internalClient(), nullptr));
    DestroyedAtEnd itemGoes{item.get()};
    test::writeInt(item.get(), static_cast<KaPropInfo*>(width->getObject()), 7);
    EXPECT_EQ(test::readInt(item.get(), static_cast<KaPropInfo*>(width->getObject())), 7);

    KaDataType* kindData = KaTypeRepository::getType("OomShapeKind", false);
    ASSERT_NE(kindData, nullptr);
    // "sq" is enough for "square", as it does not begin the other value, "circle".
    void* square = kindData->getStringConversion()->convertFromString("sq");
    // The scenario goes on owning the value after item->set() has been given it, and frees it
    // through its type at the end.
    std::unique_ptr<void, std::function<void(void*)>> ownedSquare(
        square, [kindData](void* v) { kindData->destroy(v); });
    item->set(internalClient(), static_cast<KaPropInfo*>(kind->getObject()), square);

    int heard = 0;
    CallbackListener listener([&](KaEvent*) { ++heard; });
    auto* resizedInfo = static_cast<KaEventInfo*>(resized->getObject());
    item->addListener(&listener, item.get(), resizedInfo);
    {
        KaEvent event(item.get(), resizedInfo);
        item->send(internalClient(), resizedInfo, &event);
    }
    // The listener is declared after the guard of the item and so goes before it; the item must
    // not keep a registration for it until then.
    item->removeListener(&listener, item.get(), resizedInfo);
    EXPECT_EQ(heard, 1);
}

/// A transaction made through its meta-class records two writes, then is
/// committed, undone and redone through its methods.
void metaTransactionUndoneAndRedone(Sweep&) {
    KaDatabase* db = new KaDatabase("oommetatx", nullptr);
    NodeRef dbNode = NodeRef::adopt(db->getInterface());
    struct Ended {
        KaDatabase* db;
        ~Ended() {
            while (db->getCurrentTransaction() != db->getRootTransaction()) db->endTransaction();
        }
    } ended{db};
    KaPropInfo* x = propertyOf(gPoint, "X");
    NodeRef point = NodeRef::adopt(gPoint->createObject(internalClient(), nullptr));
    point->setDatabase(db);
    // Its place among the declarations sets the order on the way out: the transaction is
    // destroyed, then the instance leaves the database, then open transactions end, and the
    // database's reference goes last.
    struct LeavesDatabase {
        KaInterface* node;
        ~LeavesDatabase() { node->setDatabase(nullptr); }
    } leaves{point.get()};
    test::writeInt(point.get(), x, 1);
    NodeRef transaction = construct(HandleUtil::getClassOfTransaction(), {dbNode.get()});
    ASSERT_TRUE(transaction);
    DestroyedAtEnd transactionGoes{transaction.get()};
    // Switched on ahead of the two writes, so that both are recorded with their inverses. The
    // write of 1 came before the transaction and is not part of it.
    metaWriteFlag(transaction.get(), "InverseOperationStore", true);
    test::writeInt(point.get(), x, 2);
    test::writeInt(point.get(), x, 3);
    callOn(transaction.get(), "commit");
    EXPECT_EQ(test::readInt(point.get(), x), 3);
    callOn(transaction.get(), "undo");
    // The undo takes both writes back at once, so the value goes from 3 to 1 and not to 2. The
    // redo then repeats both and ends at 3 again.
    EXPECT_EQ(test::readInt(point.get(), x), 1);
    callOn(transaction.get(), "redo");
    EXPECT_EQ(test::readInt(point.get(), x), 3);
}

// ---- Through the C interface ----------------------------------------------------------------

void countVisit(KaInterface*, void* count, void*) { ++*static_cast<int*>(count); }
// The counter comes in as the untyped pointer given at registration, so what is passed there has
// to be the address of an int.
void countWrite(KaInterface*, KaPropInfo*, void* count) { ++*static_cast<int*>(count); }
void countDestroy(KaInterface*, void* count) { ++*static_cast<int*>(count); }

/// Instances made, written, read, listened to, arranged as siblings and
/// given attachments through the kai*, kac* and kap* functions alone.
void cInterface(Sweep& sweep) {
    // What the scenario owns goes when it ends, however it ends.
    struct Owned {
        std::vector<KaInterface*> nodes;
        KaListener* listeners[2] = {};
        KaErrorStatus* status = nullptr;
        ~Owned() {
            // The listeners have to go before the nodes. The counters they write to are declared
            // after owned and no longer exist when this runs, so destroying a node that is still
            // listened to would count into a dead variable.
            for (KaListener* l : listeners) kaiDestroyListener(l);
            for (KaInterface* n : nodes) kaiDestroy(n);
            kaErrorStatusDestroy(status);
        }
    } owned;
    owned.status = kaErrorStatusCreate();
    // The status is refused by giving null, which is turned here into the exception that stands
    // for a failed allocation.
    if (!owned.status) throw new OutOfMemoryException;
    for (int i = 0; i < 4; ++i) {
        KaInterface* node = kacCreateObject(gPoint, true);
        ASSERT_NE(node, nullptr);
        owned.nodes.push_back(node);
    }
    KaInterface* parent = owned.nodes[0];
    KaPropInfo* x = kaiGetPropertyByName(parent, "X");
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(kapiGetName(x), "X");

    int writes = 0, destroyed = 0;
    KaPropInfo* props[] = {x};
    // Each listener is owned as soon as it is made.
    owned.listeners[0] = kaiCreatePropertyListener(parent, props, 1, countWrite, &writes);
    // Listens to the last node, the one that is destroyed at the end of the scenario.
    owned.listeners[1] = kaiCreateDestroyListener(owned.nodes[3], countDestroy, &destroyed);
    for (KaListener* l : owned.listeners) ASSERT_NE(l, nullptr);
    std::int32_t nine = 9;
    kaiSet(parent, x, &nine, true, owned.status);
    if (kaErrorStatusIsError(owned.status)) return sweep.noticed();
    void* value = kaiGet(parent, x, true, owned.status);
    if (!value) {
        EXPECT_TRUE(kaErrorStatusIsError(owned.status))
            << "kaiGet gave nothing and showed no error";
        return sweep.noticed();
    }
    EXPECT_EQ(*static_cast<std::int32_t*>(value), 9);
    kaiRelease(parent, x, value, true);
    // The property was set once, and reading it does not count as a write.
    EXPECT_EQ(writes, 1);

    // Only this node is given the parent directly; the other two get there by being put beside it.
    kaiSetParent(owned.nodes[1], parent);
    kaiInsertAfterSibling(owned.nodes[2], owned.nodes[1]);
    kaiAddSibling(owned.nodes[3], owned.nodes[1]);
    // kaiGetChildren() gives the stop node of the ring, which is not itself counted among the
    // three.
    EXPECT_EQ(kaiGetNumberOfSiblings(kaiGetChildren(parent)), 3);
    int visited = 0;
    // Starts one step past the stop node, at a real child, and goes round the ring from there: 3
    // visits.
    kaiToEachSibling(kaiGetNextSibling(kaiGetChildren(parent)), countVisit, &visited, nullptr);
    EXPECT_EQ(visited, 3);

    const int key = kaiGetNextUniqueAttachmentKey();
    kaiSetAttachment(owned.nodes[2], key, &visited);
    EXPECT_EQ(kaiGetAttachment(owned.nodes[2], key), &visited);
    // Setting null takes the attachment off again, so the node does not keep the address of a
    // local that ends before the node does.
    kaiSetAttachment(owned.nodes[2], key, nullptr);

    // The extra reference is there for kaiDestroy() to use up. The one in owned still holds the
    // node, so it can be asked whether it is destroyed and be given up at the end.
    kaiDestroy(kaiGetReference(owned.nodes[3]));
    EXPECT_TRUE(kaiIsDestroyed(owned.nodes[3]));
    EXPECT_EQ(destroyed, 1);
}

// The names become parts of test names, so each has to be unique and made of letters, digits or
// underscores.
const OutOfMemoryScenario kScenarios[] = {
    {"PackageWithACompiledClass", packageWithACompiledClass},
    {"InstancesInATree", instancesInATree},
    {"SetAndGetWithListeners", setAndGetWithListeners},
    {"SetWithListenersThatAskForTheEventNode", setWithListenersThatAskForTheEventNode},
    {"ListenerAddAndRemove", listenerAddAndRemove},
    {"CopyAnInstance", copyAnInstance},
    {"SubtreeDestruction", subtreeDestruction},
    {"TextConversionsOfEveryType", textConversionsOfEveryType},
    {"PrefixLookups", prefixLookups},
    {"DatabasesAndTransactions", databasesAndTransactions},
    {"RecordedTransactionRolledBack", recordedTransactionRolledBack},
    {"SchemaPackageAndClass", schemaPackageAndClass},
    {"MetaLayerModel", metaLayerModel},
    {"MetaTransactionUndoneAndRedone", metaTransactionUndoneAndRedone},
    {"CInterface", cInterface},
};

class OutOfMemory : public ::testing::TestWithParam<OutOfMemoryScenario> {
protected:
    void SetUp() override {
        // Made anew for each scenario and before the sweep starts, so its allocations are not
        // among those that are made to fail. gPoint only borrows it.
        point_ = makePointClass();
        gPoint = point_.get();
    }
    void TearDown() override {
        // Cleared before the class is freed, so that it does not point at a class that has gone.
        gPoint = nullptr;
        point_.reset();
    }

    // As a member it is in place before SetUp() makes the class and stays until TearDown() has
    // freed it.
    test::ScopedTestMetaClasses meta;

private:
    std::unique_ptr<test::TestClass> point_;
};

TEST_P(OutOfMemory, EveryFailingAllocationIsReportedAndUndone) {
    if (GetParam().knownFault && !test::runKnownFaults()) GTEST_SKIP() << GetParam().knownFault;
    const long points = OutOfMemorySweep::run(GetParam());
    // A result of 1 or less means that no allocation was there to fail, and such a scenario would
    // pass without having tested anything.
    EXPECT_GT(points, 1) << "the scenario allocates nothing: the sweep tried nothing";
    RecordProperty("FailurePoints", static_cast<int>(points));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, OutOfMemory, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<OutOfMemoryScenario>& info) {
                             // The name is appended to the test's name, so a single scenario can
                             // be picked with a filter ending in, say, "/CInterface".
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kad
