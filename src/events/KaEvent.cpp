// KaEvent.cpp - event objects for the instance events.
#include "kad/events/KaEvent.hpp"

#include <memory>

#include "instances/NodeUpcalls.hpp"
#include "kad/events/KaChildEvent.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/events/KaParentEvent.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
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
    : source(NodeRef::share(src)),
      type(info ? info->getDisplayName() : nullptr),
      client(nullptr),
      eventNode(nullptr),
      ownedByNode(owned) {}

void KaEvent::releaseAll() noexcept {
    if (KaInterface* n = eventNodeHold_.get()) {
        // A host that kept the node sees a destroyed node without object.
        eventNode = nullptr;
        eventNodeRef_.reset();  // the external reference keeps it
        n->setObject(nullptr);
        n->setDatabaseClass(nullptr);
        FirstFailure failure;  // drops what a listener throws, with a warning
        failure.run([&] { n->destroy(internalClient()); });
        eventNodeHold_.reset();
    }
    CycleCheckInhibitor inhibit;
    source.reset();
}

KaClass* KaEvent::getEventDataClass() { return eventDataClass(NodeUpcalls::kEventData); }

KaInterface* KaEvent::getEventInterface() {
    if (!eventNode) {
        if (borrowing_) {
            // The node may outlive the send: from now on the event holds
            // what it points at itself.
            borrowing_ = false;
            source = NodeRef::share(source.release());
            takeReferences();
        }
        auto* n = new KaInterface(this, getEventDataClass(), nullptr, kSubTypeLibrary);
        n->setNoCycleDetectionFlag(true);
        if (!ownedByNode) {
            // The event owns the node; an event owned by its node gives the
            // creation reference to the caller.
            eventNodeRef_ = NodeRef::adopt(n);
            eventNodeHold_.reset(n);
        }
        eventNode = n;
    }
    return eventNode;
}

KaChildEvent::KaChildEvent(KaInterface* parent, KaInterface* c, KaEventInfo* info)
    : KaEvent(parent, info),
      child(NodeRef::share(c)) {}

KaChildEvent::~KaChildEvent() = default;

KaClass* KaChildEvent::getEventDataClass() { return eventDataClass(NodeUpcalls::kChildEventData); }

KaParentEvent::KaParentEvent(KaInterface* c, KaInterface* oldP, KaInterface* newP,
                             KaEventInfo* info)
    : KaEvent(c, info),
      oldParent(NodeRef::share(oldP)),
      newParent(NodeRef::share(newP)) {}

KaParentEvent::~KaParentEvent() = default;

KaClass* KaParentEvent::getEventDataClass() {
    return eventDataClass(NodeUpcalls::kParentEventData);
}

}  // namespace kad
