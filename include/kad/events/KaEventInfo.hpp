// KaEventInfo.hpp - the descriptor that names a kind of event.
//
// A descriptor is the key under which listeners register and the thing an
// event object points at. Each descriptor has a node whose object it is; the
// node owns the descriptor, so destroying the node destroys it.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KaClass;
class KaDatabaseClient;
class KaEvent;
class KaInterface;
class KaListenerManagerHost;

class KAD_API KaEventInfo {
public:
    /// Creates the descriptor's node (this descriptor as object, no class, no
    /// database). Throws OutOfMemoryException* when the node cannot be made.
    KaEventInfo();
    /// Frees the name when it is owned.
    virtual ~KaEventInfo();
    KaEventInfo(const KaEventInfo&) = delete;
    KaEventInfo& operator=(const KaEventInfo&) = delete;

    virtual const char* getDisplayName() { return name; }
    /// A text describing the data of the event.
    virtual const char* getEventDataDescription() = 0;
    /// The class that declares the event, or null (fixed events have none).
    virtual KaClass* getClass();
    /// Delivers `event` to the listeners of the instance's class, then to the
    /// instance's own. Listeners may destroy anything, the instance included.
    virtual void send(KaDatabaseClient* client, KaInterface* instance, KaEvent* event);
    virtual bool isReadOnly();
    /// The node; its class becomes the event meta-class on the first call.
    virtual KaInterface* getInterface();
    /// Called just before a listener for this event is added to / removed
    /// from `host`. Does nothing here.
    virtual void notifyAdd(KaListenerManagerHost* host) const;
    virtual void notifyRemove(KaListenerManagerHost* host) const;

    /// Frees the old name when owned; stores a copy (owned) when `copy` is
    /// true, otherwise the pointer itself. Throws OutOfMemoryException* when
    /// the copy cannot be made, leaving the old name in place.
    void setName(const char* newName, bool copy);
    const char* getName() const { return name; }

protected:
    KaInterface* node;          // owns this descriptor
    const char* name;           // null until set
    bool nameOwned;             // name is a copy this descriptor frees
    bool metaClassSet = false;  // the node has been given its meta-class
};

}  // namespace kad
