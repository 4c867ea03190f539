// KaEvent.hpp - what a listener receives: the source node and the event type.
//
// Events sent by the library are built on the stack of the sending operation.
// An event keeps its source alive with an internal reference for its whole
// life; a borrowing event, built by a sender that holds its nodes for the
// whole send, takes its references only when it is asked for its node, the
// one way it can be reached after the send. On request it makes itself a
// node (its event-data object), which is destroyed together with the event
// unless the event belongs to that node.
#pragma once

#include "kad/Export.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/NodeRef.hpp"

namespace kad {

class KaClass;
class KaDatabaseClient;
class KaEventInfo;
class KaInterface;

class KAD_API KaEvent {
public:
    /// Selects the constructors of borrowing events.
    struct Borrowing {};

    /// `source` may be null; the type is the descriptor's name, borrowed.
    KaEvent(KaInterface* source, KaEventInfo* info, bool ownedByNode = false);
    /// Destroys the event node unless the event belongs to it, then releases
    /// the source. Releasing may destroy nodes; whatever their listeners
    /// throw is dropped here with a warning. Inline for the borrowing event
    /// of a set, which has nothing to give back.
    virtual ~KaEvent() {
        if (borrowing_) {
            // Never asked for its node: nothing taken, nothing to give back.
            (void)source.release();
            return;
        }
        releaseAll();
    }
    KaEvent(const KaEvent&) = delete;
    KaEvent& operator=(const KaEvent&) = delete;

    /// The event-data class of this kind of event ("EventData").
    virtual KaClass* getEventDataClass();

    KaInterface* getSourceInterface() const { return source.get(); }
    const char* getType() const { return type; }
    KaDatabaseClient* getClient() const { return client; }
    /// Set by listener delivery to the delivering client.
    void setClient(KaDatabaseClient* c) { client = c; }
    bool isOwnedByNode() const { return ownedByNode; }
    /// Whether getEventInterface() has made the event's node.
    bool hasEventInterface() const { return eventNode != nullptr; }
    /// Whether the event still borrows its nodes from the sender: it has
    /// taken no references of its own.
    bool isBorrowing() const { return borrowing_; }

    /// The event's node, created on the first call with the event as object
    /// and getEventDataClass() as class. Throws OutOfMemoryException*.
    KaInterface* getEventInterface();

protected:
    /// A borrowing event: the sender holds `source` until the event is gone.
    KaEvent(Borrowing, KaInterface* src, KaEventInfo* info)
        : source(NodeRef::adopt(src)),
          type(info ? info->getDisplayName() : nullptr),
          client(nullptr),
          eventNode(nullptr),
          ownedByNode(false),
          borrowing_(true) {}
    /// Called once when a borrowing event is about to make its node: a
    /// subclass takes the references of what it points at.
    virtual void takeReferences() noexcept {}

    NodeRef source;            // may be null
    const char* type;          // the descriptor's name, borrowed
    KaDatabaseClient* client;  // null until delivered
    KaInterface* eventNode;    // null until getEventInterface()
    bool ownedByNode;          // created from the host: the node owns the event

private:
    /// The destructor's work for an event that holds its references.
    void releaseAll() noexcept;

    // The event node of an event the node does not own: its creation
    // reference, and an external reference that keeps it through its
    // destruction with the event.
    NodeRef eventNodeRef_;
    ExternalRefHold eventNodeHold_;
    bool borrowing_ = false;  // `source` is the sender's, not referenced by the event
};

}  // namespace kad
