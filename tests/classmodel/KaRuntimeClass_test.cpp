// KaRuntimeClass_test.cpp - run-time classes: value vectors, factory values, get and set
// functions, raw access, copying, containment rules and destroyClasses.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaRuntimeClass.hpp"
#include "kad/classmodel/KaRuntimePropInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/host/ClassObjectSystem.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/WeakKaInterfaceRef.hpp"
#include "kad/kad.h"
#include "kad/types/HandleTypes.hpp"
#include "kad/types/KaGetFunction.hpp"
#include "kad/types/KaSetFunction.hpp"
#include "kad/types/NumberTypes.hpp"
#include "kad/types/StringTypes.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/CountingType.hpp"
#include "support/TestClasses.hpp"
#include "testing/AllocationFailure.hpp"
#include "testing/StandInCollector.hpp"

namespace kad {
namespace {

// Tests classes and properties assembled at run time, from the value slots of one instance up to
// freeing a whole package. The fixture builds a class with counted properties, and a property's
// index is its slot in the instance's vector or, for a subclass, in a vector attached to the node.
// Writes through the node may run a set function and send events, while the raw calls reach the
// slot without them. Instances have to go before their class and subclasses before their
// superclass; the teardown follows that order and then expects no counted value alive. This
// variable only registers the test environment.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addAccessEnvironment();

using test::CountingType;
using test::thrownId;
using Log = std::vector<std::string>;

// The helpers below default to this client, for which PublicSet does not matter; the external one
// is there to run into that flag.
KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }
KaDatabaseClient* external() { return KaDatabaseClient::getExternalClient(); }

// Holds only for an instance whose root class is a run-time class, where the object is the vector
// itself. Under a compiled class the object is that class's own, and the run-time values are found
// through attachedOf().
Vector* valuesOf(KaInterface* node) { return static_cast<Vector*>(node->getObject()); }
Vector* attachedOf(KaInterface* node) {
    return static_cast<Vector*>(
        node->getAttachment(KaRuntimeSubClassPropInfo::runtimeSubClassKey()));
}
// Reads the slot directly, so no get function runs. The index must be below the vector's count.
// The tests take -1 as the mark of a slot without a value.
int slot(Vector* v, int i) { return CountingType::valueOf(v->elementData[i]); }

/// Adds a run-time property of `type` at the class's next index, as the
/// schema's property constructor does.
KaRuntimePropInfo* addRuntimeProperty(KaClass* cls, const char* name, KaDataType* type) {
    // Read before the property is added, so the count is the next free index: 3 when the class and
    // its superclasses hold slots 0 to 2.
    const int index = cls->getNumberOfRuntimeProperties();
    // A property of a subclass needs the variant that keeps its values in the attached vector.
    KaRuntimePropInfo* prop = cls->getSuperClass() ? new KaRuntimeSubClassPropInfo(name, index)
                                                   : new KaRuntimePropInfo(name, index);
    prop->setDataType(type);
    try {
        cls->addProperty(prop);
    } catch (...) {
        // The class did not take the property, so its reference is dropped here. The error goes on
        // to the caller, where the name checks look at its id.
        KaInterface::releaseReference(prop->getInterface());
        throw;
    }
    return prop;
}

/// Get and set functions of the host: a get adds 100 to the stored value, a
/// set doubles the written one; an optional hook runs first.
class AddingGetFunction final : public KaGetFunction {
public:
    explicit AddingGetFunction(CountingType* type) : type_(type) {}
    void* invoke(KaInterface* instance, KaPropInfo*, void* value) override {
        ++calls;
        // The hook gets the instance before the result is made. What follows uses only the type
        // and the value passed in.
        if (hook) hook(instance);
        return type_->make(CountingType::valueOf(value) + 100);
    }
    KaGetFunction* copy() override {
        ++held;
        return this;
    }
    bool isEqual(KaGetFunction* other) override { return other == this; }
    void release() override { --held; }
    std::function<void(KaInterface*)> hook;
    int calls = 0;
    // Counts copies taken minus copies released. The function objects are locals of a test while
    // the properties live until teardown, so a test takes the function off the property, which
    // brings this back to 0, before it returns.
    int held = 0;

private:
    CountingType* type_;
};

class DoublingSetFunction final : public KaSetFunction {
public:
    explicit DoublingSetFunction(CountingType* type) : type_(type) {}
    void* invoke(KaInterface* instance, KaPropInfo*, void* value) override {
        ++calls;
        if (hook) hook(instance);
        // The written value belongs to the caller, so it can still be read after a hook that
        // destroyed the instance.
        return type_->make(CountingType::valueOf(value) * 2);
    }
    KaSetFunction* copy() override {
        ++held;
        return this;
    }
    bool isEqual(KaSetFunction* other) override { return other == this; }
    void release() override { --held; }
    std::function<void(KaInterface*)> hook;
    int calls = 0;
    int held = 0;

private:
    CountingType* type_;
};

// Several listeners can write into one log, each with its own tag, which makes the order of
// delivery between them visible.
class LoggingListener final : public KaListener {
public:
    LoggingListener(Log* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
    bool handleEvent(KaEvent* event) override {
        log_->push_back(tag_ + event->getType());
        return true;
    }

private:
    Log* log_;
    std::string tag_;
};

/// A run-time class "Shape" with three counted properties A, B, C; B has
/// the factory value 7, C has 9 but no Init access.
class RuntimeClassTest : public ::testing::Test {
protected:
    // The order of adding gives the indexes 0, 1 and 2, which tests use as slot numbers. All of it
    // happens before the first instance exists, because a class with live instances refuses a new
    // data type.
    RuntimeClassTest() {
        root = new KaRuntimeClass("Shape");
        a = addRuntimeProperty(root, "A", &type);
        b = addRuntimeProperty(root, "B", &type);
        c = addRuntimeProperty(root, "C", &type);
        setFactory(b, 7);
        setFactory(c, 9);
        c->setAccess("Init", false);
    }
    // Drops the instances first, then deletes the classes from the last created to the first, so a
    // leaf goes before the class it extends, and the root after them. The live count is read at
    // the end, when nothing should hold a counted value any more.
    ~RuntimeClassTest() override {
        for (KaInterface* n : nodes) KaInterface::releaseReference(n);
        for (auto it = classes.rbegin(); it != classes.rend(); ++it) delete *it;
        delete root;
        KaInterface::releaseReference(dbNode);
        EXPECT_EQ(type.live(), 0) << "a value leaked or was destroyed twice";
    }

