// OperationSupport.hpp - helpers the operations share (private to the library).
#pragma once

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/transactions/KaOperation.hpp"

namespace kad {

/// The operation whose node is `n`, or null (no node, or its object is gone).
inline KaOperation* operationOf(KaInterface* n) {
    return n ? static_cast<KaOperation*>(n->getObject()) : nullptr;
}

/// The descriptor of a property node, or null once the descriptor is gone.
inline KaPropInfo* propertyOf(KaInterface* propNode) {
    return propNode && !propNode->isDestroyed() ? static_cast<KaPropInfo*>(propNode->getObject())
                                                : nullptr;
}

/// Whether sending an event from `n` would reach anybody: the node's own
/// listeners or those of its class chain. The cheap test before an event is built.
inline bool anyoneListensTo(KaInterface* n) {
    if (n->getListenerManager()) return true;
    for (KaClass* c = n->getDatabaseClass(); c; c = c->getSuperClass())
        if (c->getListenerManager()) return true;
    return false;
}

/// Switches the listener objects held in `prop` of `instance` on or off
/// (their "Enabled" property), so that listeners an undo or redo replaces
/// stop hearing events and the ones it puts back hear them again. Does
/// nothing while the handle package has no listener class. KaD failures are
/// discarded; other exceptions propagate.
void switchListeners(KaInterface* instance, KaPropInfo* prop, bool on);

/// The same for every class property and every instance property of `instance`.
void switchAllListeners(KaInterface* instance, bool on);

}  // namespace kad
