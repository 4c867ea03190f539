// KaListenerManagerHost.cpp - registration and delivery for one listener host.
#include "kad/events/KaListenerManagerHost.hpp"

#include "kad/events/KaEvent.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/events/KaListenerList.hpp"
#include "kad/events/KaListenerManager.hpp"
#include "kad/kad.h"

namespace kad {

void KaListenerManagerHost::setListenerManager(KaListenerManager* m) {
    KaListenerManager* old = listenerManager;
    listenerManager = m;
    delete old;
}

KaListenerManager* KaListenerManagerHost::checkEmptyListenerManager() {
    if (!listenerManager) listenerManager = new KaListenerManager;
    return listenerManager;
}

void KaListenerManagerHost::removeListenerManager(KaListenerManager* m) {
    if (m && m == listenerManager) setListenerManager(nullptr);
}

void KaListenerManagerHost::addListener(KaListener* l, const KaEventSource* source,
                                        const KaEventInfo* info) {
    if (!l) return;
    checkEmptyListenerManager();
    if (info) info->notifyAdd(this);
    // The descriptor's hook may have changed the host's listeners (even
    // dropped an empty manager): take the manager only after it.
    KaListenerList* list = checkEmptyListenerManager()->checkList(source, info);
    if (list->listeners.indexOf(l, 0) >= 0) return;
    // Register on both sides or on neither, so that destroying the listener
    // or the list never meets a one-sided entry.
    try {
        list->listeners.addElement(l);
    } catch (...) {
        if (list->listeners.count == 0) KaListenerList::destroy(list);
        throw;
    }
    try {
        l->addListenerContainer(list);
    } catch (...) {
        KaListenerList::removeListener(list, l);
        throw;
    }
}

void KaListenerManagerHost::removeListener(KaListener* l, const KaEventSource* source,
                                           const KaEventInfo* info) {
    if (!l || !listenerManager) return;
    if (info) info->notifyRemove(this);
    // The descriptor's hook may have changed the host's listeners.
    if (!listenerManager) return;
    if (KaListenerList* list = listenerManager->getList(source, info))
        KaListenerList::removeListener(list, l);
}

}  // namespace kad

extern "C" KAD_C_API void kadSetListenerRecursionWarning(bool on) {
    kad::setListenerRecursionWarning(on);
}
