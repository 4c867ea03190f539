// KaInterfaceEvents.cpp - nodes: the instance events and the structure changes that send them.
#include "kad/instances/KaInterface.hpp"

#include <initializer_list>

#include "instances/NodeUpcalls.hpp"
#include "kad/events/InternalEventInfo.hpp"
#include "kad/events/KaChildEvent.hpp"
#include "kad/events/KaParentEvent.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/instances/ExternalRefHold.hpp"

namespace kad {

// ---- Structure events ------------------------------------------------------------------------

void KaInterface::notifyChildRemoved() {
    KaInterface* parent = up;
    // The callers run this before they unlink the node, so `up` still names the parent being left.
    if (!parent || getState() == kConstructed || isStopNode() || isDestroyed() ||
        parent->isDestroyed())
        return;
    if (!parent->getListenerManager()) return;  // nobody listens: build no event
    KaEventInfo* info = objectChildRemovedEvent();
    // The event lives on the stack and ends with this call. The client passed with it is null
    // while no layer has filled the `internalClient` entry.
    KaChildEvent event(parent, this, info);
    parent->notifyEvent(internalClient(), parent, info, &event);
}

// Runs after the parent link is set, so `up` is already the new parent. A reorder under the same
// parent sends nothing; a detach leaves `up` null, which skips the child-added part and sends only
// the parent change.
void KaInterface::notifyChildAddedAndParentChanged(KaInterface* oldParent) {
    if (up == oldParent || getState() == kConstructed) return;
    ExternalRefHold holdThis;
    if (KaInterface* parent = up; parent && !parent->isDestroyed()) {
        // Leaves the whole method, so the parent-changed event is skipped too.
        if (isDestroyed() || isStopNode()) return;
        if (parent->getListenerManager()) {
            holdThis.reset(this);  // a listener may drop the last reference to this node
            KaEventInfo* info = objectChildAddedEvent();
            KaChildEvent event(parent, this, info);
            parent->notifyEvent(internalClient(), parent, info, &event);
        }
    }
    // The state is read afresh because the child-added listeners may have destroyed the node. `up`
    // is read again as well: if one of them moved the node, the event names the parent it has now.
    if (getState() == kActive && !isStopNode() && getListenerManager()) {
        KaEventInfo* info = objectParentChangedEvent();
        KaParentEvent event(this, oldParent, up, info);
        notifyEvent(internalClient(), this, info, &event);
    }
}

// ---- Instance events ------------------------------------------------------------------------

KaEventInfo* KaInterface::objectBeingDestroyedEvent() {
    // Created on the first call and never deleted, so every caller gets the same pointer.
    static KaEventInfo* info = new InternalEventInfo("ObjectBeingDestroyed");
    return info;
}

KaEventInfo* KaInterface::objectChildAddedEvent() {
    static KaEventInfo* info = new InternalEventInfo("ObjectChildAdded");
    return info;
}

KaEventInfo* KaInterface::objectChildRemovedEvent() {
    static KaEventInfo* info = new InternalEventInfo("ObjectChildRemoved");
    return info;
}

KaEventInfo* KaInterface::objectParentChangedEvent() {
    static KaEventInfo* info = new InternalEventInfo("ObjectParentChanged");
    return info;
}

KaEventInfo* KaInterface::getInternalEvent(const char* name) {
    // Built once, on the first lookup, and holds the same objects the four functions above return.
    static Hashtable* events = [] {
        auto* table = new Hashtable(50);
        for (KaEventInfo* info : {objectBeingDestroyedEvent(), objectChildAddedEvent(),
                                  objectChildRemovedEvent(), objectParentChangedEvent()})
            table->put(info->getDisplayName(), info);
        return table;
    }();
    return name ? static_cast<KaEventInfo*>(events->get(name)) : nullptr;
}

}  // namespace kad
