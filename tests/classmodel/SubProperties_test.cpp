// SubProperties_test.cpp - fields of composite values reached by dotted names, records and references.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfoTemplate.hpp"
#include "kad/classmodel/KaReference.hpp"
#include "kad/classmodel/KaSubPropertyClass.hpp"
#include "kad/classmodel/SubPropValueType.hpp"
#include "kad/classmodel/SubPropertyType.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/events/KaPropertyEvent.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/host/HostArray.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "support/AccessEnvironment.hpp"
#include "support/ClassModelFixtures.hpp"
#include "support/CountingType.hpp"
#include "support/NonNegativeType.hpp"
#include "support/TestMetaClasses.hpp"

namespace kad {
namespace {

// Exercises reading, writing and observing a single field inside a composite property value. A
// dotted name is looked up on the class and gives a mirror property; a get through it returns a
// record pointing into the value the owning property keeps, and a set through it changes that
// value in place. The composite types supply the field tables, the "Marker" class keeps its values
// in a native object, and the fixture joins them with helpers that do the lookup, get, release and
// set. A record from a get keeps the instance locked until it is released. The last tests cover
// the record type alone and references to a property.
[[maybe_unused]] ::testing::Environment* const kEnvironment = test::addAccessEnvironment();

/// The class of reference nodes is a process-wide object made on first use:
/// made before the first test, so that no test is charged for its node.
class ReferenceClassEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { KaReference::getReferenceClass()->getInterface(); }
};
// GoogleTest takes ownership of a registered environment, so this allocation must not be deleted
// here.
[[maybe_unused]] ::testing::Environment* const kReferenceClass =
    ::testing::AddGlobalTestEnvironment(new ReferenceClassEnvironment);

using test::thrownId;

KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }
KaDatabaseClient* external() { return KaDatabaseClient::getExternalClient(); }
// Tests compare this pointer with the type found in a record, so they rely on the repository
// returning the same object for each lookup.
KaDataType* dbl() { return KaTypeRepository::getType("double", false); }

/// Doubles whose type refuses negative values; they convert to and from
/// host arrays of one double.
class HostNonNegativeType final : public test::NonNegativeType, public TarselConversion {
public:
    // Gives 0 for equal and 2 for different without saying which is greater: 1.0 against 2.0 gives
    // 2, not -1.
    int compare(void* a, void* b) override { return isEqual(a, b) ? 0 : 2; }
    bool isEqual(void* a, void* b) override {
        // Values are compared only when both pointers are set; otherwise just two nulls count as
        // equal, so null never equals a stored 0.
        return a && b ? *static_cast<double*>(a) == *static_cast<double*>(b) : a == b;
    }
    // The type is its own converter; the return adjusts the pointer to the TarselConversion base.
    TarselConversion* getTarselConversion() override { return this; }
    // Reads the first element without checking the length, so the array must hold at least one
    // double. The caller owns the returned value.
    void* convertFromTarsel(HostArray* a) override {
        return new double(hostArrays().doubleData(a)[0]);
    }
    // Needs a non-null value, because one double is read through the pointer. The caller has to
    // destroy the new array.
    HostArray* convertToTarsel(void* v) override {
        return hostArrays().createDoubleArray(static_cast<double*>(v), 1);
    }
};

struct Point {
    double x = 0, y = 0;
};
// A composite inside a composite gives the tests a two-level path such as "Frame.Origin.x".
struct Rect {
    Point origin;
    double width = 0;
};

/// A category-7 type whose values are `T` objects, with the given fields.
template <typename T>
class CompositeType : public KaDataType, public SimpleSubPropertyType {
public:
    struct Field {
        const char* name;
        KaDataType* type;
        std::function<void*(T*)> at;  // the field inside a value
        // Receives a pointer to the new value and copies what it points at into the object; the
        // caller keeps that value.
        std::function<void(T*, void*)> store;
    };
    // Only the name pointer is kept, so the text must outlive the type; string literals meet this.
    CompositeType(const char* name, std::vector<Field> fields)
        : name_(name),
          fields_(std::move(fields)) {}

