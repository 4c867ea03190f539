// SetOpClass.cpp - "SetOp", the class of set operations' nodes, with its four read-only properties.
//
// The host reads a recorded write through the node of its operation: the
// values before and after, the object and the property. The properties
// cannot be written, and set operations cannot be made through the class.
#include <new>

#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfoTemplate.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/host/MessageId.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/transactions/KaSetOp.hpp"
#include "kad/types/HandleTypes.hpp"
#include "transactions/OperationSupport.hpp"

namespace kad {

namespace {

KaSetOp* setOpOf(KaInterface* instance) { return dynamic_cast<KaSetOp*>(operationOf(instance)); }

class SetOpPropertyInfo final : public KaPropInfoTemplate {
public:
    enum What { kOldValue, kNewValue, kObject, kProperty };

    SetOpPropertyInfo(const char* propName, What what) : what(what) {
        name = propName;  // a constant name
        dataType = isValue() ? nullptr : KaInterfaceType::getType();
        setAccess("PublicSet", false);
        setAccess("PrivateSet", false);
        setAccess("Init", false);
    }

    /// The recorded property's type for the values; handles otherwise.
    KaDataType* getDataType(KaInterface* instance) override {
        if (!isValue()) return dataType;
        KaSetOp* op = setOpOf(instance);
        return op ? op->getDataType() : nullptr;
    }
    /// The operation's own value or node: kept by it, not handed out.
    void* getValue(KaDatabaseClient*, KaInterface* instance) override {
        KaSetOp* op = setOpOf(instance);
        if (!op) return nullptr;
        switch (what) {
            case kOldValue:
                return op->getOldValue();
            case kNewValue:
                return op->getNewValue();
            case kObject:
                return op->getObject();
            case kProperty:
                return op->getPropertyNode();
        }
        return nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface*, void*) override {}  // what was recorded stays
    bool canContainKaInterfaces(KaInterface* instance) override {
        if (!isValue()) return KaPropInfoTemplate::canContainKaInterfaces(instance);
        KaSetOp* op = setOpOf(instance);
        KaPropInfo* recorded = op ? propertyOf(op->getPropertyNode()) : nullptr;
        return recorded && recorded->canContainKaInterfaces(op->getObject());
    }

private:
    bool isValue() const { return what == kOldValue || what == kNewValue; }
    What what;
};

class SetOpKaClass final : public KaClass {
public:
    SetOpKaClass() {
        setName("SetOp", false);
        if (auto operationClass = instanceUpcalls().operationClass)
            if (KaClass* super = operationClass()) setSuperClass(super);
        add("OldValue", SetOpPropertyInfo::kOldValue);
        add("NewValue", SetOpPropertyInfo::kNewValue);
        add("Object", SetOpPropertyInfo::kObject);
        add("Property", SetOpPropertyInfo::kProperty);
    }

    KaInterface* createClassSpecificObject(KaInterface*) override { throw refusal(); }
    KaInterface* createClassSpecificObject(KaInterface*, void**, int) override { throw refusal(); }
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return false; }
    void destroyObject(KaInterface* instance) override {
        // Only set operations make nodes of this class.
        if (auto* op = static_cast<KaOperation*>(instance->getObject()))
            static_cast<KaSetOp*>(op)->destroyWhenIdle();
    }

private:
    static Exception* refusal() {
        return new ErrorIdException(makeMessageId(kClassComponent, "SetOpNoConstruct"));
    }
    void add(const char* propName, SetOpPropertyInfo::What what) {
        auto* prop = new (std::nothrow) SetOpPropertyInfo(propName, what);
        OutOfMemoryException::check(prop == nullptr);
        try {
            addProperty(prop);
        } catch (...) {
            delete prop;
            throw;
        }
    }
};

}  // namespace

KaClass* KaSetOp::getSetOpClass() {
    static KaClass* cls = [] {
        auto* made = new (std::nothrow) SetOpKaClass;
        OutOfMemoryException::check(made == nullptr);
        return made;
    }();
    return cls;
}

}  // namespace kad
