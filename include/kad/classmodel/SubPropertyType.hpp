// SubPropertyType.hpp - the fields inside the values of a data type, and the plain class built from them.
//
// A data type whose values are composites (a point with "x" and "y") answers
// getSubPropertyType() with an object of this interface. It names the fields,
// gives their data types and reads and writes one field inside a value
// object. SimpleSubPropertyType turns the fields into a SubPropertyClass
// once, with one SubPropInfo per field; a property of such a type then
// offers its fields as a KaSubPropertyClass (KaSubPropertyClass.hpp), which
// is what dotted names such as "Position.x" find.
#pragma once

#include "kad/Export.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfoTemplate.hpp"
#include "kad/foundation/HostAllocated.hpp"

namespace kad {

class KaDataType;
class KaPropInfo;

class KAD_API SubPropertyType {
public:
    /// Deletes the plain class. A type outlives the properties of its type,
    /// whose mirror classes refer to it.
    virtual ~SubPropertyType();

    /// The plain class whose properties are the fields; made on first use.
    virtual KaClass* getSubPropertyClass() = 0;
    /// The name of the plain class (borrowed; it must outlive the class).
    virtual const char* getClassName() = 0;
    virtual int getNumberOfFields() = 0;
    /// The name of a field (borrowed; it must outlive the class).
    virtual const char* getFieldName(int field) = 0;
    virtual KaDataType* getFieldType(int field) = 0;
    /// The field's value inside `object`, a value of the composite type. The
    /// type keeps it: it is handed back, not destroyed.
    virtual void* getFieldValue(void* object, int field) = 0;
    /// Stores a copy of `value` in the field of `object`; the caller keeps `value`.
    virtual void setFieldValue(void* object, int field, void* value) = 0;
    /// Lets the type adjust the access flags of a field's descriptor.
    virtual void setAccess(KaPropInfo* descriptor, int field) = 0;

protected:
    KaClass* subPropertyClass = nullptr;  // the plain class (owned), null until first needed
};

/// Builds the plain class from the field list; a concrete type supplies the
/// six field operations.
class KAD_API SimpleSubPropertyType : public SubPropertyType {
public:
    SimpleSubPropertyType() = default;
    /// The stored class, or a new SubPropertyClass with one SubPropInfo per
    /// field, in field order. Throws OutOfMemoryException*.
    KaClass* getSubPropertyClass() override;
    /// Does nothing: every flag of a field stays on.
    void setAccess(KaPropInfo* descriptor, int field) override;
};

/// The plain class of a sub-property type. It makes no instances: its nodes
/// are the short-lived nodes that wrap a composite value while one of its
/// fields is read or written.
class KAD_API SubPropertyClass : public KaClass, public HostAllocated {
public:
    explicit SubPropertyClass(const char* className);
    KaInterface* createClassSpecificObject(KaInterface*) override { return nullptr; }
    KaInterface* createClassSpecificObject(KaInterface*, void**, int) override { return nullptr; }
    bool canOtherClassContainThisClass(KaClass*) override { return false; }
    bool canThisClassContainOtherClass(KaClass*) override { return false; }
    /// Nothing: the node's object is the composite value, which its property keeps.
    void destroyObject(KaInterface*) override {}
};

/// One field of a sub-property type, read and written inside the object of
/// a node whose object is a composite value.
class KAD_API SubPropInfo : public KaPropInfoTemplate, public HostAllocated {
public:
    SubPropInfo(SubPropertyType* type, int field);
    /// The field's value inside the node's object (kept by the type).
    void* getValue(KaDatabaseClient* client, KaInterface* instance) override;
    void setValue(KaDatabaseClient* client, KaInterface* instance, void* value) override;

    SubPropertyType* getSubPropertyType() const { return type_; }
    int getFieldIndex() const { return field_; }

private:
    SubPropertyType* type_;
    int field_;
};

}  // namespace kad