    const char* getDeclarationName() override { return name_; }
    int getStorageCategory() override { return kStorageObject; }
    const char* getCategoryName() override { return "Fundamental"; }
    int getSizeInBits() override { return -1; }
    void* convertFrom(const char*, void*) override { return nullptr; }
    // Compares addresses, not contents: a copy of the point (1, 2) is not equal to its original.
    // compare() follows the same rule, with 2 for different objects.
    bool isEqual(void* a, void* b) override { return a == b; }
    int compare(void* a, void* b) override { return a == b ? 0 : 2; }
    int getValueSizeInBytes(void*) override { return sizeof(T); }
    // Null stays null; any other result is a new T that must go back through destroy().
    void* copy(void* v) override { return v ? new T(*static_cast<T*>(v)) : nullptr; }
    void destroy(void* v) override { delete static_cast<T*>(v); }
    // The type describes its own fields: callers get this object and then ask the field methods
    // below, which answer from the table given at construction.
    SubPropertyType* getSubPropertyType() override { return this; }

    const char* getClassName() override { return name_; }
    int getNumberOfFields() override { return static_cast<int>(fields_.size()); }
    // The index is not checked, here or in the other field methods, so it must lie between 0 and
    // getNumberOfFields() - 1.
    const char* getFieldName(int i) override { return fields_[i].name; }
    KaDataType* getFieldType(int i) override { return fields_[i].type; }
    // Returns an address inside the object, not a copy, so it is valid only as long as the object
    // is, and a change through it changes the object.
    void* getFieldValue(void* object, int i) override {
        return fields_[i].at(static_cast<T*>(object));
    }
    void setFieldValue(void* object, int i, void* value) override {
        fields_[i].store(static_cast<T*>(object), value);
    }

private:
    const char* name_;
    std::vector<Field> fields_;
};

// A null value reads as 0, so a test that must tell a missing value from a stored 0 has to check
// the pointer first.
double asDouble(void* v) { return v ? *static_cast<double*>(v) : 0; }

/// The native object of a "Marker": the values its properties keep.
struct MarkerObject {
    Point pos;
    Rect frame;
    double label = 0;
};

/// A property that hands out the value it keeps in the MarkerObject (and
/// so lets a field be written inside it), counting its writes.
class KeptProperty final : public KaPropInfoTemplate {
public:
    KeptProperty(const char* propName, KaDataType* type, std::function<void*(MarkerObject*)> at,
                 std::function<void(MarkerObject*, void*)> store)
        : at_(std::move(at)),
          store_(std::move(store)) {
        setName(propName, false);
        dataType = type;
        setAccess("Init", false);
    }
    // No copy is made, so there is nothing to free, and the address stays the same from one read
    // to the next while the MarkerObject lives.
    void* getValue(KaDatabaseClient*, KaInterface* n) override {
        return at_(static_cast<MarkerObject*>(n->getObject()));
    }
    void setValue(KaDatabaseClient*, KaInterface* n, void* v) override {
        // Counts each call that reaches the property itself. A field write made inside the kept
        // value bypasses this method, which is how the tests tell the two apart.
        ++writes;
        store_(static_cast<MarkerObject*>(n->getObject()), v);
    }
    int writes = 0;

private:
    std::function<void*(MarkerObject*)> at_;
    std::function<void(MarkerObject*, void*)> store_;
};

