// KaDefaultsManager.hpp - user defaults that a node gives the instances created below it.
//
// A node of the instance tree may carry, for a class and one of its
// properties, a value that every new instance of that class (or of a
// subclass) placed below the node receives. The defaults of one node are
// held by a KaDefaultsManager attached to it under "KaDefaultsManagerAttachmentKey";
// the node owns it, and destroying the node destroys the manager with the
// values it stores.
//
// A new instance takes the defaults of its ancestors from the root of the
// tree down, so that the nearest ancestor wins; within one ancestor, the
// defaults of a superclass before those of its subclasses, so that the most
// specific class wins; within one class, in the order they were added. They
// are applied after the class's factory values, so a default beats the
// factory value of its property.
//
// Applying a default calls the property's setter, which may run anything:
// it may remove defaults or destroy the node that holds them; the manager
// stays usable until the application that is walking it has finished.
#pragma once

#include "kad/Export.hpp"
#include "kad/foundation/HostAllocated.hpp"

namespace kad {

class DefaultList;
class KaClass;
class KaInterface;
class KaPropInfo;
class Vector;

class KAD_API KaDefaultsManager : public HostAllocated {
public:
    /// The attachment key under which a node keeps its manager.
    static constexpr const char* kAttachmentKey = "KaDefaultsManagerAttachmentKey";

    /// An empty manager. Throws OutOfMemoryException*.
    KaDefaultsManager();
    /// Destroys every value still stored through its property's data type.
    virtual ~KaDefaultsManager();
    KaDefaultsManager(const KaDefaultsManager&) = delete;
    KaDefaultsManager& operator=(const KaDefaultsManager&) = delete;

    /// Appends a default for `prop` to the list of `cls` (no check for an
    /// existing entry: a later entry wins). The manager owns `value` once
    /// this returns; on a throw (OutOfMemoryException*) the caller keeps it.
    virtual void addDefault(KaClass* cls, KaPropInfo* prop, void* value);
    /// Removes the first entry for `prop` in the list of `cls`, destroying
    /// its value; nothing when there is none.
    virtual void removeDefault(KaClass* cls, KaPropInfo* prop);
    /// Applies the defaults of `cls`'s superclasses (root first), then those
    /// of `cls`, to `instance`. A default the property refuses is skipped;
    /// no failure escapes.
    virtual void applyDefaults(KaClass* cls, KaInterface* instance) noexcept;
    /// applyDefaults with the instance's class.
    virtual void applyDefaults(KaInterface* instance) noexcept;

    // ---- The operations on nodes -----------------------------------------------------

    /// The manager `node` carries, or null.
    static KaDefaultsManager* of(KaInterface* node);
    /// Sets a default on `node` for instances of `cls` created below it,
    /// attaching a manager first when the node has none; the manager takes
    /// `value`. Throws DefaultAccessException* when the property's Default
    /// flag is off, InvalidPropertyException* when `prop` is not a property
    /// of `cls`, the data type's refusal of the value, and
    /// InvalidHandleObjectException* for a null or destroyed node. On a throw
    /// nothing is stored and the caller keeps `value`.
    static void setDefault(KaInterface* node, KaClass* cls, KaPropInfo* prop, void* value);
    /// Removes the first default for `prop` and `cls` from `node`. Throws
    /// DefaultAccessException* when the property's Default flag is off.
    static void removeDefault(KaInterface* node, KaClass* cls, KaPropInfo* prop);
    /// Applies to `instance` the defaults of its ancestors, from the root
    /// down to its parent. Never throws; costs one test while no node in
    /// the process carries defaults.
    static void applyAncestorDefaults(KaInterface* instance) noexcept;
    /// Destroys the manager a node that is being destroyed owned (null is
    /// ignored). One that is being applied goes when that application ends.
    static void discard(KaDefaultsManager* manager) noexcept;
    /// Whether any manager exists in the process: while none does, nodes
    /// need not look for one.
    static bool anyExist() noexcept { return sLiveManagers != 0; }

private:
    DefaultList* listOf(KaClass* cls) const;
    void pin() noexcept { ++pins_; }
    void unpin() noexcept;

    Vector* lists_;          // owned DefaultList*, one per class, in the order they were made
    int pins_ = 0;           // applications walking this manager now
    bool orphaned_ = false;  // its node has gone; deleted when the last pin goes

    static int sLiveManagers;  // managers alive in the process
};

}  // namespace kad
