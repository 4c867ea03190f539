// KaEventInfo.cpp - event descriptors and the lookup of fixed events by source kind.
#include "kad/events/KaEventInfo.hpp"

#include "classmodel/DescriptorNode.hpp"
#include "foundation/OwnedName.hpp"
#include "instances/NodeUpcalls.hpp"
#include "kad/events/InternalEventInfo.hpp"
#include "kad/events/KaEventSource.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

// Sets up and tears down event descriptors, sends events through them and finds a source's fixed
// events by its kind. Each descriptor has its own node, released with it, that stands for it as an
// interface object. A send reaches the listeners on the instance's class first and then those of
// the instance itself. Steps that belong to the class model go through the nodeUpcalls table, and
// each entry is tested before it is called, so an unset entry skips its step or gives a neutral
// answer.
KaEventInfo::KaEventInfo()
    : node(new KaInterface(this, nullptr, nullptr, kSubTypeLibrary)),
      name(nullptr),
      nameOwned(false) {}

KaEventInfo::~KaEventInfo() {
    releaseDescriptorNode(node);
    releaseName(name, nameOwned);
}

void KaEventInfo::setName(const char* newName, bool copy) {
    assignName(name, nameOwned, newName, copy);
}

KaClass* KaEventInfo::getClass() {
    return declaringClassOf(node);  // fixed events are in no class
}

void KaEventInfo::send(KaDatabaseClient* client, KaInterface* instance, KaEvent* event) {
    // The hold spans both deliveries, because the instance is used again after the class listeners
    // have run.
    ExternalRefHold hold(instance);
    KaClass* cls = instance->getDatabaseClass();
    if (cls) {
        if (auto notifyClass = nodeUpcalls().notifyClassListeners)
            notifyClass(cls, client, this, event);
    }
    // Runs even when the instance has no class or the class upcall is unset.
    instance->notifyEvent(client, instance, this, event);
}

bool KaEventInfo::isReadOnly() {
    KaClass* cls = getClass();
    auto isReadOnlyClass = nodeUpcalls().isReadOnlyClass;
    // A descriptor in no class counts as writable, and so does every descriptor while the upcall
    // is unset.
    return cls && isReadOnlyClass && isReadOnlyClass(cls);
}

KaInterface* KaEventInfo::getInterface() {
    // The meta class is attached on the first call that finds the upcall set. Until then the node
    // is returned without it and the flag stays false, so a later call tries again.
    if (!metaClassSet) {
        if (auto eventMetaClass = nodeUpcalls().eventMetaClass) {
            node->setDatabaseClass(eventMetaClass());
            metaClassSet = true;
        }
    }
    return node;
}

void KaEventInfo::notifyAdd(KaListenerManagerHost*) const {}
void KaEventInfo::notifyRemove(KaListenerManagerHost*) const {}

InternalEventInfo::InternalEventInfo(const char* eventName, const char* description)
    : dataDescription(description) {
    setName(eventName, false);
}

KaEventInfo* KaEventSource::getInternalEvent(const char* eventName) const {
    NodeUpcalls& up = nodeUpcalls();
    // Only the node kind is answered directly. The class and property kinds need their upcall, and
    // an unset upcall gives nullptr, just as an unknown kind does.
    switch (sourceKind) {
        case kNodeSource:
            return KaInterface::getInternalEvent(eventName);
        case kClassSource:
            return up.classInternalEvent ? up.classInternalEvent(this, eventName) : nullptr;
        case kPropertySource:
            return up.propertyInternalEvent ? up.propertyInternalEvent(this, eventName) : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace kad
