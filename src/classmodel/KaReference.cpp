// KaReference.cpp - references to one property of one instance, and the class of their nodes.
#include "kad/classmodel/KaReference.hpp"

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/instances/KaArrayIndex.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

namespace {

/// "subreference__": the class of reference nodes. It makes no instances of
/// its own; destroying a node destroys the reference it stands for.
class ReferenceKaClass final : public KaClass {
public:
    // Gives the class a name only; no superclass or property is set up here.
    ReferenceKaClass() { setName("subreference__", false); }
    KaInterface* createClassSpecificObject(KaInterface*) override { return nullptr; }
    KaInterface* createClassSpecificObject(KaInterface*, void**, int) override { return nullptr; }
    bool canOtherClassContainThisClass(KaClass*) override { return false; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }
    void destroyObject(KaInterface* node) override {
        // The destructor clears the node's object, so a reference already deleted directly leaves
        // null here and the delete does nothing.
        delete static_cast<KaReference*>(node->getObject());
    }
};

// Frees both the vector and its elements, so each element must be a heap-allocated KaArrayIndex
// that nobody else deletes. A null vector is accepted.
void destroyIndexes(Vector* indexes) noexcept {
    if (!indexes) return;
    for (int i = 0; i < indexes->count; ++i)
        delete static_cast<KaArrayIndex*>(indexes->elementData[i]);
    delete indexes;
}

}  // namespace

KaClass* KaReference::getReferenceClass() {
    // Created on the first call and never deleted. There must be exactly one, because isReference
    // compares class pointers.
    static KaClass* cls = new ReferenceKaClass;
    return cls;
}

// The property is held through its node, not by pointer, so getProperty can notice when it has
// been destroyed. A null property leaves a reference whose lookups return null.
KaReference::KaReference(KaInterface* base, KaPropInfo* property)
    : base_(NodeRef::share(base)),
      propertyNode_(NodeRef::share(property ? property->getInterface() : nullptr)),
      node_(new KaInterface(this, getReferenceClass(), nullptr, kSubTypeLibrary)) {}

KaReference::~KaReference() {
    // Deleted directly rather than through its node: the node forgets it.
    if (node_->getObject() == this) node_->setObject(nullptr);
    destroyIndexes(indexes_);
}

KaPropInfo* KaReference::getProperty() const {
    KaInterface* n = propertyNode_.get();
    // The node can outlive its property, so the destroyed flag is checked before its object is
    // used.
    return n && !n->isDestroyed() ? static_cast<KaPropInfo*>(n->getObject()) : nullptr;
}

KaDataType* KaReference::getDataType() const {
    KaPropInfo* prop = getProperty();
    return prop ? prop->getDataType(base_.get()) : nullptr;
}

void* KaReference::getValue(KaDatabaseClient* client, KaErrorStatus* status) {
    KaPropInfo* prop = getProperty();
    // Without a property or base the result is null and status is left untouched. A value obtained
    // here goes back through releaseValue.
    return prop && base_ ? base_->getE(client, prop, status) : nullptr;
}

void KaReference::releaseValue(KaDatabaseClient* client, void* value) {
    KaPropInfo* prop = getProperty();
    if (prop && base_) base_->release(client, prop, value);
}

KaInterface* KaReference::getSubProperty(const char* name) {
    KaPropInfo* prop = getProperty();
    KaClass* fields = prop ? prop->getSubPropertyClass(base_.get()) : nullptr;
    return fields ? fields->getProperty(name, false) : nullptr;
}

// Takes ownership of the vector and its elements; null removes the indexes.
void KaReference::setIndexes(Vector* indexes) {
    // Passing the vector already held must stop here, or it would be freed and then kept.
    if (indexes == indexes_) return;
    destroyIndexes(indexes_);
    indexes_ = indexes;
}

bool KaReference::isReference(KaInterface* node) {
    return node && node->getDatabaseClass() == getReferenceClass();
}

}  // namespace kad
