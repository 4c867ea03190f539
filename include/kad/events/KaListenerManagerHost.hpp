// KaListenerManagerHost.hpp - the base of nodes, classes and databases that hold listeners.
//
// The host owns its listener manager, which exists only once a listener has
// been added; a host without listeners costs one null pointer and one null
// test per event.
#pragma once

#include "kad/Export.hpp"
#include "kad/events/KaListenerManager.hpp"

namespace kad {

class KaDatabaseClient;
class KaEvent;
class KaEventInfo;
class KaEventSource;
class KaListener;
class KaListenerManager;

class KAD_API KaListenerManagerHost {
public:
    KaListenerManagerHost() = default;
    /// Destroys the manager and with it every list.
    ~KaListenerManagerHost() {
        if (listenerManager) setListenerManager(nullptr);
    }
    KaListenerManagerHost(const KaListenerManagerHost&) = delete;
    KaListenerManagerHost& operator=(const KaListenerManagerHost&) = delete;

    KaListenerManager* getListenerManager() const { return listenerManager; }
    /// Destroys the current manager, then stores `m` (owned).
    void setListenerManager(KaListenerManager* m);
    /// The manager, created empty when missing. Throws OutOfMemoryException*.
    KaListenerManager* checkEmptyListenerManager();
    /// `setListenerManager(nullptr)` when `m` is the current manager.
    void removeListenerManager(KaListenerManager* m);

    /// Registers `l` for (source, info) after telling the descriptor; a
    /// listener already in that list is not added again. Null `l` is ignored.
    void addListener(KaListener* l, const KaEventSource* source, const KaEventInfo* info);
    /// Unregisters `l` after telling the descriptor; nothing happens when it
    /// is not registered. Null `l` is ignored.
    void removeListener(KaListener* l, const KaEventSource* source, const KaEventInfo* info);

    /// Delivers `event` (which may be null) to the listeners of (source,
    /// info), recording `client` in the event first. True when nobody
    /// listens; otherwise the result of the last listener called. Listeners
    /// may destroy this host: callers hold what they use afterwards.
    bool notifyEvent(KaDatabaseClient* client, const KaEventSource* source, const KaEventInfo* info,
                     KaEvent* event) {
        if (!listenerManager) return true;  // nothing registered: the common case
        KaListenerList* list = listenerManager->getList(source, info);
        return list ? list->deliverFrom(client, event) : true;
    }

private:
    KaListenerManager* listenerManager = nullptr;  // owned; null until a listener is added
};

}  // namespace kad