    // The property keeps a copy, so the value made here is destroyed right after the call.
    void setFactory(KaRuntimePropInfo* p, int v) {
        void* value = type.make(v);
        p->setFactoryDefault(value);
        type.destroy(value);
    }
    // The fixture owns the reference that comes with the new instance. A test may destroy the
    // result but must not release it, because the teardown does.
    KaInterface* create(KaClass* cls, KaInterface* parent = nullptr) {
        KaInterface* n = cls->createObject(internal(), parent);
        nodes.push_back(n);
        return n;
    }
    void set(KaInterface* n, KaPropInfo* p, int v, KaDatabaseClient* client = internal()) {
        // The deleter frees the value even when the write throws, as it does for a client without
        // access.
        std::unique_ptr<void, std::function<void(void*)>> value(
            type.make(v), [this](void* x) { type.destroy(x); });
        n->set(client, p, value.get());
    }
    // The number is taken out before the release, because releasing destroys a value that a get
    // function made.
    int get(KaInterface* n, KaPropInfo* p) {
        void* v = n->get(internal(), p);
        const int result = CountingType::valueOf(v);
        n->release(internal(), p, v);
        return result;
    }
    template <typename C>
    C* subclass(const char* name, KaClass* super) {
        // A superclass exists before its subclass, so the list runs from base to leaf, and walking
        // it backwards is a valid order of deletion.
        auto* cls = new C(name, super);
        classes.push_back(cls);
        return cls;
    }
    KaRuntimeClass* standalone(const char* name) {
        auto* cls = new KaRuntimeClass(name);
        classes.push_back(cls);
        return cls;
    }

