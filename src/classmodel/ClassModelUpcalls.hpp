// ClassModelUpcalls.hpp - the calls the class model makes into the layers above it.
//
// Classes and descriptors create instances, give their nodes meta-classes,
// notify databases and belong to packages, all of which are built on top of
// the class model. Every such call goes through this one table, so that the
// dependency is visible in one place. Each layer fills its entries when it
// is loaded; a null entry answers as if the layer were not there (nodes keep
// no meta-class, no package name, no factory values applied, no database
// listeners). Tests may install entries of their own and must restore the
// table afterwards.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KaApplication;
class KaClass;
class KaDatabase;
class KaDatabaseClient;
class KaEvent;
class KaEventInfo;
class KaInterface;
class KaPropInfo;
class SubPropertyType;

/// The kinds of descriptor nodes that take a meta-class on their first getInterface().
enum class MetaClassKind : int {
    kClass = 0,     // "schema.class"
    kProperty = 1,  // "schema.prop"
    kEvent = 2,     // "schema.event"
    kMethod = 3,    // "schema.method"
    kPackage = 4,   // "schema.package"
};

struct KAD_API ClassModelUpcalls {
    // Property access.
    /// Applies the factory values to a new instance.
    void (*initValues)(KaInterface* instance, bool reset, bool copying) = nullptr;

    // Databases and class events.
    /// Delivers `event` to the listeners of `db`, with no source.
    void (*notifyDatabase)(KaDatabase* db, KaDatabaseClient* client, const KaEventInfo* info,
                           KaEvent* event) = nullptr;
    /// A new class event about `instance` (the caller deletes it). Missing: a
    /// plain event whose source is the class's node.
    KaEvent* (*newClassEvent)(KaClass* cls, KaInterface* instance, KaEventInfo* info) = nullptr;

    // Packages.
    /// The package's name, or null.
    const char* (*packageName)(KaApplication* package) = nullptr;
    /// The package's default database, or null.
    KaDatabase* (*packageDefaultDatabase)(KaApplication* package) = nullptr;
    /// Forgets a class that is being destroyed.
    void (*removeLocalClass)(KaApplication* package, KaClass* cls) = nullptr;
    /// Adds to / removes from the global class list.
    void (*addGlobalClass)(KaClass* cls) = nullptr;
    void (*removeGlobalClass)(KaClass* cls) = nullptr;

    // Meta layer.
    /// The class node of a new access-flags class owned by `owner`, with a
    /// reference that `owner` keeps.
    KaInterface* (*createAccessFlagsClass)(KaClass* owner) = nullptr;

    // Sub-properties.
    /// A new sub-property class for `prop`, whose data type has `type`.
    KaClass* (*createSubPropertyClass)(SubPropertyType* type, KaPropInfo* prop) = nullptr;
};

/// The process-wide table.
KAD_API ClassModelUpcalls& classModelUpcalls();

/// Finds the meta-class of a kind of descriptor node; installed by the meta layer.
using MetaClassLookup = KaClass* (*)(MetaClassKind kind);
/// Installs the lookup (null: none). Kept apart from the table because event
/// descriptors, which live below the class model, ask for their meta-class too.
KAD_API void setMetaClassLookup(MetaClassLookup lookup);
/// The installed lookup, or null.
KAD_API MetaClassLookup metaClassLookup();
/// The meta-class of descriptor nodes of `kind`, or null while the meta layer provides none.
KAD_API KaClass* metaClassOf(MetaClassKind kind);
/// Gives `node` the meta-class of `kind` unless it has a class already, is
/// destroyed, or no meta-class is available. The one place where nodes of
/// classes and descriptors get their class.
KAD_API void adoptMetaClass(KaInterface* node, MetaClassKind kind);

}  // namespace kad
