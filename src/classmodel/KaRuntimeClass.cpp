// KaRuntimeClass.cpp - classes defined while the host runs, and their instances' value vectors.
#include "kad/classmodel/KaRuntimeClass.hpp"

#include <typeinfo>
#include <utility>

#include "classmodel/KaRuntimeValueBlock.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/classmodel/KaRuntimePropInfo.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/types/KaDataType.hpp"

namespace kad {

namespace {

KaRuntimePropInfo* runtimePropOf(KaInterface* propNode) {
    auto* prop = static_cast<KaPropInfo*>(propNode->getObject());
    return prop ? prop->asRuntimeProperty() : nullptr;
}

/// Fills the slots of `values` that the run-time properties of `cls` own
/// (all of them, or only those `cls` declares) with their types' zero values.
/// In a value block (`block`), a number property's slot gets its zeroed cell.
void storeZeroValues(KaClass* cls, KaInterface* instance, Vector* values, bool ownOnly,
                     bool block) {
    for (KaInterface* p = cls->getProperties(); p; p = p->getRight()) {
        KaRuntimePropInfo* prop = runtimePropOf(p);
        if (!prop || (ownOnly && prop->getClass() != cls)) continue;
        KaDataType* type = prop->getDataType(instance);
        const int slot = prop->getIndex();
        if (!type || slot < 0 || slot >= values->count) continue;
        void* zero = block && prop->keepsCellsOf(type) ? runtime_values::zeroCellOf(values, slot)
                                                       : type->getZeroValue();
        void* old = std::exchange(values->elementData[slot], zero);
        if (block) runtime_values::typesOf(values)[slot] = type;
        if (old && !(block && runtime_values::isCell(values, old))) type->destroy(old);
    }
}

/// Takes each value the run-time properties that `cls` declares own out of
/// the vector attached to `instance` and destroys it.
void destroyOwnValues(KaClass* cls, KaInterface* instance, Vector* values) {
    if (!values) return;
    for (KaInterface* p = cls->getProperties(); p; p = p->getRight()) {
        KaRuntimePropInfo* prop = runtimePropOf(p);
        if (!prop || prop->getClass() != cls) continue;
        KaDataType* type = prop->getDataType(instance);
        const int slot = prop->getIndex();
        if (!type || slot < 0 || slot >= values->count) continue;
        if (void* value = std::exchange(values->elementData[slot], nullptr)) type->destroy(value);
    }
}

/// Whether `cls` or one of its ancestors is the class of a node in `nodes`.
bool isListed(const Vector& nodes, KaClass* cls) {
    for (KaClass* c = cls; c; c = c->getSuperClass())
        for (int i = 0; i < nodes.count; ++i) {
            auto* node = static_cast<KaInterface*>(nodes.elementData[i]);
            if (node && node->getObject() == c) return true;
        }
    return false;
}

/// Makes `list` hold a reference on each node of `nodes`, dropping its old ones.
void replaceClassNodes(Vector& list, Vector* nodes) {
    if (nodes == &list) return;
    Vector fresh;
    if (nodes) {
        fresh.setSize(nodes->count);  // the only step that may throw
        for (int i = 0; i < nodes->count; ++i) {
            auto* node = static_cast<KaInterface*>(nodes->elementData[i]);
            fresh.elementData[i] = node ? node->getReference() : nullptr;
        }
    }
    std::swap(list.elementData, fresh.elementData);
    std::swap(list.count, fresh.count);
    for (int i = 0; i < fresh.count; ++i)
        KaInterface::releaseReference(static_cast<KaInterface*>(fresh.elementData[i]));
}

void replaceDescription(char*& description, const char* text) {
    char* copy = text ? duplicateOrThrow(text) : nullptr;
    hostRelease(description);
    description = copy;
}

}  // namespace

// ---- KaRuntimeClass ------------------------------------------------------------------------

KaRuntimeClass::KaRuntimeClass(const char* className) {
    setName(className, true);
    setReadOnly(false);
    setBuiltIn(false);
    auto* signature = new KaMethodSignature;
    try {
        addConstructorSignature(signature);
    } catch (...) {
        delete signature;  // not stored: still ours
        throw;
    }
}

KaRuntimeClass::~KaRuntimeClass() {
    hostRelease(description);
    replaceClassNodes(allowedParents, nullptr);
    replaceClassNodes(allowedChildren, nullptr);
}

KaInterface* KaRuntimeClass::createClassSpecificObject(KaInterface* parent) {
    Vector* values = runtime_values::newBlock(getNumberOfRuntimeProperties());
    KaInterface* node;
    try {
        node = new KaInterface(values, this, parent ? parent->getDatabase() : nullptr,
                               kSubTypeLibrary);
    } catch (...) {
        runtime_values::releaseBlock(values);
        throw;
    }
    // From here the node owns the vector: this class destroys it with the node.
    NodeRef instance = NodeRef::adopt(node);
    if (planZeroSlots()) {
        KaDataType** types = runtime_values::typesOf(values);
        for (int i = 0; i < zeroSlotCount; ++i) {
            const ZeroSlot& z = zeroSlots[i];
            if (z.slot < 0 || z.slot >= values->count) continue;
            void* zero =
                z.cell ? runtime_values::zeroCellOf(values, z.slot) : z.type->getZeroValue();
            void* old = std::exchange(values->elementData[z.slot], zero);
            types[z.slot] = z.type;
            if (old && !runtime_values::isCell(values, old)) z.type->destroy(old);
        }
    } else {
        storeZeroValues(this, node, values, false, true);
    }
    if (parent) node->addBelow(parent);
    return instance.release();
}

bool KaRuntimeClass::planZeroSlots() {
    const std::uint32_t properties = getPropertiesVersion();
    const std::uint32_t types = KaRuntimePropInfo::dataTypesVersion();
    if (zeroPlanMade && zeroPlanProperties == properties && zeroPlanTypes == types)
        return zeroSlotCount >= 0;
    zeroPlanMade = true;
    zeroPlanProperties = properties;
    zeroPlanTypes = types;
    zeroSlotCount = -1;
    int n = 0;
    for (KaInterface* p = getProperties(); p; p = p->getRight()) {
        KaRuntimePropInfo* prop = runtimePropOf(p);
        if (!prop) continue;
        // Only the library's own descriptors answer for every instance alike.
        const std::type_info& kind = typeid(*prop);
        if (kind != typeid(KaRuntimePropInfo) && kind != typeid(KaRuntimeSubClassPropInfo))
            return false;
        KaDataType* type = prop->getDataType(nullptr);
        if (!type) continue;
        if (n == kPlannedSlots) return false;
        zeroSlots[n++] = {prop->getIndex(), prop->keepsCellsOf(type), type};
    }
    zeroSlotCount = n;
    return true;
}

KaInterface* KaRuntimeClass::createClassSpecificObject(KaInterface* parent, void**, int) {
    return createClassSpecificObject(parent);
}

bool KaRuntimeClass::canOtherClassContainThisClass(KaClass* other) {
    return allowedParents.count == 0 || isListed(allowedParents, other);
}

bool KaRuntimeClass::canThisClassContainOtherClass(KaClass* other) {
    return allowedChildren.count == 0 || isListed(allowedChildren, other);
}

void KaRuntimeClass::destroyObject(KaInterface* instance) {
    auto* values = static_cast<Vector*>(instance->getObject());
    if (!values) return;
    runtime_values::destroyValues(values);
    instance->setObject(nullptr);
    runtime_values::releaseBlock(values);
}

const char* KaRuntimeClass::getDescription() { return description; }

void KaRuntimeClass::setDescription(const char* text) { replaceDescription(description, text); }

Vector* KaRuntimeClass::getAllowedParentClasses() { return &allowedParents; }

void KaRuntimeClass::setAllowedParentClasses(Vector* nodes) {
    replaceClassNodes(allowedParents, nodes);
}

Vector* KaRuntimeClass::getAllowedChildClasses() { return &allowedChildren; }

void KaRuntimeClass::setAllowedChildClasses(Vector* nodes) {
    replaceClassNodes(allowedChildren, nodes);
}

// ---- KaRuntimeSubClass ---------------------------------------------------------------------

KaRuntimeSubClass::KaRuntimeSubClass(const char* className, KaClass* superclass) {
    setName(className, true);
    setSuperClass(superclass);
    setReadOnly(false);
    setBuiltIn(false);
    Vector* signatures = superclass ? superclass->getConstructorSignatures() : nullptr;
    for (int i = 0; signatures && i < signatures->count; ++i) {
        auto* copy =
            new KaMethodSignature(*static_cast<KaMethodSignature*>(signatures->elementData[i]));
        try {
            addConstructorSignature(copy);
        } catch (...) {
            delete copy;
            throw;
        }
    }
}

KaRuntimeSubClass::~KaRuntimeSubClass() { hostRelease(description); }

KaInterface* KaRuntimeSubClass::createClassSpecificObject(KaInterface* parent) {
    return createClassSpecificObject(parent, nullptr, 0);
}

KaInterface* KaRuntimeSubClass::createClassSpecificObject(KaInterface* parent, void** args,
                                                          int nargs) {
    KaClass* super = getSuperClass();
    if (!super) return nullptr;
    NodeRef instance = NodeRef::adopt(super->createClassSpecificObject(parent, args, nargs));
    if (!instance) return nullptr;
    KaInterface* node = instance.get();
    try {
        // Every run-time subclass level of the chain shares one attached vector.
        const int key = KaRuntimeSubClassPropInfo::runtimeSubClassKey();
        auto* values = static_cast<Vector*>(node->getAttachment(key));
        if (!values) {
            values = new Vector;
            try {
                node->setAttachment(key, values);
            } catch (...) {
                delete values;
                throw;
            }
        }
        // The instance is this class's from here on, so that a failure below
        // frees this class's values and the vector with the node.
        node->setDatabaseClass(this);
        values->setSize(getNumberOfRuntimeProperties());
        storeZeroValues(this, node, values, true, false);
    } catch (...) {
        // The superclass may have put the node below the parent already,
        // which would keep it: destroy it.
        FirstFailure cleanup;
        cleanup.run([&] { node->destroyUnconditional(KaDatabaseClient::getInternalClient()); });
        cleanup.record(nullptr);  // the creation's own failure is the one to report
        throw;
    }
    return instance.release();
}

bool KaRuntimeSubClass::canOtherClassContainThisClass(KaClass* other) {
    KaClass* super = getSuperClass();
    return super ? super->canOtherClassContainThisClass(other) : true;
}

bool KaRuntimeSubClass::canThisClassContainOtherClass(KaClass* other) {
    KaClass* super = getSuperClass();
    return super ? super->canThisClassContainOtherClass(other) : true;
}

void KaRuntimeSubClass::destroyObject(KaInterface* instance) {
    const int key = KaRuntimeSubClassPropInfo::runtimeSubClassKey();
    destroyOwnValues(this, instance, static_cast<Vector*>(instance->getAttachment(key)));
    if (KaClass* super = getSuperClass()) super->destroyObject(instance);
    // A run-time superclass has freed the shared vector already: read it again.
    if (auto* values = static_cast<Vector*>(instance->getAttachment(key))) {
        instance->setAttachment(key, nullptr);
        delete values;
    }
}

const char* KaRuntimeSubClass::getDescription() { return description; }

void KaRuntimeSubClass::setDescription(const char* text) { replaceDescription(description, text); }

}  // namespace kad
