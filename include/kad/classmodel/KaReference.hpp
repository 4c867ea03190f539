// KaReference.hpp - one property of one instance, as an object with a node of its own.
//
// A reference lets the host hold and pass "this property of that object":
// it keeps references on the instance and on the property's descriptor
// node, and reads the value through the instance's getE, with every check
// and event. Its node's class is "subreference__". The node owns the
// reference: whoever constructs one holds the node's creation reference,
// and destroying or releasing the node destroys the reference.
#pragma once

#include "kad/Export.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/instances/NodeRef.hpp"

namespace kad {

class KaClass;
class KaDataType;
class KaDatabaseClient;
class KaErrorStatus;
class KaInterface;
class KaPropInfo;
class Vector;

class KAD_API KaReference : public HostAllocated {
public:
    /// A reference to `property` (may be null) of `base`, with its own node.
    /// Throws OutOfMemoryException*.
    KaReference(KaInterface* base, KaPropInfo* property);
    /// Drops the references on the instance and the descriptor node and
    /// destroys the index list. Called through the node's class.
    virtual ~KaReference();
    KaReference(const KaReference&) = delete;
    KaReference& operator=(const KaReference&) = delete;

    KaInterface* getInterface() const { return node_; }
    KaInterface* getBaseObject() const { return base_.get(); }
    /// The descriptor, or null without a property or once its node is destroyed.
    KaPropInfo* getProperty() const;
    /// The property's data type for the base object, or null.
    KaDataType* getDataType() const;
    /// The base object's getE of the property; null without a property.
    void* getValue(KaDatabaseClient* client, KaErrorStatus* status);
    /// Hands a value from getValue back to the base object.
    void releaseValue(KaDatabaseClient* client, void* value);
    /// The node of the field `name` of the property's values, or null.
    KaInterface* getSubProperty(const char* name);
    /// The indexes the host keeps with the reference (owned KaArrayIndex*), or null.
    Vector* getIndexes() const { return indexes_; }
    /// Replaces the index list; the reference owns it and the indexes in it.
    void setIndexes(Vector* indexes);

    /// True for the node of any reference.
    static bool isReference(KaInterface* node);
    /// The class of reference nodes, made on first use and never freed.
    static KaClass* getReferenceClass();

private:
    NodeRef base_;          // the instance
    NodeRef propertyNode_;  // the descriptor's node; empty without a property
    KaInterface* node_;     // this reference's node, whose object is this reference
    Vector* indexes_ = nullptr;
};

}  // namespace kad