class MarkerClass final : public KaClass {
public:
    // Keeps the two type pointers in the properties, so both types must outlive the class.
    MarkerClass(KaDataType* point, KaDataType* rect) {
        setName("Marker", false);
        // The assignment inside the argument also keeps a typed pointer, which lets tests reach
        // the write counter. The store function dereferences its value and so needs a non-null
        // one.
        addProperty(pos = new KeptProperty(
                        "Pos", point, [](MarkerObject* o) -> void* { return &o->pos; },
                        [](MarkerObject* o, void* v) { o->pos = *static_cast<Point*>(v); }));
        addProperty(frame = new KeptProperty(
                        "Frame", rect, [](MarkerObject* o) -> void* { return &o->frame; },
                        [](MarkerObject* o, void* v) { o->frame = *static_cast<Rect*>(v); }));
        // Unlike the other two stores, this one goes through asDouble(), so a null value is stored
        // as 0.
        addProperty(label = new KeptProperty(
                        "Label", dbl(), [](MarkerObject* o) -> void* { return &o->label; },
                        [](MarkerObject* o, void* v) { o->label = asDouble(v); }));
    }
    KaInterface* createClassSpecificObject(KaInterface* parent) override {
        // The node carries a new MarkerObject, which destroyObject() deletes.
        auto* node = new KaInterface(new MarkerObject, this, nullptr, kSubTypeLibrary);
        if (parent) node->addBelow(parent);
        return node;
    }
    // The extra arguments are ignored; the instance is built as by the overload above.
    KaInterface* createClassSpecificObject(KaInterface* parent, void**, int) override {
        return createClassSpecificObject(parent);
    }
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }
    void destroyObject(KaInterface* n) override {
        delete static_cast<MarkerObject*>(n->getObject());
    }

    KeptProperty* pos;
    KeptProperty* frame;
    KeptProperty* label;
};

/// Logs "<event> <property>" for the property events it hears.
class LoggingListener final : public KaListener {
public:
    // The log is borrowed and must outlive the listener.
    explicit LoggingListener(std::vector<std::string>* log) : log_(log) {}
    bool handleEvent(KaEvent* event) override {
        // An event that is not a property event gives a null cast and is logged with "?" in place
        // of a name.
        auto* e = dynamic_cast<KaPropertyEvent*>(event);
        log_->push_back(std::string(event->getType()) + " " +
                        (e ? e->getProperty()->getName() : "?"));
        // Runs after the entry is logged, so the event is on record even when the hook destroys
        // the instance.
        if (onEvent) onEvent(event);
        return true;
    }
    std::function<void(KaEvent*)> onEvent;

private:
    std::vector<std::string>* log_;
};

/// "Marker" with "Pos" (point: "x", "y"), "Frame" (rect: "Origin" point,
/// "Width" non-negative) and "Label" (double); one instance at (1, 2).
class SubPropertyTest : public ::testing::Test {
protected:
    SubPropertyTest() {
        // The types are members, so they are already built when the constructor body passes their
        // addresses.
        cls = std::make_unique<MarkerClass>(&point, &rect);
        node = NodeRef::adopt(cls->createObject(internal(), nullptr));
        // Sets the native object directly, so no event is sent and the write counters start at 0.
        object()->pos = {1, 2};
        object()->frame = {{3, 4}, 5};
    }
    ~SubPropertyTest() override {
        node.reset();  // the instance goes before its class
    }

    MarkerObject* object() { return static_cast<MarkerObject*>(node->getObject()); }
    // Returns null when the name leads to no field; the helpers below use the result unchecked, so
    // they need a name that resolves.
    KaPropInfo* field(const char* dotted) {
        KaInterface* found = cls->getCompoundProperty(node.get(), dotted, nullptr);
        return found ? static_cast<KaPropInfo*>(found->getObject()) : nullptr;
    }
    double readField(const char* dotted, KaDatabaseClient* client = internal()) {
        KaPropInfo* mirror = field(dotted);
        void* record = node->get(client, mirror);
        // The number is taken out before the release, because the record refers to memory inside
        // the owner's value.
        double v = asDouble(SubPropValueType::fieldValueOf(record));
        node->release(client, mirror, record);
        return v;
    }
    void writeField(const char* dotted, double v, KaDatabaseClient* client = internal()) {
        KaPropInfo* mirror = field(dotted);
        // The mirror's own data type is the record type, so the field's real type comes from its
        // base property: double for "Pos.y", the non-negative type for "Frame.Width".
        KaDataType* fieldType =
            static_cast<KaSubPropInfo*>(mirror)->getBaseProperty()->getDataType(nullptr);
        // The record owns a copy of the number, and the deleter frees both even when the set below
        // throws, as several tests make it do.
        std::unique_ptr<SubPropValue, void (*)(SubPropValue*)> record(
            SubPropValueType::newRecord(fieldType, fieldType->copy(&v)),
            SubPropValueType::releaseRecord);
        node->set(client, mirror, record.get());
    }
    void listen(KaPropInfo* prop, LoggingListener& l) {
        node->addListener(&l, prop, KaPropInfo::propertyPreSetEvent());
        node->addListener(&l, prop, KaPropInfo::propertyPostSetEvent());
    }

