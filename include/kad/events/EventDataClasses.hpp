// EventDataClasses.hpp - the classes of the nodes through which the host sees event objects.
//
// Six classes, each made on first use and never destroyed: "EventData" and
// its subclasses "ChildEventData", "ParentEventData", "PropertyEventData"
// (with its subclass "PropertySetEventData") and "ClassEventData". Their
// properties are read-only views of the event object that is the object of
// the node. Only "EventData" can be constructed by the host, from a source
// handle and an event name; such an event belongs to its node.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KaClass;

enum class EventDataKind : int {
    kEventData = 0,
    kChildEventData = 1,
    kParentEventData = 2,
    kPropertyEventData = 3,
    kPropertySetEventData = 4,
    kClassEventData = 5,
};

/// The class of `kind`, created with its superclasses on the first call.
/// Throws OutOfMemoryException* when it cannot be made.
KAD_API KaClass* getEventDataClass(EventDataKind kind);

}  // namespace kad
