// NodeUpcalls.hpp - the calls nodes and events make into the layers above them.
//
// Nodes point at classes, property descriptors and databases, which are built
// on top of nodes. Every call a node, a listener delivery or an event makes
// into those layers goes through this one table, so that the dependency is
// visible in one place. Each layer fills its entries when it is loaded; a
// null entry answers as if the layer had nothing to say (no superclass, no
// package, no class property, no fixed events, the null client). Tests may
// install entries of their own and must restore the table afterwards.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KaClass;
class KaDatabase;
class KaDatabaseClient;
class KaEventInfo;
class KaEvent;
class KaEventSource;
class KaInterface;
class KaPropInfo;

struct KAD_API NodeUpcalls {
    // Classes.
    /// Adds `delta` to the instance count of `cls` and of each of its superclasses.
    void (*countInstance)(KaClass* cls, int delta) = nullptr;
    /// The default database of the package of `cls`, or null.
    KaDatabase* (*defaultDatabase)(KaClass* cls) = nullptr;
    /// The class's property node for `name` (unique prefixes, ambiguity error,
    /// inexact-name warning unless `noWarning`), or null.
    KaInterface* (*findClassProperty)(KaClass* cls, const char* name, bool noWarning) = nullptr;
    /// The class's hook run when one of its nodes leaves a link ring.
    void (*unlinkInstance)(KaClass* cls, KaInterface* node) = nullptr;
    /// Delivers `event` to the listeners of `cls`, with the class as source.
    void (*notifyClassListeners)(KaClass* cls, KaDatabaseClient* client, const KaEventInfo* info,
                                 KaEvent* event) = nullptr;
    /// Whether `client` may destroy `node` (true when missing).
    bool (*isOkToDestroy)(KaClass* cls, KaDatabaseClient* client, KaInterface* node) = nullptr;
    /// Sends the class's instance-destruction event.
    void (*notifyInstanceBeingDestroyed)(KaClass* cls, KaDatabaseClient* client,
                                         KaInterface* node) = nullptr;
    /// Destroys the native object of `node`.
    void (*destroyObject)(KaClass* cls, KaInterface* node) = nullptr;
    /// Whether `cls` is read-only.
    bool (*isReadOnlyClass)(KaClass* cls) = nullptr;
    /// The class a class node describes when the node is an instance of the
    /// class meta-class (or a subclass of it), else null.
    KaClass* (*classOfClassNode)(KaInterface* node) = nullptr;
    /// The meta-class of event descriptors' nodes.
    KaClass* (*eventMetaClass)() = nullptr;
    /// The fixed event `name` of a class source / property-descriptor source.
    KaEventInfo* (*classInternalEvent)(const KaEventSource* cls, const char* name) = nullptr;
    KaEventInfo* (*propertyInternalEvent)(const KaEventSource* prop, const char* name) = nullptr;

    // Property descriptors.
    const char* (*propertyName)(KaPropInfo* prop) = nullptr;
    /// The descriptor's node (its getInterface()).
    KaInterface* (*propertyNode)(KaPropInfo* prop) = nullptr;
    /// True for an instance property whose name is compared case-sensitively.
    bool (*isCaseSensitiveInstanceProperty)(KaPropInfo* prop) = nullptr;

    // Operations.
    /// Whether a delete operation asked to keep `node` when its destruction
    /// begins (it captured the node before); answering true consumes the request.
    bool (*retainOnDestruction)(KaInterface* node) = nullptr;

    // Databases.
    /// The internal client, which the library's own accesses and events use.
    KaDatabaseClient* (*internalClient)() = nullptr;

    // Event-data classes of the handle package.
    enum EventDataKind : int { kEventData = 0, kChildEventData = 1, kParentEventData = 2 };
    KaClass* (*eventDataClass)(int kind) = nullptr;
};

/// The process-wide table.
KAD_API NodeUpcalls& nodeUpcalls();

/// The class that declares the event or method whose node is `descriptorNode`:
/// descriptor node, container, class node, accepted when that node is an
/// instance of the class meta-class. Null for descriptors in no class.
KAD_API KaClass* declaringClassOf(KaInterface* descriptorNode);

/// The internal client, or null while databases provide none.
inline KaDatabaseClient* internalClient() {
    NodeUpcalls& u = nodeUpcalls();
    return u.internalClient ? u.internalClient() : nullptr;
}

}  // namespace kad
