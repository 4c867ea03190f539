// EventInfoKaClass.hpp - "schema.event", the meta-class of event descriptor nodes.
//
// Every event descriptor's node has the class "event", which reads the
// event's name and data description. Constructing it with a class handle
// and a name adds a run-time event to a class defined at run time.
#pragma once

#include "kad/classmodel/KaClass.hpp"

namespace kad {

class KAD_API EventInfoKaClass final : public KaClass {
public:
    static EventInfoKaClass* getInstance();

    /// As the argument form without arguments.
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    /// (class node, name): a new run-time event of the class; a new reference
    /// to its node. Throws ErrorIdException* "TARSEL:class:EventNeedsName"
    /// or "TARSEL:class:InvalidEventParent" (no class node),
    /// ReadOnlyClassException* for a read-only class, and what adding the
    /// event throws, in which case the event is gone again.
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }
    bool isOkToDestroy(KaDatabaseClient* client, KaInterface* node) override;
    /// Deletes the event behind the node.
    void destroyObject(KaInterface* node) override;

private:
    EventInfoKaClass();
};

}  // namespace kad
