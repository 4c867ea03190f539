// KaEvent.hpp - what a listener receives: the source node and the event type.
//
// Events sent by the library are built on the stack of the sending operation.
// An event keeps its source alive with an internal reference for its whole
// life. On request it makes itself a node (its event-data object), which is
// destroyed together with the event unless the event belongs to that node.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KaClass;
class KaDatabaseClient;
class KaEventInfo;
class KaInterface;

class KAD_API KaEvent {
public:
    /// `source` may be null; the type is the descriptor's name, borrowed.
    KaEvent(KaInterface* source, KaEventInfo* info, bool ownedByNode = false);
    /// Destroys the event node unless the event belongs to it, then releases
    /// the source. Releasing may destroy nodes; exceptions raised by their
    /// listeners are dropped here.
    virtual ~KaEvent();
    KaEvent(const KaEvent&) = delete;
    KaEvent& operator=(const KaEvent&) = delete;

    /// The event-data class of this kind of event ("EventData").
    virtual KaClass* getEventDataClass();

    KaInterface* getSourceInterface() const { return source; }
    const char* getType() const { return type; }
    KaDatabaseClient* getClient() const { return client; }
    /// Set by listener delivery to the delivering client.
    void setClient(KaDatabaseClient* c) { client = c; }
    bool isOwnedByNode() const { return ownedByNode; }

    /// The event's node, created on the first call with the event as object
    /// and getEventDataClass() as class. Throws OutOfMemoryException*.
    KaInterface* getEventInterface();

protected:
    KaInterface* source;       // held with an internal reference; may be null
    const char* type;          // the descriptor's name, borrowed
    KaDatabaseClient* client;  // null until delivered
    KaInterface* eventNode;    // null until getEventInterface()
    bool ownedByNode;          // created from the host: the node owns the event
};

}  // namespace kad
