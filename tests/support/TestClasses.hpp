// TestClasses.hpp - compiled test classes, built from a short description.
//
// TestClassBuilder makes a KaClass subclass with typed properties whose get
// and set are lambdas (by default they keep the value in the instance),
// events, methods and reserved names. TestClassFamily is a small family
// built with it that tests of several subsystems share: a root class, a
// subclass and a class that reserves names. Classes and descriptors own
// their memory through the meta-classes of their nodes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaPropInfoTemplate.hpp"
#include "support/TestMetaClasses.hpp"

namespace kad::test {

/// The native object of an instance of a test class: one value per property.
struct TestInstance {
    ~TestInstance();
    std::map<const KaPropInfo*, std::pair<KaDataType*, void*>> values;  // owned values
};

/// Reads a property: a new value the caller releases through the descriptor.
using TestGetter = std::function<void*(KaInterface* instance, KaPropInfo* prop)>;
/// Writes a property; the value stays the caller's.
using TestSetter = std::function<void(KaInterface* instance, KaPropInfo* prop, void* value)>;

/// A property of a test class; its get and set are the lambdas.
class TestPropInfo final : public KaPropInfoTemplate {
public:
    TestPropInfo(const char* name, KaDataType* type, TestGetter get, TestSetter set);
    void* getValue(KaDatabaseClient* client, KaInterface* instance) override;
    void setValue(KaDatabaseClient* client, KaInterface* instance, void* value) override;
    void releaseValue(KaDatabaseClient* client, KaInterface* instance, void* value) override;
    /// The factory value becomes `value` (owned); the previous one is destroyed.
    void setFactoryValue(void* value);
    void setRuntime(bool on) { runtime_ = on; }
    bool isRuntime() override { return runtime_; }

    /// The default lambdas: a copy of the value kept in the TestInstance,
    /// and keeping a copy there.
    static void* storedValue(KaInterface* instance, KaPropInfo* prop);
    static void storeValue(KaInterface* instance, KaPropInfo* prop, void* value);

private:
    TestGetter get_;
    TestSetter set_;
    bool runtime_ = false;
};

/// A method of a test class; invoking it runs the lambda.
class TestMethodInfo final : public KaMethodInfo {
public:
    using Body = std::function<void(int* nOut, void** outputs, int nIn, void** inputs)>;
    TestMethodInfo(const char* name, std::int32_t accessLevel, Body body);
    void invokeMethod(KaMethodSignature* signature, int* nOut, void** outputs, int nIn,
                      void** inputs) override;

private:
    Body body_;
};

/// A compiled class whose instances are TestInstance objects.
class TestClass final : public KaClass {
public:
    explicit TestClass(const char* name);

    /// A new node (internal reference for the caller) below `parent` when given.
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }
    void destroyObject(KaInterface* instance) override;
    bool canBeConstructed(KaDatabaseClient*) override { return constructible; }
    bool isPropertyNameReservedByThisClass(const char* name) override {
        return reservedByRule && reservedByRule(name);
    }
    bool doesInexactPropertyNameIssueWarning() override {
        return warnsOnInexactNames || KaClass::doesInexactPropertyNameIssueWarning();
    }

    bool constructible = true;
    bool warnsOnInexactNames = false;
    KaDatabase* database = nullptr;  // given to new instances
    std::function<bool(const char*)> reservedByRule;
};

/// Builds a TestClass: superclass first, then the properties, events and
/// methods in the order given.
class TestClassBuilder {
public:
    explicit TestClassBuilder(const char* name) : name_(name) {}
    TestClassBuilder& superClass(KaClass* super) {
        super_ = super;
        return *this;
    }
    /// A property; without lambdas its value lives in the instance.
    TestClassBuilder& property(const char* name, KaDataType* type, TestGetter get = {},
                               TestSetter set = {}) {
        properties_.push_back({name, type, std::move(get), std::move(set)});
        return *this;
    }
    TestClassBuilder& event(const char* name) {
        events_.push_back(name);
        return *this;
    }
    TestClassBuilder& method(const char* name, std::int32_t accessLevel = KaMethodInfo::kPublic,
                             TestMethodInfo::Body body = {}) {
        methods_.push_back({name, accessLevel, std::move(body)});
        return *this;
    }
    /// Reserves the name for subclasses (through the class's table).
    TestClassBuilder& reserve(const char* name) {
        reserved_.push_back(name);
        return *this;
    }
    /// Reserves every name the rule accepts (through isPropertyNameReservedByThisClass).
    TestClassBuilder& reserveByRule(std::function<bool(const char*)> rule) {
        rule_ = std::move(rule);
        return *this;
    }
    TestClassBuilder& warnOnInexactNames() {
        warns_ = true;
        return *this;
    }
    /// The class; deleting it destroys its node and descriptors. Delete
    /// subclasses before their superclass.
    std::unique_ptr<TestClass> build();

private:
    struct Property {
        const char* name;
        KaDataType* type;
        TestGetter get;
        TestSetter set;
    };
    struct Method {
        const char* name;
        std::int32_t accessLevel;
        TestMethodInfo::Body body;
    };
    const char* name_;
    KaClass* super_ = nullptr;
    std::vector<Property> properties_;
    std::vector<const char*> events_;
    std::vector<Method> methods_;
    std::vector<const char*> reserved_;
    std::function<bool(const char*)> rule_;
    bool warns_ = false;
};

/// The shared family:
///   "TestRoot": "Position" (double), "Pos" (double), "Count" (int32);
///               event "Changed"; methods "reset" (public), "check" (protected), "secret" (private)
///   "TestSub" : TestRoot + "Label" (string); event "Moved"; method "check" (public)
///   "TestReserving": "Name" (string); reserves "Parent", and every name
///               beginning with "qv" by rule, for its subclasses
struct TestClassFamily {
    TestClassFamily();
    ~TestClassFamily();

    ScopedTestMetaClasses meta;  // outlives the classes
    std::unique_ptr<TestClass> root;
    std::unique_ptr<TestClass> sub;
    std::unique_ptr<TestClass> reserving;
};

}  // namespace kad::test
