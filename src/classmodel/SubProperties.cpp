// SubProperties.cpp - fields of composite values as properties: plain classes, mirrors and records.
#include <memory>

#include "kad/classmodel/KaSubPropertyClass.hpp"
#include "kad/classmodel/SubPropValueType.hpp"
#include "kad/classmodel/SubPropertyType.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"

namespace kad {

namespace {

/// Adds a new descriptor to `cls`; one the class refuses (an illegal field
/// name) is deleted before the failure propagates.
void addNewProperty(KaClass* cls, KaPropInfo* prop) {
    try {
        cls->addProperty(prop);
    } catch (...) {
        if (!prop->getInterface()->getUp()) delete prop;  // never reached the class's container
        throw;
    }
}

}  // namespace

// ---- The plain class of a sub-property type -----------------------------------------------------

SubPropertyType::~SubPropertyType() { delete subPropertyClass; }

KaClass* SimpleSubPropertyType::getSubPropertyClass() {
    if (subPropertyClass) return subPropertyClass;
    auto* cls = new SubPropertyClass(getClassName());
    const int n = getNumberOfFields();
    try {
        for (int i = 0; i < n; ++i) {
            std::unique_ptr<SubPropInfo> field(new SubPropInfo(this, i));
            setAccess(field.get(), i);
            addNewProperty(cls, field.release());
        }
    } catch (...) {
        delete cls;
        throw;
    }
    subPropertyClass = cls;
    return cls;
}

void SimpleSubPropertyType::setAccess(KaPropInfo*, int) {}

SubPropertyClass::SubPropertyClass(const char* className) { setName(className, false); }

SubPropInfo::SubPropInfo(SubPropertyType* type, int field) : type_(type), field_(field) {
    setName(type->getFieldName(field), false);
    dataType = type->getFieldType(field);
}

void* SubPropInfo::getValue(KaDatabaseClient*, KaInterface* instance) {
    void* object = instance->getObject();
    return object ? type_->getFieldValue(object, field_) : nullptr;
}

void SubPropInfo::setValue(KaDatabaseClient*, KaInterface* instance, void* value) {
    void* object = instance->getObject();
    // A missing composite value has no field to write into.
    if (!object) throw new StructSetException;
    type_->setFieldValue(object, field_, value);
}

// ---- Records --------------------------------------------------------------------------------------

SubPropValueType::SubPropValueType(KaDataType* wrapped) : wrapped_(wrapped) {}

SubPropValue* SubPropValueType::newRecord(KaDataType* fieldType, void* fieldValue) {
    auto* record = new SubPropValue;
    record->dataType = fieldType;
    record->fieldValue = fieldValue;
    return record;
}

void SubPropValueType::releaseRecord(SubPropValue* record) noexcept {
    if (!record) return;
    FirstFailure failure;
    if (KaInterface* instance = record->instance.get()) {
        // Hand back the field to the node that read it, then the owner value
        // to the instance (a destroyed instance takes nothing back).
        if (KaInterface* node = record->temporaryNode.get()) {
            failure.run([&] { node->release(record->client, record->base, record->fieldValue); });
            record->temporaryNode.reset();
        }
        failure.run([&] { instance->release(record->client, record->owner, record->ownerValue); });
    } else if (record->fieldValue && record->dataType) {
        // A detached record owns its field value; a nested record goes the
        // same way through its own type.
        failure.run([&] { record->dataType->destroy(record->fieldValue); });
    }
    delete record;
    // Whoever hands back a value cannot be told that handing it back failed.
    failure.drop();
}

Exception* SubPropValueType::checkValue(void* record) {
    if (!record || !wrapped_) return nullptr;
    return wrapped_->checkValue(fieldValueOf(record));
}

bool SubPropValueType::isEqual(void* a, void* b) {
    void* x = fieldValueOf(a);
    void* y = fieldValueOf(b);
    if (x && y) return wrapped_ ? wrapped_->isEqual(x, y) : x == y;
    return !x && !y;
}

int SubPropValueType::compare(void* a, void* b) {
    void* x = fieldValueOf(a);
    void* y = fieldValueOf(b);
    if (x && y && wrapped_) return wrapped_->compare(x, y);
    return isEqual(a, b) ? 0 : 2;
}

void* SubPropValueType::copy(void* value) {
    if (!value) return nullptr;
    auto* record = static_cast<SubPropValue*>(value);
    KaDataType* type = record->dataType;
    void* field = record->fieldValue && type ? type->copy(record->fieldValue) : nullptr;
    try {
        return newRecord(type, field);
    } catch (...) {
        if (field) type->destroy(field);
        throw;
    }
}

TarselConversion* SubPropValueType::getTarselConversion() {
    return wrapped_ && wrapped_->getTarselConversion() ? this : nullptr;
}

void* SubPropValueType::convertFromTarsel(HostArray* array) {
    TarselConversion* conversion = wrapped_ ? wrapped_->getTarselConversion() : nullptr;
    if (!conversion) return nullptr;
    void* field = conversion->convertFromTarsel(array);
    try {
        return newRecord(wrapped_, field);
    } catch (...) {
        if (field) wrapped_->destroy(field);
        throw;
    }
}

HostArray* SubPropValueType::convertToTarsel(void* record) {
    TarselConversion* conversion = wrapped_ ? wrapped_->getTarselConversion() : nullptr;
    return record && conversion ? conversion->convertToTarsel(fieldValueOf(record)) : nullptr;
}

// ---- The mirror class -------------------------------------------------------------------------------

KaSubPropertyClass::KaSubPropertyClass(KaClass* base, KaPropInfo* owner) : baseClass_(base) {
    setName("subproperty", false);
    for (KaInterface* p = base ? base->getProperties() : nullptr; p; p = p->getRight())
        addNewProperty(this, new KaSubPropInfo(static_cast<KaPropInfo*>(p->getObject()), owner));
}

bool KaSubPropertyClass::canOtherClassContainThisClass(KaClass* other) {
    return baseClass_ && baseClass_->canOtherClassContainThisClass(other);
}

bool KaSubPropertyClass::canThisClassContainOtherClass(KaClass* other) {
    return baseClass_ && baseClass_->canOtherClassContainThisClass(other);
}

KaSubPropInfo::KaSubPropInfo(KaPropInfo* base, KaPropInfo* owner)
    : base_(base),
      owner_(owner),
      valueType_(nullptr) {
    setName(base->getName(), false);
    valueType_ = new SubPropValueType(base->getDataType(nullptr));
}

KaSubPropInfo::~KaSubPropInfo() { delete valueType_; }

const char* KaSubPropInfo::getDisplayName() { return base_->getDisplayName(); }
void* KaSubPropInfo::getFactoryDefault() { return base_->getFactoryDefault(); }

void KaSubPropInfo::applyFactoryDefault(KaInterface* instance) {
    // The field's descriptor would write into the instance's own object:
    // the factory value goes through this mirror into the owner's value.
    SubPropValue record;
    record.dataType = base_->getDataType(nullptr);
    record.fieldValue = base_->getFactoryDefault();
    setValue(KaDatabaseClient::getInternalClient(), instance, &record);
    record.fieldValue = nullptr;  // the factory value stays the field descriptor's
}

void KaSubPropInfo::applyFactoryDefault(KaInterface* instance, KaErrorStatus* status) {
    FirstFailure failure;
    failure.run([&] { applyFactoryDefault(instance); });
    failure.record(status);
}

KaDataType* KaSubPropInfo::getDataType(KaInterface*) { return valueType_; }
bool KaSubPropInfo::getAccess(const char* flag) { return base_->getAccess(flag); }
void KaSubPropInfo::setAccess(const char*, bool) {}

// A field is part of its owner's value: reading or writing it is reading or
// writing the owner's value.
bool KaSubPropInfo::isExternalGetAccess() {
    return base_->isExternalGetAccess() && owner_->isExternalGetAccess();
}
bool KaSubPropInfo::isExternalSetAccess() {
    return base_->isExternalSetAccess() && owner_->isExternalSetAccess();
}
bool KaSubPropInfo::isInternalGetAccess() {
    return base_->isInternalGetAccess() && owner_->isInternalGetAccess();
}
bool KaSubPropInfo::isInternalSetAccess() {
    return base_->isInternalSetAccess() && owner_->isInternalSetAccess();
}
bool KaSubPropInfo::isAbortSetAccess() {
    return base_->isAbortSetAccess() && owner_->isAbortSetAccess();
}
bool KaSubPropInfo::isInitAccess() { return base_->isInitAccess(); }
bool KaSubPropInfo::isDefaultAccess() { return base_->isDefaultAccess(); }
bool KaSubPropInfo::isResetAccess() { return base_->isResetAccess(); }
bool KaSubPropInfo::isSerializeAccess() { return base_->isSerializeAccess(); }
bool KaSubPropInfo::isCopyAccess() { return base_->isCopyAccess(); }
bool KaSubPropInfo::isListenerAccess() { return base_->isListenerAccess(); }
bool KaSubPropInfo::isGrandfathered() { return base_->isGrandfathered(); }
bool KaSubPropInfo::isVisible() { return base_->isVisible(); }
KaPropInfo* KaSubPropInfo::getGrandfatheredProp(double version) {
    return base_->getGrandfatheredProp(version);
}

void* KaSubPropInfo::objectOf(void* ownerValue) const {
    return dynamic_cast<KaSubPropInfo*>(owner_) ? SubPropValueType::fieldValueOf(ownerValue)
                                                : ownerValue;
}

void* KaSubPropInfo::getValue(KaDatabaseClient* client, KaInterface* instance) {
    // The record owns what it borrows from here on: releasing it on any
    // failure hands back whatever was read.
    std::unique_ptr<SubPropValue, void (*)(SubPropValue*)> record(new SubPropValue,
                                                                  SubPropValueType::releaseRecord);
    record->client = client;
    record->owner = owner_;
    record->base = base_;
    record->ownerValue = instance->get(client, owner_);
    record->instance = NodeRef::share(instance);
    record->temporaryNode = NodeRef::adopt(
        new KaInterface(objectOf(record->ownerValue), base_->getClass(), nullptr, kSubTypeLibrary));
    KaInterface* node = record->temporaryNode.get();
    record->fieldValue = node->get(client, base_);
    record->dataType = base_->getDataType(node);
    return record.release();
}

void KaSubPropInfo::setValue(KaDatabaseClient* client, KaInterface* instance, void* value) {
    // The field is written inside the owner's value, which needs the owner's
    // set access for this client as much as setting the owner would.
    if (!instance->isSetAllowed(client, owner_)) throw new SetDeniedException(owner_);
    void* ownerValue = instance->get(client, owner_);
    FirstFailure failure;
    failure.run([&] {
        NodeRef node = NodeRef::adopt(
            new KaInterface(objectOf(ownerValue), base_->getClass(), nullptr, kSubTypeLibrary));
        node->set(client, base_, SubPropValueType::fieldValueOf(value));
    });
    failure.run([&] { instance->release(client, owner_, ownerValue); });
    failure.rethrow();
}

void KaSubPropInfo::releaseValue(KaDatabaseClient*, KaInterface*, void* record) {
    SubPropValueType::releaseRecord(static_cast<SubPropValue*>(record));
}

KaClass* KaSubPropInfo::getSubPropertyClass(KaInterface*) {
    if (subPropertyClass) return subPropertyClass;
    // A field of a field: the fields of this field's values, read inside the
    // field value of this descriptor's records.
    KaDataType* type = base_->getDataType(nullptr);
    SubPropertyType* fields = type ? type->getSubPropertyType() : nullptr;
    KaClass* plain = fields ? fields->getSubPropertyClass() : nullptr;
    if (plain) subPropertyClass = new KaSubPropertyClass(plain, this);
    return subPropertyClass;
}

}  // namespace kad