    test::ScopedTestMetaClasses meta;
    // Declaration order matters: "rect" stores the addresses of this type and of "point", and the
    // class uses both composites. Members are destroyed in reverse, so each type outlives its
    // users.
    HostNonNegativeType nonNegative;
    CompositeType<Point> point{"Point",
                               {{"x", dbl(), [](Point* p) -> void* { return &p->x; },
                                 [](Point* p, void* v) { p->x = asDouble(v); }},
                                {"y", dbl(), [](Point* p) -> void* { return &p->y; },
                                 [](Point* p, void* v) { p->y = asDouble(v); }}}};
    CompositeType<Rect> rect{"Rect",
                             {{"Origin", &point, [](Rect* r) -> void* { return &r->origin; },
                               [](Rect* r, void* v) { r->origin = *static_cast<Point*>(v); }},
                              {"Width", &nonNegative, [](Rect* r) -> void* { return &r->width; },
                               [](Rect* r, void* v) { r->width = asDouble(v); }}}};
    std::unique_ptr<MarkerClass> cls;
    NodeRef node;
};

TEST_F(SubPropertyTest, DottedNamesFindTheFieldsOfCompositeProperties) {
    // "pos.X" shows that case is ignored and "Frame.W" that a shortened field name is accepted.
    // "Pos.x.y" fails because x is a plain double with no fields of its own.
    struct Case {
        const char* name;
        const char* found;  // the mirror's name, or null
    } cases[] = {
        {"Pos.y", "y"},     {"pos.X", "x"},       {"Frame.Origin.x", "x"}, {"Frame.W", "Width"},
        {"Pos.z", nullptr}, {"Label.x", nullptr}, {"Nothing.x", nullptr},  {"Pos.x.y", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as false so that the check below proves the call set it, which it does for a
        // dotted name even when nothing is found.
        bool indirect = false;
        KaInterface* found = cls->getCompoundProperty(node.get(), c.name, &indirect);
        EXPECT_TRUE(indirect);
        if (!c.found) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        // The object comes back as a void pointer, which dynamic_cast cannot take, so it is first
        // cast to KaPropInfo and then tested for the mirror type.
        auto* mirror = dynamic_cast<KaSubPropInfo*>(static_cast<KaPropInfo*>(found->getObject()));
        ASSERT_NE(mirror, nullptr);
        EXPECT_STREQ(mirror->getName(), c.found);
        EXPECT_STREQ(mirror->getClass()->getName(), "subproperty");
        EXPECT_STREQ(mirror->getDataType(nullptr)->getName(), "SubPropValue");
    }
    // One mirror class per property, whatever the instance.
    KaClass* fields = cls->pos->getSubPropertyClass(node.get());
    EXPECT_EQ(cls->pos->getSubPropertyClass(nullptr), fields);
    EXPECT_EQ(field("Pos.x")->getSuperProperty(), cls->pos);
    // A double has no fields, so its property has no mirror class.
    EXPECT_EQ(cls->label->getSubPropertyClass(nullptr), nullptr);
}

TEST_F(SubPropertyTest, ReadingAFieldGivesARecordOfTheFieldInsideTheOwnersValue) {
    KaPropInfo* y = field("Pos.y");
    void* record = node->get(internal(), y);
    ASSERT_NE(record, nullptr);
    auto* r = static_cast<SubPropValue*>(record);
    EXPECT_EQ(r->fieldValue, &object()->pos.y);  // the field itself, not a copy
    EXPECT_EQ(r->dataType, dbl());
    EXPECT_EQ(r->owner, cls->pos);
    // The instance stays locked while the record is out, because the record points into the
    // instance's data.
    EXPECT_TRUE(node->isLocked());
    node->release(internal(), y, record);
    EXPECT_FALSE(node->isLocked());  // the owner value went back too

    EXPECT_EQ(readField("Pos.x"), 1);
    EXPECT_EQ(readField("Frame.Origin.y"), 4);
    EXPECT_EQ(readField("Frame.Width"), 5);
}

TEST_F(SubPropertyTest, WritingAFieldChangesItInPlaceWithTheFieldsEventsOnly) {
    std::vector<std::string> log;
    LoggingListener listener(&log);
    // One listener hears both the field and its owner, so an event wrongly sent for "Pos" would
    // show up in the same log.
    listen(field("Pos.y"), listener);
    listen(cls->pos, listener);

    writeField("Pos.y", 7);
    EXPECT_EQ(object()->pos.y, 7);
    EXPECT_EQ(object()->pos.x, 1);
    EXPECT_EQ(cls->pos->writes, 0) << "the owner property is not set again";
    EXPECT_EQ(log, (std::vector<std::string>{"PropertyPreSet y", "PropertyPostSet y"}));

    // AbortSet: an equal field value changes nothing and is not announced
    // while both the field and the owner have the flag.
    log.clear();
    writeField("Pos.y", 7);
    EXPECT_TRUE(log.empty());
    // Clearing the flag on the owner alone is enough: writing 7 over 7 is now announced with both
    // events.
    cls->pos->setAccess("AbortSet", false);
    writeField("Pos.y", 7);
    EXPECT_EQ(log.size(), 2u);

    // A field of a field is written inside the owner's value too.
    writeField("Frame.Origin.x", 9);
    EXPECT_EQ(object()->frame.origin.x, 9);
    // Even two levels down, neither the rectangle nor its origin is set again through the
    // property.
    EXPECT_EQ(cls->frame->writes, 0);
    EXPECT_FALSE(node->isLocked());
}

TEST_F(SubPropertyTest, AFieldIsReadAndWrittenOnlyWithTheOwnersAccess) {
    struct Case {
        const char* flag;  // turned off on "Pos"
        bool write;
        const char* id;
    } cases[] = {
        {"PublicSet", true, "TARSEL:class:SetDenied"},
        {"PublicGet", false, "TARSEL:class:GetDenied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        cls->pos->setAccess(c.flag, false);
        std::vector<std::string> log;
        LoggingListener listener(&log);
        listen(field("Pos.y"), listener);
        EXPECT_EQ(thrownId([&] {
                      // The cast to void gives both branches of the conditional the same type, as
                      // writeField() returns nothing.
                      c.write ? writeField("Pos.y", 8, external())
                              : (void)readField("Pos.y", external());
                  }),
                  c.id);
        // The refused write of 8 left the fixture's 2. The internal write that follows stores 2
        // again, so the next case starts from the same value.
        EXPECT_EQ(object()->pos.y, 2);
        EXPECT_TRUE(log.empty());
        EXPECT_FALSE(node->isLocked());
        // The library's own client still may.
        c.write ? writeField("Pos.y", 2) : (void)readField("Pos.y");
        // Both cases share one class, so the flag is restored before the next case turns off the
        // other one.
        cls->pos->setAccess(c.flag, true);
        // The listener is local to this round of the loop and must be removed before it goes out
        // of scope.
        node->removeListener(&listener, field("Pos.y"), KaPropInfo::propertyPreSetEvent());
        node->removeListener(&listener, field("Pos.y"), KaPropInfo::propertyPostSetEvent());
    }
}

TEST_F(SubPropertyTest, AValueTheFieldTypeRefusesIsNotStored) {
    // The non-negative type rejects -1, and the error must leave both the old width of 5 and the
    // unlocked state behind.
    EXPECT_EQ(thrownId([&] { writeField("Frame.Width", -1); }), "TARSEL:class:InvalidEnumValue");
    EXPECT_EQ(object()->frame.width, 5);
    EXPECT_FALSE(node->isLocked());
}

TEST_F(SubPropertyTest, AListenerThatDestroysTheInstanceDuringAFieldWrite) {
    std::vector<std::string> log;
    LoggingListener listener(&log);
    // Only the event before the write is heard, so the instance is gone before the new value could
    // be stored.
    node->addListener(&listener, field("Pos.y"), KaPropInfo::propertyPreSetEvent());
    listener.onEvent = [&](KaEvent*) { node->destroy(internal()); };
    // The set has to notice, once the listener returns, that its instance was destroyed, and fail
    // rather than write into the freed MarkerObject.
    EXPECT_EQ(thrownId([&] { writeField("Pos.y", 3); }), "TARSEL:class:InvalidHandle");
    EXPECT_TRUE(node->isDestroyed());
}

TEST(SubPropertyTypeClass, AFieldNameTheClassRefusesFailsWithoutLeavingAnything) {
    test::ScopedTestMetaClasses meta;
    // The first name is valid and the second starts with a digit, so the failure comes with a good
    // field already in the list. Nothing is written here, so the store functions are empty.
    CompositeType<Point> bad{
        "Bad",
        {{"x", dbl(), [](Point* p) -> void* { return &p->x; }, [](Point*, void*) {}},
         {"2y", dbl(), [](Point* p) -> void* { return &p->y; }, [](Point*, void*) {}}}};
    EXPECT_EQ(thrownId([&] { bad.getSubPropertyClass(); }), "TARSEL:class:IllegalPropertyName");
}

TEST(SubPropValueType, RecordsCompareAndCopyTheirFieldValues) {
    // Declared before the records so that it outlives them: releasing a record destroys its value
    // through this type.
    test::CountingType counted;
    SubPropValueType type(&counted);
    auto owned = [](SubPropValue* r) {
        return std::unique_ptr<SubPropValue, void (*)(SubPropValue*)>(
            r, SubPropValueType::releaseRecord);
    };
    auto empty = owned(SubPropValueType::newRecord(&counted, nullptr));
    // The record takes over the value made here; no separate destroy is needed.
    auto three = owned(SubPropValueType::newRecord(&counted, counted.make(3)));
    auto otherThree = owned(SubPropValueType::newRecord(&counted, counted.make(3)));
    auto four = owned(SubPropValueType::newRecord(&counted, counted.make(4)));

    // The expected order is 0 for equal, -1 when the first is less (3 against 4), and 2 when the
    // two cannot be ordered, as with a null and a 3. A null record counts the same as a record
    // with a null field value.
    struct Case {
        const char* what;
        void* a;
        void* b;
        bool equal;
        int order;
    } cases[] = {
        {"two null field values", empty.get(), empty.get(), true, 0},
        {"null record and null field value", nullptr, empty.get(), true, 0},
        {"two null records", nullptr, nullptr, true, 0},
        {"equal field values", three.get(), otherThree.get(), true, 0},
        {"different field values", three.get(), four.get(), false, -1},
        {"a null field value and another", empty.get(), three.get(), false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(type.isEqual(c.a, c.b), c.equal);
        EXPECT_EQ(type.compare(c.a, c.b), c.order);
    }

    // A copy owns a copy of the field value; destroying it destroys only that.
    EXPECT_EQ(counted.live(), 3);
    void* copy = type.copy(three.get());
    EXPECT_EQ(counted.live(), 4);
    EXPECT_EQ(test::CountingType::valueOf(SubPropValueType::fieldValueOf(copy)), 3);
    type.destroy(copy);
    EXPECT_EQ(counted.live(), 3);
    // The original still has its value after the copy is destroyed, so the two did not share it.
    EXPECT_EQ(test::CountingType::valueOf(three->fieldValue), 3);
    EXPECT_EQ(type.copy(nullptr), nullptr);
    EXPECT_STREQ(type.getName(), "SubPropValue");
    EXPECT_EQ(type.getStorageCategory(), kStorageObject);
    EXPECT_EQ(type.getTarselConversion(), nullptr);  // the counted type has none
}

TEST(SubPropValueType, HostArraysConvertThroughTheWrappedType) {
    HostNonNegativeType wrapped;
    SubPropValueType type(&wrapped);
    TarselConversion* conversion = type.getTarselConversion();
    // The wrapped type can convert, so the record type offers itself as converter. The cast is
    // needed to compare the same base address.
    ASSERT_EQ(conversion, static_cast<TarselConversion*>(&type));
    double d = 2.5;
    HostArray* array = hostArrays().createDoubleArray(&d, 1);
    void* record = conversion->convertFromTarsel(array);  // a detached record owning the value
    EXPECT_EQ(asDouble(SubPropValueType::fieldValueOf(record)), 2.5);
    HostArray* back = conversion->convertToTarsel(record);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(hostArrays().doubleData(back)[0], 2.5);
    EXPECT_EQ(conversion->convertToTarsel(nullptr), nullptr);
    // Both arrays belong to the test, while the record and the double it owns go back through the
    // record type.
    hostArrays().destroy(back);
    hostArrays().destroy(array);
    type.destroy(record);
}

TEST_F(SubPropertyTest, ReferencesStandForOnePropertyOfOneInstance) {
    // Adopting the node also settles the lifetime of the reference, so the raw pointer must not be
    // used after the NodeRef lets go.
    auto* ref = new KaReference(node.get(), cls->pos);
    NodeRef refNode = NodeRef::adopt(ref->getInterface());
    // A reference may name an instance without a property; the checks at the end expect null from
    // each property query on it.
    auto* bare = new KaReference(node.get(), nullptr);
    NodeRef bareNode = NodeRef::adopt(bare->getInterface());

    EXPECT_TRUE(KaReference::isReference(refNode.get()));
    EXPECT_FALSE(KaReference::isReference(node.get()));
    EXPECT_FALSE(KaReference::isReference(nullptr));
    EXPECT_EQ(ref->getBaseObject(), node.get());
    EXPECT_EQ(ref->getProperty(), cls->pos);
    EXPECT_EQ(ref->getDataType(), &point);

    void* value = ref->getValue(internal(), nullptr);
    // Reading through the reference gives the same address as the property itself, not a copy.
    EXPECT_EQ(value, &object()->pos);
    ref->releaseValue(internal(), value);
    EXPECT_FALSE(node->isLocked());

    KaInterface* x = ref->getSubProperty("x");
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(static_cast<KaPropInfo*>(x->getObject())->getName(), "x");
    EXPECT_EQ(ref->getSubProperty("z"), nullptr);

    auto* label = new KaReference(node.get(), cls->label);
    NodeRef labelNode = NodeRef::adopt(label->getInterface());
    EXPECT_EQ(label->getSubProperty("x"), nullptr);  // "Label" has no fields

    EXPECT_EQ(bare->getProperty(), nullptr);
    EXPECT_EQ(bare->getDataType(), nullptr);
    EXPECT_EQ(bare->getValue(internal(), nullptr), nullptr);
    EXPECT_EQ(bare->getSubProperty("x"), nullptr);
    // Releasing a reference's node destroys the reference (the leak check
    // and the node count tell).
}

}  // namespace
}  // namespace kad
