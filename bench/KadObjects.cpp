// KadObjects.cpp - the compiled KaD classes of the benchmarks.
#include "KadObjects.hpp"

#include <cstring>

#include "BenchNames.hpp"
#include "kad/classmodel/KaRuntimeClass.hpp"
#include "kad/classmodel/KaRuntimePropInfo.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/NumberTypes.hpp"
#include "kad/types/StringTypes.hpp"

namespace kadbench {

namespace {

// The cast is unchecked, so the instance must be one that
// BenchItemClass::createClassSpecificObject made.
BenchItemObject* objectOf(kad::KaInterface* instance) {
    return static_cast<BenchItemObject*>(instance->getObject());
}

// A compiled property: values are read in place (no copy, nothing to
// release) and written by copying into the native object, like a class
// written by hand for a host.
class DoubleProp final : public kad::KaPropInfoTemplate {
public:
    explicit DoubleProp(const char* propName, double factory) {
        name = propName;
        dataType = kad::DoubleDataType::getType();
        // The parameter dies with the constructor, so the descriptor keeps a copy made by the data
        // type, not its address.
        factoryValue = dataType->copy(&factory);
    }
    void* getValue(kad::KaDatabaseClient*, kad::KaInterface* instance) override {
        // Every DoubleProp maps to this one field, so on the wide class a set through one name
        // shows up under all the others.
        return &objectOf(instance)->value;
    }
    void setValue(kad::KaDatabaseClient*, kad::KaInterface* instance, void* v) override {
        objectOf(instance)->value = *static_cast<double*>(v);
    }
};

class CountProp final : public kad::KaPropInfoTemplate {
public:
    CountProp() {
        name = "Count";
        dataType = kad::IntDataType::getType();
        int factory = 7;
        factoryValue = dataType->copy(&factory);
    }
    void* getValue(kad::KaDatabaseClient*, kad::KaInterface* instance) override {
        return &objectOf(instance)->count;
    }
    void setValue(kad::KaDatabaseClient*, kad::KaInterface* instance, void* v) override {
        objectOf(instance)->count = *static_cast<int*>(v);
    }
};

class LabelProp final : public kad::KaPropInfoTemplate {
public:
    LabelProp() {
        name = "Label";
        dataType = kad::StringType::getType();
        factoryValue = dataType->copy(const_cast<char*>("untitled"));
    }
    void* getValue(kad::KaDatabaseClient*, kad::KaInterface* instance) override {
        // A string value is the char pointer itself, not the address of the field as for the
        // double and the int. It stays valid only until the next setValue or destroyObject.
        return objectOf(instance)->label;
    }
    void setValue(kad::KaDatabaseClient*, kad::KaInterface* instance, void* v) override {
        BenchItemObject* o = objectOf(instance);
        // Duplicating before releasing keeps a set correct when v is the current label, the very
        // pointer getValue hands out.
        char* copy = kad::hostDuplicateString(static_cast<const char*>(v));
        kad::hostRelease(o->label);
        o->label = copy;
    }
};

}  // namespace

BenchItemClass::BenchItemClass(const char* className, kad::KaDatabase* db, bool wide) : db_(db) {
    setName(className, false);
    if (wide) {
        for (const char* n : kWideNames) addProperty(new DoubleProp(n, 0.0));
        // The lookup result is dereferenced unchecked, so kWideNames must hold a name that
        // "amplitude" selects.
        valueProp = static_cast<kad::KaPropInfo*>(getProperty("amplitude", true)->getObject());
        return;
    }
    auto* value = new DoubleProp("Value", 1.5);
    addProperty(value);
    addProperty(new CountProp);
    addProperty(new LabelProp);
    valueProp = value;
}

kad::KaInterface* BenchItemClass::createClassSpecificObject(kad::KaInterface* parent) {
    // The native object starts with zeros and a null label; nothing here applies the factory
    // values. A null parent leaves the new instance unattached.
    auto* instance = new kad::KaInterface(new BenchItemObject, this, db_, kad::kSubTypeLibrary);
    if (parent) instance->addBelow(parent);
    return instance;
}

// Frees only the native side, not the instance node. The label goes back to the host allocator
// that setValue took it from, and must go before the object that points to it.
void BenchItemClass::destroyObject(kad::KaInterface* instance) {
    BenchItemObject* o = objectOf(instance);
    kad::hostRelease(o->label);
    delete o;
}

kad::KaDatabase* benchDatabase() {
    static kad::KaDatabase* db = new kad::KaDatabase("bench", nullptr);
    return db;
}

BenchItemClass* benchItemClass() {
    // Calling benchDatabase() in the initialiser makes sure the database exists before the class
    // that stores its pointer. The static is set once, on the first call.
    static BenchItemClass* cls = new BenchItemClass("BenchItem", benchDatabase(), false);
    return cls;
}

BenchItemClass* wideClass() {
    static BenchItemClass* cls = new BenchItemClass("Wide", benchDatabase(), true);
    return cls;
}

namespace {

kad::KaRuntimePropInfo* addRuntime(kad::KaClass* cls, const char* propName, kad::KaDataType* type,
                                   void* factory) {
    // The count before the addition becomes the new property's index, so each property must be
    // added before the next one is constructed.
    auto* prop = new kad::KaRuntimePropInfo(propName, cls->getNumberOfRuntimeProperties());
    prop->setDataType(type);
    prop->setFactoryDefault(factory);
    cls->addProperty(prop);
    return prop;
}

struct RuntimeItem {
    // This initialiser runs before the constructor body, so the class is ready when addRuntime
    // uses it.
    kad::KaRuntimeClass* cls = new kad::KaRuntimeClass("RuntimeItem");
    kad::KaRuntimePropInfo* value;
    RuntimeItem() {
        double v = 1.5;
        int count = 7;
        value = addRuntime(cls, "Value", kad::DoubleDataType::getType(), &v);
        addRuntime(cls, "Count", kad::IntDataType::getType(), &count);
        addRuntime(cls, "Label", kad::StringType::getType(), const_cast<char*>("untitled"));
    }
};

// Both accessors below go through this one item, so whichever is called first builds the class,
// and the property always belongs to that class.
RuntimeItem& runtimeItem() {
    static RuntimeItem* item = new RuntimeItem;
    return *item;
}

}  // namespace

kad::KaClass* runtimeItemClass() { return runtimeItem().cls; }

kad::KaPropInfo* runtimeValueProp() { return runtimeItem().value; }

}  // namespace kadbench
