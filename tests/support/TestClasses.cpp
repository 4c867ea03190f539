// TestClasses.cpp - the compiled test classes and the shared family.
#include "support/TestClasses.hpp"

#include "kad/instances/NodeRef.hpp"

#include "kad/classmodel/KaRuntimeEventInfo.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaDataType.hpp"
#include "kad/types/KaTypeRepository.hpp"

namespace kad::test {

TestInstance::~TestInstance() {
    // Each value is destroyed by the type stored beside it, so this needs nothing from the
    // descriptor used as the key. A property set to null has an entry without a value.
    for (auto& [prop, value] : values)
        if (value.second) value.first->destroy(value.second);
}

// An empty function selects the default for that side alone, so a property may have its own getter
// and still store through storeValue().
TestPropInfo::TestPropInfo(const char* propName, KaDataType* type, TestGetter get, TestSetter set)
    : get_(get ? std::move(get) : TestGetter(storedValue)),
      set_(set ? std::move(set) : TestSetter(storeValue)) {
    name = propName;  // compiled descriptors point at a constant name
    dataType = type;
}

void* TestPropInfo::getValue(KaDatabaseClient*, KaInterface* instance) {
    return get_(instance, this);
}

void TestPropInfo::setValue(KaDatabaseClient*, KaInterface* instance, void* value) {
    set_(instance, this, value);
}

void TestPropInfo::releaseValue(KaDatabaseClient*, KaInterface*, void* value) {
    if (value && dataType) dataType->destroy(value);
}

// The old value is destroyed before the new one is kept, so `value` must not be the current
// factory value.
void TestPropInfo::setFactoryValue(void* value) {
    if (factoryValue && dataType) dataType->destroy(factoryValue);
    factoryValue = value;
}

void* TestPropInfo::storedValue(KaInterface* instance, KaPropInfo* prop) {
    auto* object = static_cast<TestInstance*>(instance->getObject());
    // Values are keyed by descriptor address, not by name. A property never written, or last set
    // to null, reads as null rather than as the type's zero value; otherwise the caller gets a
    // copy that releaseValue() destroys.
    auto found = object->values.find(prop);
    KaDataType* type = prop->getDataType(instance);
    return found != object->values.end() && found->second.second ? type->copy(found->second.second)
                                                                 : nullptr;
}

void TestPropInfo::storeValue(KaInterface* instance, KaPropInfo* prop, void* value) {
    auto* object = static_cast<TestInstance*>(instance->getObject());
    KaDataType* type = prop->getDataType(instance);
    void* copy = value ? type->copy(value) : nullptr;  // may run out of memory: the old value stays
    // A first write creates an empty slot here, with nothing to destroy. Since the copy is already
    // made, `value` may even be the stored value itself.
    auto& slot = object->values[prop];
    if (slot.second) slot.first->destroy(slot.second);
    slot = {type, copy};
}

TestMethodInfo::TestMethodInfo(const char* methodName, std::int32_t level, Body body)
    : KaMethodInfo(false),
      body_(std::move(body)) {
    name = methodName;
    accessLevel = level;
}

void TestMethodInfo::invokeMethod(KaMethodSignature*, int* nOut, void** outputs, int nIn,
                                  void** inputs) {
    // Without a body the call does nothing: `nOut` and the outputs keep what the caller put there.
    if (body_) body_(nOut, outputs, nIn, inputs);
}

TestClass::TestClass(const char* className) { setName(className, false); }

KaInterface* TestClass::createClassSpecificObject(KaInterface* parent) {
    // The node owns the object once it exists; the creation reference frees
    // both when the node cannot join its parent.
    auto object = std::make_unique<TestInstance>();
    NodeRef instance =
        NodeRef::adopt(new KaInterface(object.get(), this, database, kSubTypeLibrary));
    // Given up only now: had creating the node thrown, the unique_ptr would still have freed the
    // object. From here destroyObject() deletes it.
    object.release();
    if (parent) instance->addBelow(parent);
    return instance.release();
}

// The constructor arguments are ignored.
KaInterface* TestClass::createClassSpecificObject(KaInterface* parent, void**, int) {
    return createClassSpecificObject(parent);
}

void TestClass::destroyObject(KaInterface* instance) {
    // The cast relies on createClassSpecificObject() having put a TestInstance in the node; its
    // destructor destroys the stored property values.
    delete static_cast<TestInstance*>(instance->getObject());
}

namespace {

// A descriptor that could not be added is still the builder's.
void addOrDelete(KaClass* cls, KaPropInfo* p) {
    try {
        cls->addProperty(p);
    } catch (...) {
        delete p;
        throw;
    }
}

void addOrDelete(KaClass* cls, KaEventInfo* e) {
    try {
        cls->addEvent(e);
    } catch (...) {
        // Unlike the other two kinds, an event descriptor is disposed of by dropping the reference
        // on its node, not by delete.
        KaInterface::releaseReference(e->getInterface());
        throw;
    }
}

void addOrDelete(KaClass* cls, KaMethodInfo* m) {
    try {
        cls->addMethod(m);
    } catch (...) {
        delete m;
        throw;
    }
}

}  // namespace

// The unique_ptr owns the class throughout, so a step that throws destroys the half-built class.
// The superclass, reserved names and rule are in place before the first descriptor is added.
// Lambdas are copied out of the builder, not moved, so it keeps its description.
std::unique_ptr<TestClass> TestClassBuilder::build() {
    auto cls = std::make_unique<TestClass>(name_);
    cls->setSuperClass(super_);
    cls->warnsOnInexactNames = warns_;
    cls->reservedByRule = rule_;
    for (const char* reserved : reserved_) cls->addReservedPropertyName(reserved);
    for (Property& p : properties_)
        addOrDelete(cls.get(), new TestPropInfo(p.name, p.type, p.get, p.set));
    for (const char* e : events_) addOrDelete(cls.get(), new KaRuntimeEventInfo(e));
    for (Method& m : methods_)
        addOrDelete(cls.get(), new TestMethodInfo(m.name, m.accessLevel, m.body));
    return cls;
}

namespace {

KaDataType* builtIn(const char* typeName) { return KaTypeRepository::getType(typeName, false); }

}  // namespace

// `meta` is a member declared before the classes, so it is already constructed when the first one
// is built here.
TestClassFamily::TestClassFamily() {
    root = TestClassBuilder("TestRoot")
               .property("Position", builtIn("double"))
               .property("Pos", builtIn("double"))
               .property("Count", builtIn("int32"))
               .event("Changed")
               .method("reset", KaMethodInfo::kPublic)
               .method("check", KaMethodInfo::kProtected)
               .method("secret", KaMethodInfo::kPrivate)
               .build();
    // Needs root to exist, as it takes its pointer. Its "check" is public where root's method of
    // that name is protected.
    sub = TestClassBuilder("TestSub")
              .superClass(root.get())
              .property("Label", builtIn("string"))
              .event("Moved")
              .method("check", KaMethodInfo::kPublic)
              .build();
    reserving = TestClassBuilder("TestReserving")
                    .property("Name", builtIn("string"))
                    .reserve("Parent")
                    .reserveByRule([](const char* n) {
                        // The second character is read only after the first matched, so a short
                        // name is not read past its terminator: "qvX" and "QV" are reserved, while
                        // "q" fails on the terminator.
                        return n && (n[0] == 'q' || n[0] == 'Q') && (n[1] == 'v' || n[1] == 'V');
                    })
                    .build();
}

TestClassFamily::~TestClassFamily() {
    // Subclasses share their superclass's descriptors: they go first.
    sub.reset();
    root.reset();
    // Has no superclass in the family, so its place in the order is free. `meta` goes after this
    // body, once all three classes are gone.
    reserving.reset();
}

}  // namespace kad::test
