// KaSubPropertyClass.hpp - the fields of one property, offered as properties of its instances.
//
// For a property whose data type has fields, KaPropInfo::getSubPropertyClass
// builds a KaSubPropertyClass once: one KaSubPropInfo per field, mirroring
// the field's descriptor in the plain class but read and written on an
// instance of the owning class. KaClass::getCompoundProperty finds them by
// dotted names ("Position.x"), and the instance's get and set operations
// take them like any descriptor, with their checks and events:
//
//   KaInterface* x = cls->getCompoundProperty(instance, "Position.x", nullptr);
//   auto* mirror = static_cast<KaPropInfo*>(x->getObject());
//   instance->set(client, mirror, SubPropValueType::newRecord(type, value)); // then destroy the record
//
// A read gives a SubPropValue record (SubPropValueType.hpp). A write stores
// the record's field value inside the owner property's value in place: the
// owner property is not set again, and its listeners hear nothing; the
// instance's listeners hear the set of the field's mirror descriptor.
#pragma once

#include "kad/Export.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/HostAllocated.hpp"

namespace kad {

class SubPropValueType;

class KAD_API KaSubPropertyClass : public KaClass, public HostAllocated {
public:
    /// Named "subproperty"; one mirror descriptor, owned by `owner`, for each
    /// property of `base` in order. `base` is the plain class of the fields.
    /// Throws OutOfMemoryException*.
    KaSubPropertyClass(KaClass* base, KaPropInfo* owner);

    KaInterface* createClassSpecificObject(KaInterface*) override { return nullptr; }
    KaInterface* createClassSpecificObject(KaInterface*, void**, int) override { return nullptr; }
    /// Both containment questions are the base class's canOtherClassContainThisClass.
    bool canOtherClassContainThisClass(KaClass* other) override;
    bool canThisClassContainOtherClass(KaClass* other) override;
    void destroyObject(KaInterface*) override {}

    KaClass* getBaseClass() const { return baseClass_; }

private:
    KaClass* baseClass_;
};

/// A field of `owner`'s values as a property of the owner's instances.
/// Presentation, factory value and the other flags are the field
/// descriptor's. Reading or writing a field needs both the field's and the
/// owner property's get or set access, and AbortSet applies only when both
/// have it: a field is part of the owner's whole value.
class KAD_API KaSubPropInfo : public KaPropInfo, public HostAllocated {
public:
    /// Named as `base`. Throws OutOfMemoryException*.
    KaSubPropInfo(KaPropInfo* base, KaPropInfo* owner);
    ~KaSubPropInfo() override;

    KaPropInfo* getBaseProperty() const { return base_; }
    KaPropInfo* getOwnerProperty() const { return owner_; }

    const char* getDisplayName() override;
    void* getFactoryDefault() override;
    /// Writes the field's factory value into the instance's owner value.
    void applyFactoryDefault(KaInterface* instance) override;
    void applyFactoryDefault(KaInterface* instance, KaErrorStatus* status) override;
    /// The record type wrapping the field's data type, whatever the instance.
    KaDataType* getDataType(KaInterface* instance) override;
    bool getAccess(const char* flag) override;
    /// Does nothing: the flags are the field's and the owner's.
    void setAccess(const char* flag, bool value) override;
    bool isExternalGetAccess() override;
    bool isExternalSetAccess() override;
    bool isInternalGetAccess() override;
    bool isInternalSetAccess() override;
    bool isInitAccess() override;
    bool isDefaultAccess() override;
    bool isResetAccess() override;
    bool isSerializeAccess() override;
    bool isCopyAccess() override;
    bool isListenerAccess() override;
    bool isAbortSetAccess() override;
    bool isGrandfathered() override;
    bool isVisible() override;
    KaPropInfo* getGrandfatheredProp(double version) override;

    /// A new record (the caller hands it back with releaseValue): the owner
    /// value read from `instance` with `client`, and the field read inside it.
    /// Throws what reading the owner throws (GetDeniedException* when it
    /// refuses the client) and OutOfMemoryException*.
    void* getValue(KaDatabaseClient* client, KaInterface* instance) override;
    /// Stores the record's field value (null for a null record) in the field
    /// of the instance's owner value, in place.
    void setValue(KaDatabaseClient* client, KaInterface* instance, void* record) override;
    void releaseValue(KaDatabaseClient* client, KaInterface* instance, void* record) override;
    /// The fields of this field's values, wrapped for this descriptor; made once.
    KaClass* getSubPropertyClass(KaInterface* instance) override;
    /// The owner property.
    KaPropInfo* getSuperProperty() override { return owner_; }

private:
    /// The object in which the field lives: the owner's value, or for a field
    /// of a field, the field value of the owner's record.
    void* objectOf(void* ownerValue) const;

    KaPropInfo* base_;             // the mirrored descriptor of the plain class
    KaPropInfo* owner_;            // the property whose values hold the field
    SubPropValueType* valueType_;  // owned
};

}  // namespace kad