    CountingType type;
    KaRuntimeClass* root;
    KaRuntimePropInfo *a, *b, *c;
    std::vector<KaClass*> classes;  // subclasses, deleted before their superclasses
    std::vector<KaInterface*> nodes;
    // Never deleted directly: the teardown releases its node instead.
    KaDatabase* db = new KaDatabase("runtime", nullptr);
    KaInterface* dbNode = db->getInterface();
};

TEST_F(RuntimeClassTest, InstanceVectorHoldsZeroValuesThenInitFactoryValues) {
    EXPECT_FALSE(root->isReadOnly());
    EXPECT_FALSE(root->isBuiltIn());
    EXPECT_EQ(root->getConstructorSignatures()->count, 1);
    EXPECT_EQ((std::vector<int>{a->getIndex(), b->getIndex(), c->getIndex()}),
              (std::vector<int>{0, 1, 2}));
    KaInterface* n = create(root);
    // Stops the test on a wrong count, as the slot reads below would otherwise run past the
    // vector's end.
    ASSERT_EQ(valuesOf(n)->count, 3);
    // A has no factory value (its zero), B has one, C has one but no Init access.
    EXPECT_EQ((std::vector<int>{slot(valuesOf(n), 0), slot(valuesOf(n), 1), slot(valuesOf(n), 2)}),
              (std::vector<int>{0, 7, 0}));
    EXPECT_TRUE(root->isReadOnly()) << "a class with live instances is read-only";
}

TEST_F(RuntimeClassTest, NewInstancesFollowChangesOfThePropertiesAndTheirTypes) {
    // Each step changes the class between two instances; the second one
    // starts from the properties and data types as they are then.
    const auto fresh = [&] {
        // Created and released on the spot and not through create(), which would keep the instance
        // until teardown. The class would then stay read-only and the data type changes below
        // would be refused.
        KaInterface* n = root->createObject(internal(), nullptr);
        std::vector<int> slots;
        for (int i = 0; i < valuesOf(n)->count; ++i) slots.push_back(slot(valuesOf(n), i));
        KaInterface::releaseReference(n);
        return slots;
    };
    EXPECT_EQ(fresh(), (std::vector<int>{0, 7, 0}));
    KaRuntimePropInfo* d = addRuntimeProperty(root, "D", &type);
    EXPECT_EQ(fresh(), (std::vector<int>{0, 7, 0, 0})) << "an added property";
    root->removeProperty(a);
    // The slots are not closed up: B stays at 1, C at 2 and D at 3, and slot 0 is left without a
    // value.
    EXPECT_EQ(fresh(), (std::vector<int>{-1, 7, 0, 0})) << "a removed property leaves its slot";
    d->setDataType(nullptr);
    EXPECT_EQ(fresh(), (std::vector<int>{-1, 7, 0, -1})) << "a property without a type";
    d->setDataType(&type);
    EXPECT_EQ(fresh(), (std::vector<int>{-1, 7, 0, 0}));
}

TEST_F(RuntimeClassTest, SubclassKeepsItsOwnSlotsInOneAttachedVector) {
    // Two levels of run-time subclasses share the attached vector: the middle
    // one uses slot 3, the leaf slot 4; the root's vector stays three slots.
    auto* middle = subclass<KaRuntimeSubClass>("Solid", root);
    KaRuntimePropInfo* d = addRuntimeProperty(middle, "D", &type);
    auto* leaf = subclass<KaRuntimeSubClass>("Cube", middle);
    KaRuntimePropInfo* e = addRuntimeProperty(leaf, "E", &type);
    // Numbering goes on through the hierarchy: the root has 0 to 2, so the middle class starts at
    // 3 and the leaf at 4.
    EXPECT_EQ(d->getIndex(), 3);
    EXPECT_EQ(e->getIndex(), 4);
    EXPECT_NE(dynamic_cast<KaRuntimeSubClassPropInfo*>(e), nullptr);

    // Taken while no instance exists, so coming back to this number means that all the instance's
    // values were freed.
    const int live = type.live();
    KaInterface* n = create(leaf);
    EXPECT_EQ(n->getDatabaseClass(), leaf);
    EXPECT_EQ(leaf->getInstanceCount(), 1);
    // One instance of the leaf counts for its superclass as well.
    EXPECT_EQ(middle->getInstanceCount(), 1);
    ASSERT_EQ(valuesOf(n)->count, 3);
    Vector* attached = attachedOf(n);
    ASSERT_NE(attached, nullptr);
    ASSERT_EQ(attached->count, 5);
    // The attached vector is indexed by the property's full index, so the root's three positions
    // exist in it but stay empty.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(attached->elementData[i], nullptr) << i;
    set(n, e, 5);
    set(n, d, 4);
    set(n, b, 2);
    EXPECT_EQ((std::vector<int>{get(n, b), get(n, d), get(n, e)}), (std::vector<int>{2, 4, 5}));
    // Looks behind the normal reads: B sits in the root's vector at 1, D and E in the attached one
    // at 3 and 4.
    EXPECT_EQ((std::vector<int>{slot(valuesOf(n), 1), slot(attached, 3), slot(attached, 4)}),
              (std::vector<int>{2, 4, 5}));
    // Destroying it frees each level's values once and the shared vector once
    // (the fixture's live count and ASan check both).
    n->destroy(internal());
    // The node can still be asked after it was destroyed, because the fixture holds a reference.
    EXPECT_TRUE(n->isDestroyed());
    EXPECT_EQ(type.live(), live);
}

TEST_F(RuntimeClassTest, SubclassOfACompiledClassBuildsOnItsInstance) {
    // A counter of its own, because the compiled class is torn down inside this test and its
    // values are checked here, apart from the fixture's.
    CountingType compiledType;
    auto compiled = test::TestClassBuilder("Base").property("Size", &compiledType).build();
    {
        // Deleted by hand and not handed to subclass(): the compiled class is a local and would be
        // gone before the fixture's teardown got to its subclass.
        auto* sub = new KaRuntimeSubClass("Derived", compiled.get());
        KaRuntimePropInfo* extra = addRuntimeProperty(sub, "Extra", &type);
        // Starts at 0 because the compiled property "Size" takes no run-time slot.
        EXPECT_EQ(extra->getIndex(), 0);
        EXPECT_EQ(sub->getConstructorSignatures()->count,
                  compiled->getConstructorSignatures()->count);
        KaInterface* n = sub->createObject(internal(), nullptr);
        EXPECT_NE(
            dynamic_cast<test::TestInstance*>(static_cast<test::TestInstance*>(n->getObject())),
            nullptr);
        ASSERT_NE(attachedOf(n), nullptr);
        EXPECT_EQ(attachedOf(n)->count, 1);
        set(n, extra, 3);
        EXPECT_EQ(get(n, extra), 3);
        KaInterface::releaseReference(n);
        delete sub;
    }
    // Deleting the subclass also takes it off its superclass's count.
    EXPECT_EQ(compiled->getSubclassCount(), 0);
    compiled.reset();
    EXPECT_EQ(compiledType.live(), 0);
}

TEST_F(RuntimeClassTest, ValuesTakeTheNormalAccessPath) {
    KaInterface* n = create(root);
    // Connects the instance to the database, whose listener is expected to hear of the write as
    // well.
    n->setDatabase(db);
    Log log;
    LoggingListener onNode(&log, "node:"), onClass(&log, "class:"), onDb(&log, "db:");
    for (KaEventInfo* info :
         {KaPropInfo::propertyPreSetEvent(), KaPropInfo::propertyPostSetEvent()}) {
        n->addListener(&onNode, a, info);
        root->addListener(&onClass, a, info);
        // Node and class are listened to for A, the database with no property named, and it still
        // reports the write of A.
        db->addListener(&onDb, nullptr, info);
    }
    set(n, a, 4);
    // PropertyPreSet reaches node, class and database before the first PropertyPostSet goes out.
    // The slot held 0, so writing 4 is a real change and AbortSet does not stop it.
    EXPECT_EQ(log, (Log{"node:PropertyPreSet", "class:PropertyPreSet", "db:PropertyPreSet",
                        "node:PropertyPostSet", "class:PropertyPostSet", "db:PropertyPostSet"}));
    log.clear();
    set(n, a, 4);
    EXPECT_TRUE(log.empty()) << "AbortSet: an equal value is not written and sends nothing";
    a->setAccess("PublicSet", false);
    // The flag concerns the external client. The refused 5 leaves the 4 in place, and the internal
    // client can still read it.
    EXPECT_EQ(thrownId([&] { set(n, a, 5, external()); }), "TARSEL:class:SetDenied");
    EXPECT_EQ(get(n, a), 4);
    // The listeners are locals while the instance and the class live on until teardown, so they
    // must be taken off here.
    n->removeListener(&onNode, a, KaPropInfo::propertyPreSetEvent());
    n->removeListener(&onNode, a, KaPropInfo::propertyPostSetEvent());
    for (KaEventInfo* info :
         {KaPropInfo::propertyPreSetEvent(), KaPropInfo::propertyPostSetEvent()}) {
        root->removeListener(&onClass, a, info);
        db->removeListener(&onDb, nullptr, info);
    }
}

TEST_F(RuntimeClassTest, GetFunctionHandsOutFreshValuesThatReleaseDestroys) {
    KaInterface* n = create(root);
    set(n, b, 1);
    void* stored = n->get(internal(), b);
    void* again = n->get(internal(), b);
    EXPECT_EQ(stored, again) << "without a get function the stored value is handed out";
    // A value is released after each read even when it is the stored one; the caller need not know
    // whether a get function is in use.
    n->release(internal(), b, stored);
    n->release(internal(), b, again);
    EXPECT_EQ(get(n, b), 1) << "releasing the stored value leaves it alone";

    AddingGetFunction getter(&type);
    // Functions may be exchanged while an instance is alive, unlike the data type. The stored 1
    // stays as it is and now reads as 1 + 100 = 101.
    b->setGetFunction(&getter);
    EXPECT_EQ(getter.held, 1);
    const int live = type.live();
    void* first = n->get(internal(), b);
    void* second = n->get(internal(), b);
    EXPECT_NE(first, second);
    EXPECT_EQ(CountingType::valueOf(first), 101);
    EXPECT_EQ(type.live(), live + 2);
    n->release(internal(), b, first);
    n->release(internal(), b, second);
    EXPECT_EQ(type.live(), live) << "release destroys what the get function made";
    b->setGetFunction(nullptr);
    EXPECT_EQ(getter.held, 0);
}

TEST_F(RuntimeClassTest, SetFunctionDecidesTheStoredValue) {
    KaInterface* n = create(root);
    DoublingSetFunction setter(&type);
    a->setSetFunction(&setter);
    set(n, a, 3);
    // The 3 was doubled before it was stored, and reading it runs no further function.
    EXPECT_EQ(get(n, a), 6);
    // A set function that destroys the instance: its value is not stored, and not leaked.
    setter.hook = [](KaInterface* instance) { instance->destroy(internal()); };
    EXPECT_EQ(thrownId([&] { set(n, a, 4); }), "");
    EXPECT_TRUE(n->isDestroyed());
    a->setSetFunction(nullptr);
    EXPECT_EQ(setter.held, 0);
}

TEST_F(RuntimeClassTest, RawValuesBypassFunctionsAndEvents) {
    KaInterface* n = create(root);
    AddingGetFunction getter(&type);
    a->setGetFunction(&getter);
    Log log;
    LoggingListener onNode(&log, "");
    n->addListener(&onNode, a, KaPropInfo::propertyPostSetEvent());
    void* five = type.make(5);
    a->setRawValue(internal(), n, five);
    // This is the slot's own value and not a fresh one, so it is not released.
    void* stored = a->getRawValue(internal(), n);
    EXPECT_EQ(CountingType::valueOf(stored), 5);
    EXPECT_NE(stored, five) << "the slot keeps a copy";
    a->setRawValue(internal(), n, five);
    EXPECT_EQ(a->getRawValue(internal(), n), stored) << "AbortSet: an equal value leaves the slot";
    a->setAccess("AbortSet", false);
    a->setRawValue(internal(), n, five);
    // With AbortSet off the equal value is copied again. Comparing addresses relies on the new
    // copy being made while the old value is still alive; otherwise the allocator might hand out
    // the same address.
    EXPECT_NE(a->getRawValue(internal(), n), stored);
    type.destroy(five);
    EXPECT_EQ(getter.calls, 0);
    EXPECT_TRUE(log.empty());
    n->removeListener(&onNode, a, KaPropInfo::propertyPostSetEvent());
    a->setGetFunction(nullptr);
}

TEST_F(RuntimeClassTest, NumbersAndStringsRoundTrip) {
    KaRuntimePropInfo* number = addRuntimeProperty(root, "Number", DoubleDataType::getType());
    KaRuntimePropInfo* label = addRuntimeProperty(root, "Label", StringType::getType());
    KaInterface* n = create(root);
    for (double v : {2.5, -1.0, 3.5}) {
        // A number is passed by its address, while the string below is the character pointer
        // itself. The cast is needed because set() takes a pointer to non-const.
        n->set(internal(), number, &v);
        void* read = n->get(internal(), number);
        EXPECT_EQ(*static_cast<double*>(read), v);
        n->release(internal(), number, read);
    }
    for (const char* text : {"one", "", "three"}) {
        n->set(internal(), label, const_cast<char*>(text));
        void* read = n->get(internal(), label);
        EXPECT_STREQ(static_cast<const char*>(read), text);
        n->release(internal(), label, read);
    }
}

TEST_F(RuntimeClassTest, NumbersStayOwnedRightThroughEveryKindOfWrite) {
    // Numbers live inside the instance: each write below replaces or rewrites
    // one, and destroying the instance and its copy must free exactly the
    // values that are not part of the instance (ASan checks both ways).
    auto* gauge = standalone("Gauge");
    KaRuntimePropInfo* level = addRuntimeProperty(gauge, "Level", DoubleDataType::getType());
    KaRuntimePropInfo* count = addRuntimeProperty(gauge, "Count", IntDataType::getType());
    double factory = 1.5;
    level->setFactoryDefault(&factory);
    KaInterface* n = create(gauge);
    Vector* values = valuesOf(n);
    // Remembers where the number lives, to tell a rewrite in place from a replacement.
    void* stored = values->elementData[0];
    EXPECT_EQ(*static_cast<double*>(stored), 1.5);
    EXPECT_EQ(*static_cast<int*>(values->elementData[1]), 0);
    double v = 2.5;
    n->set(internal(), level, &v);
    EXPECT_EQ(values->elementData[0], stored) << "a number is rewritten where it is";
    EXPECT_EQ(*static_cast<double*>(stored), 2.5);
    // Cleared, then written again.
    n->set(internal(), count, nullptr);
    // Writing null empties the slot, so the next write finds no number to rewrite and has to
    // provide one again.
    EXPECT_EQ(values->elementData[1], nullptr);
    int seven = 7;
    n->set(internal(), count, &seven);
    EXPECT_EQ(*static_cast<int*>(count->getRawValue(internal(), n)), 7);
    // A set function's own value replaces the stored number.
    struct Halving final : KaSetFunction {
        void* invoke(KaInterface*, KaPropInfo*, void* value) override {
            double half = *static_cast<double*>(value) / 2;
            // Returns a value made by the type's copy() and not the address of the local, which
            // would be gone after the return.
            return DoubleDataType::getType()->copy(&half);
        }
        KaSetFunction* copy() override { return this; }
        bool isEqual(KaSetFunction* o) override { return o == this; }
        void release() override {}
    } halving;
    level->setSetFunction(&halving);
    v = 8;
    n->set(internal(), level, &v);
    // The 8 was halved to 4.0 before it was stored. The slot now holds the value the function
    // made, which is not part of the instance.
    EXPECT_EQ(*static_cast<double*>(level->getRawValue(internal(), n)), 4.0);
    // Taken off before the plain write below, which has to replace the function's 4.0 and leave
    // 8.0, and before the local goes out of scope.
    level->setSetFunction(nullptr);
    n->set(internal(), level, &v);
    EXPECT_EQ(*static_cast<double*>(level->getRawValue(internal(), n)), 8.0);
    KaInterface* copy = n->copy(internal(), nullptr);
    nodes.push_back(copy);
    // Each instance needs numbers of its own: a shared address would tie one to the other's
    // memory.
    for (KaRuntimePropInfo* p : {level, count})
        EXPECT_NE(p->getRawValue(internal(), copy), p->getRawValue(internal(), n)) << p->getName();
    EXPECT_EQ(*static_cast<double*>(level->getRawValue(internal(), copy)), 8.0);
    EXPECT_EQ(*static_cast<int*>(count->getRawValue(internal(), copy)), 7);
}

TEST_F(RuntimeClassTest, NumberPropertiesCostTheInstanceNoAllocationOfTheirOwn) {
    AllocationFailures::install();
    // Counts the allocations of creating, destroying and releasing one instance of a class with
    // the given number of number properties.
    auto allocationsFor = [&](const char* name, int properties) {
        KaRuntimeClass* cls = standalone(name);
        for (int i = 0; i < properties; ++i) {
            const std::string prop = "P" + std::to_string(i);
            double real = i;
            int whole = i;
            // Alternates the types: with 6 properties, P0, P2 and P4 are doubles and P1, P3 and P5
            // are ints, so both kinds get a slot and a factory value.
            KaDataType* type = i % 2 ? static_cast<KaDataType*>(IntDataType::getType())
                                     : DoubleDataType::getType();
            addRuntimeProperty(cls, prop.c_str(), type)
                ->setFactoryDefault(i % 2 ? static_cast<void*>(&whole) : &real);
        }
        // Read only after the class is complete, so the allocations for its properties and factory
        // values stay out of the result.
        const long before = AllocationFailures::allocationCount();
        KaInterface* n = cls->createObject(internal(), nullptr);
        n->destroy(internal());
        KaInterface::releaseReference(n);
        return AllocationFailures::allocationCount() - before;
    };
    // The figure itself does not matter, only that it is the same for 0, 1, 2 and 6 properties.
    const long one = allocationsFor("One", 1);
    for (int properties : {0, 2, 6})
        EXPECT_EQ(allocationsFor("Many", properties), one) << properties;
}

TEST_F(RuntimeClassTest, CopyMovesStoredValuesWithoutFunctionsOrEvents) {
    auto* sub = subclass<KaRuntimeSubClass>("Solid", root);
    KaRuntimePropInfo* d = addRuntimeProperty(sub, "D", &type);
    KaInterface* n = create(sub);
    set(n, a, 2);
    set(n, d, 8);
    AddingGetFunction getter(&type);
    DoublingSetFunction setter(&type);
    // Installed after the writes, so the slots hold 2 and 8 as written. If copying went through
    // the functions, D would arrive as (8 + 100) * 2 = 216.
    for (KaRuntimePropInfo* p : {a, d}) {
        p->setGetFunction(&getter);
        p->setSetFunction(&setter);
    }
    Log log;
    LoggingListener onClass(&log, "");
    sub->addListener(&onClass, d, KaPropInfo::propertyPreSetEvent());
    KaInterface* copy = n->copy(internal(), nullptr);
    nodes.push_back(copy);
    EXPECT_EQ(getter.calls + setter.calls, 0);
    EXPECT_TRUE(log.empty());
    // Equal values at different addresses: the copy has its own D in its own attached vector.
    EXPECT_EQ(d->getRawValue(internal(), copy) == d->getRawValue(internal(), n), false);
    EXPECT_EQ(CountingType::valueOf(a->getRawValue(internal(), copy)), 2);
    EXPECT_EQ(CountingType::valueOf(d->getRawValue(internal(), copy)), 8);
    EXPECT_EQ(CountingType::valueOf(b->getRawValue(internal(), copy)), 7) << "factory value";
    sub->removeListener(&onClass, d, KaPropInfo::propertyPreSetEvent());
    // The functions and the listener are locals, so the class must let go of them before the test
    // returns.
    for (KaRuntimePropInfo* p : {a, d}) {
        p->setGetFunction(nullptr);
        p->setSetFunction(nullptr);
    }
}

TEST_F(RuntimeClassTest, CollectorFreesInstancesThatReferToEachOtherThroughRuntimeHandles) {
    KaRuntimePropInfo* other = addRuntimeProperty(root, "Other", KaInterfaceType::getType());
    // A get function that hands out a new reference to the stored node.
    struct HandleGetFunction final : KaGetFunction {
        void* invoke(KaInterface*, KaPropInfo*, void* value) override {
            ++calls;
            // Copying a handle takes a further reference to the node, so a call made by the
            // collector would disturb the counts it works from.
            return KaInterfaceType::getType()->copy(value);
        }
        KaGetFunction* copy() override { return this; }
        bool isEqual(KaGetFunction* o) override { return o == this; }
        void release() override {}
        int calls = 0;
    } getter;
    const int nodesBefore = kaGetInterfaceCount();
    // Not made through create(), because the teardown would release nodes that the collector has
    // already freed.
    KaInterface* first = root->createObject(internal(), nullptr);
    KaInterface* second = root->createObject(internal(), nullptr);
    other->setGetFunction(&getter);
    // The raw writes take references to the other node without running the get function, which
    // closes the cycle.
    other->setRawValue(internal(), first, second);
    other->setRawValue(internal(), second, first);
    // A weak reference does not keep the node alive, so it can tell when the collector has freed
    // it.
    WeakKaInterfaceRef watch(first);
    KaInterface::releaseReference(first);
    KaInterface::releaseReference(second);
    EXPECT_EQ(watch.get(), first) << "each holds the other";
    vesh::RefManager* managers[] = {first->getRefManager()};
    // Only the first node is passed in. The result of 2 shows that the second was reached through
    // the stored handle.
    EXPECT_EQ(vesh::StandInCollector::collect(managers, 1), 2);
    EXPECT_EQ(watch.get(), nullptr);
    EXPECT_EQ(kaGetInterfaceCount(), nodesBefore);
    EXPECT_EQ(getter.calls, 0) << "the collector reads stored values, running no get function";
    other->setGetFunction(nullptr);
}

TEST_F(RuntimeClassTest, DataTypeChangeDiscardsTheFactoryValueAndWaitsForNoInstances) {
    const int live = type.live();
    KaInterface* n = create(root);
    // Refused although it is the type already in use; the refusal leaves the factory value as it
    // was.
    EXPECT_EQ(thrownId([&] { b->setDataType(&type); }), "TARSEL:class:ReadOnlyClass");
    EXPECT_NE(b->getFactoryDefault(), nullptr);
    // Destroying is enough to lift the block. The fixture still holds its reference to the node.
    n->destroy(internal());
    b->setDataType(&type);
    // Setting a type drops the factory value even if the type is the same, unlike in
    // KaInstancePropInfo, which keeps it then. Only B's value goes, hence one less alive; C keeps
    // its own.
    EXPECT_EQ(b->getFactoryDefault(), nullptr);
    EXPECT_EQ(type.live(), live - 1);
    // Without a data type a factory value is not taken.
    auto* loose = new KaRuntimePropInfo("Loose", 0);
    void* v = type.make(1);
    loose->setFactoryDefault(v);
    EXPECT_EQ(loose->getFactoryDefault(), nullptr);
    type.destroy(v);
    // The property never joined a class, so no class will free it and its own node is released
    // here.
    KaInterface::releaseReference(loose->getInterface());
}

TEST_F(RuntimeClassTest, AllowedParentsAndChildrenRestrictContainment) {
    auto other = test::TestClassBuilder("Other").build();
    auto* below = subclass<KaRuntimeSubClass>("Below", root);
    EXPECT_TRUE(root->canOtherClassContainThisClass(other.get()));
    Vector allowed;
    // The list holds the nodes of classes, not the class pointers. The same list then serves for
    // parents and for children.
    allowed.addElement(root->getInterface());
    root->setAllowedParentClasses(&allowed);
    root->setAllowedChildClasses(&allowed);
    struct Case {
        KaClass* other;
        bool allowed;
    } cases[] = {{root, true}, {below, true}, {other.get(), false}};
    // Root is on the list itself and "Below" passes because it derives from it, while "Other" is
    // unrelated and is turned away.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.other->getName());
        EXPECT_EQ(root->canOtherClassContainThisClass(k.other), k.allowed);
        EXPECT_EQ(root->canThisClassContainOtherClass(k.other), k.allowed);
        EXPECT_EQ(below->canOtherClassContainThisClass(k.other), k.allowed)
            << "asks its superclass";
    }
    EXPECT_EQ(root->getAllowedParentClasses()->count, 1);
    // Null removes the restriction, so the class that was just turned away is accepted again.
    root->setAllowedParentClasses(nullptr);
    EXPECT_TRUE(root->canOtherClassContainThisClass(other.get()));
    root->setDescription("shapes");
    below->setDescription("below");
    EXPECT_STREQ(root->getDescription(), "shapes");
    EXPECT_STREQ(below->getDescription(), "below");
}

TEST_F(RuntimeClassTest, PropertyNamesAreChecked) {
    auto reserving = test::TestClassBuilder("Reserving").reserve("Kept").build();
    auto* sub = subclass<KaRuntimeSubClass>("Sub", reserving.get());
    // An entry names the class to extend, the name to try and the error id expected. The reserved
    // name belongs to the superclass and is tried on the subclass, so the check has to look
    // upwards.
    struct Case {
        KaClass* cls;
        const char* name;
        const char* id;
    } cases[] = {
        {sub, "Kept", "TARSEL:class:ReservedProperty"},
        {root, "9lives", "TARSEL:class:IllegalPropertyName"},
        {root, "has space", "TARSEL:class:IllegalPropertyName"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int count = k.cls->getNumberOfRuntimeProperties();
        EXPECT_EQ(thrownId([&] { addRuntimeProperty(k.cls, k.name, &type); }), k.id);
        EXPECT_EQ(k.cls->getProperty(k.name, true), nullptr);
        // A refused property must not use up an index, or the next one added would leave a gap in
        // the vector.
        EXPECT_EQ(k.cls->getNumberOfRuntimeProperties(), count);
    }
    // The superclass is a local that ends before the teardown, so the subclass is deleted now.
    // Clearing the list keeps the teardown from deleting it again, which is right only while it is
    // the sole entry.
    delete sub;
    classes.clear();
}

TEST_F(RuntimeClassTest, CreationThatRunsOutOfMemoryLeavesNothingBehind) {
    auto* middle = subclass<KaRuntimeSubClass>("Solid", root);
    addRuntimeProperty(middle, "D", &type);
    auto* leaf = subclass<KaRuntimeSubClass>("Cube", middle);
    addRuntimeProperty(leaf, "Name", StringType::getType());
    KaInterface* parent = create(root);
    // Both counts are taken after the parent exists, so they include it. This local hides the
    // fixture's vector of the same name for the rest of the test.
    const int nodes = kaGetInterfaceCount();
    const int live = type.live();
    // Fail the first allocation, then the second, ... until creation succeeds.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Compared after a successful creation to learn whether an allocation failed on the way.
        const long failures = AllocationFailures::failureCount();
        KaInterface* instance = nullptr;
        bool outOfMemory = false;
        {
            // The inner block ends the failure mode before the expectations run, since those may
            // allocate memory too.
            AllocationFailureScope failing(AllocationFailureScope::Kind::Nth, n);
            try {
                instance = leaf->createObject(internal(), parent);
            } catch (Exception* e) {
                // Exceptions arrive as pointers, so the catcher has to free them. Another kind
                // than out of memory leaves the flag false and fails the test below.
                std::unique_ptr<Exception> owned(e);
                outOfMemory = dynamic_cast<OutOfMemoryException*>(e) != nullptr;
            }
        }
        if (instance) {
            instance->destroy(internal());
            KaInterface::releaseReference(instance);
            EXPECT_EQ(kaGetInterfaceCount(), nodes);
            EXPECT_EQ(type.live(), live);
            // An instance alone does not end the loop: creation may have got over a failed
            // allocation, and a later one may still matter. Only a pass without a failure shows
            // that n is beyond the last allocation.
            if (AllocationFailures::failureCount() == failures) break;  // nothing failed: done
            continue;
        }
        EXPECT_TRUE(outOfMemory);
        EXPECT_EQ(parent->getFirstDown(), nullptr) << "no half-made child is left in the tree";
        EXPECT_EQ(kaGetInterfaceCount(), nodes);
        EXPECT_EQ(type.live(), live);
        EXPECT_EQ(leaf->getInstanceCount(), 0);
        // Keeps a creation that fails again and again from looping for ever.
        ASSERT_LT(n, 200) << "creation never succeeded";
    }
}

TEST_F(RuntimeClassTest, ACreationListenerThatThrowsLeavesNoInstance) {
    struct Throwing final : KaListener {
        bool handleEvent(KaEvent*) override { throw 42; }
    } thrower;
    // Created before the listener is added, since its own creation would otherwise run into the
    // throw.
    KaInterface* parent = create(root);
    root->addListener(&thrower, root, KaClass::classInstanceCreatedEvent());
    const int nodes = kaGetInterfaceCount();
    const int live = type.live();
    bool thrown = false;
    try {
        // The reference is released at once, so that a creation that succeeds against expectation
        // fails the test without also leaking.
        KaInterface::releaseReference(root->createObject(internal(), parent));
    } catch (int) {
        // The listener's int may come through unchanged or as one of the library's exceptions. The
        // test accepts both and is about what is left behind.
        thrown = true;
    } catch (Exception* e) {
        delete e;
        thrown = true;
    }
    // Removed before the checks, and before the local listener goes out of scope.
    root->removeListener(&thrower, root, KaClass::classInstanceCreatedEvent());
    EXPECT_TRUE(thrown);
    EXPECT_EQ(parent->getFirstDown(), nullptr);
    EXPECT_EQ(kaGetInterfaceCount(), nodes);
    EXPECT_EQ(type.live(), live);
    EXPECT_EQ(root->getInstanceCount(), 1) << "only the parent";
}

TEST_F(RuntimeClassTest, DestroyClassesFreesUnusedRuntimeClassesAndReportsUsedOnes) {
    const int before = kaGetInterfaceCount();
    auto* package = new KaApplication("shapes", true);
    // These classes are handed to the package and not to the fixture's list, which would delete
    // them a second time.
    auto* used = new KaRuntimeClass("Used");
    auto* super = new KaRuntimeClass("Super");
    auto* sub = new KaRuntimeSubClass("Sub", super);
    for (KaClass* cls :
         {static_cast<KaClass*>(used), static_cast<KaClass*>(super), static_cast<KaClass*>(sub)})
        package->addLocalClass(cls);
    addRuntimeProperty(used, "Value", &type);
    KaInterface* instance = used->createObject(internal(), nullptr);

    KaErrorStatus status;
    package->destroyClasses(&status);
    // Super could not go while Sub existed, so the order in which they were added, Super first,
    // must not decide the order of destruction.
    EXPECT_EQ(package->getLocalClass("Super"), nullptr) << "its subclass went first";
    EXPECT_EQ(package->getLocalClass("Sub"), nullptr);
    ASSERT_NE(package->getLocalClass("Used"), nullptr);
    // The class in use gives one error and does not keep the other two from being destroyed.
    ASSERT_EQ(status.getNumberOfErrors(), 1);
    EXPECT_STREQ(dynamic_cast<ErrorIdException*>(status.getLastError())->getId(),
                 "TARSEL:class:ClassInstancesExist");
    // The message names the class together with its package, so a reader can tell which one is
    // still in use.
    EXPECT_NE(std::string(status.getLastError()->getMessage()).find("shapes.Used"),
              std::string::npos);

    // With its last instance gone the class is free to go, so the second call needs no status to
    // report into.
    KaInterface::releaseReference(instance);
    package->destroyClasses(nullptr);
    EXPECT_EQ(package->getLocalClass("Used"), nullptr);
    delete package;
    // Nodes of the package, the classes, the property and the instance must all be gone.
    EXPECT_EQ(kaGetInterfaceCount(), before);
}

}  // namespace
}  // namespace kad
