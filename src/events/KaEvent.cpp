// KaEvent.cpp - event objects for the instance events.
#include "kad/events/KaEvent.hpp"

#include <memory>

#include "instances/NodeUpcalls.hpp"
#include "kad/events/KaChildEvent.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/events/KaParentEvent.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/instances/CycleCheckInhibitor.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

namespace {

KaClass* eventDataClass(int kind) {
    auto lookup = nodeUpcalls().eventDataClass;
    return lookup ? lookup(kind) : nullptr;
}

}  // namespace

KaEvent::KaEvent(KaInterface* src, KaEventInfo* info, bool owned)
    : source(src),
      type(info ? info->getDisplayName() : nullptr),
      client(nullptr),
      eventNode(nullptr),
      ownedByNode(owned) {
    if (source) source->getReference();
}

KaEvent::~KaEvent() {
    if (eventNode && !ownedByNode) {
        // A host that kept the node sees a destroyed node without object.
        KaInterface* n = eventNode;
        eventNode = nullptr;
        KaInterface::releaseReference(n);  // the creation reference; our external one keeps it
        n->setObject(nullptr);
        n->setDatabaseClass(nullptr);
        try {
            n->destroy(internalClient());
        } catch (Exception* e) {
            delete e;  // a destructor cannot pass it on
        }
        n->releaseExternalReference();
    }
    CycleCheckInhibitor inhibit;
    KaInterface::releaseReference(source);
}

KaClass* KaEvent::getEventDataClass() {
    return eventDataClass(NodeUpcalls::kEventData);
}

KaInterface* KaEvent::getEventInterface() {
    if (!eventNode) {
        auto* n = new KaInterface(this, getEventDataClass(), nullptr, kSubTypeLibrary);
        n->setNoCycleDetectionFlag(true);
        if (!ownedByNode) n->getExternalReference();
        eventNode = n;
    }
    return eventNode;
}

KaChildEvent::KaChildEvent(KaInterface* parent, KaInterface* c, KaEventInfo* info)
    : KaEvent(parent, info), child(c) {
    if (child) child->getReference();
}

KaChildEvent::~KaChildEvent() {
    KaInterface::releaseReference(child);
}

KaClass* KaChildEvent::getEventDataClass() {
    return eventDataClass(NodeUpcalls::kChildEventData);
}

KaParentEvent::KaParentEvent(KaInterface* c, KaInterface* oldP, KaInterface* newP,
                             KaEventInfo* info)
    : KaEvent(c, info), oldParent(oldP), newParent(newP) {
    if (oldParent) oldParent->getReference();
    if (newParent) newParent->getReference();
}

KaParentEvent::~KaParentEvent() {
    KaInterface::releaseReference(oldParent);
    KaInterface::releaseReference(newParent);
}

KaClass* KaParentEvent::getEventDataClass() {
    return eventDataClass(NodeUpcalls::kParentEventData);
}

}  // namespace kad
