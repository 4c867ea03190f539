// DispatcherClassInfo.hpp - a class's registration with the host object systems.
//
// The host dispatcher knows classes by name and by the id its object system
// hands out. A class registers on demand (KaClass::installDispatcherNotification)
// and keeps one DispatcherClassInfo: the name it is registered under and the
// object systems that know it. Destroying the registration unregisters the
// class from each of them; an object system that goes away first reports it
// and is never called again.
#pragma once

#include <set>

#include "kad/Export.hpp"
#include "kad/host/ClassObjectSystem.hpp"

namespace kad {

class KaClass;

class KAD_API DispatcherClassInfo final : public vesh::DeletionListener {
public:
    /// The registration of `cls`, registered nowhere yet. The name is
    /// "package.class" for a class in a named package, else the class name,
    /// whether the class is global or not. Throws OutOfMemoryException*.
    explicit DispatcherClassInfo(KaClass* cls);
    /// Unregisters the name from every object system that still knows it.
    ~DispatcherClassInfo() override;
    DispatcherClassInfo(const DispatcherClassInfo&) = delete;
    DispatcherClassInfo& operator=(const DispatcherClassInfo&) = delete;

    /// Forgets `system`, which is going away.
    void objectSystemDeleted(vesh::ObjectSystem* system) override;

    const char* getRegisteredName() const { return registeredName; }
    bool isRegisteredIn(vesh::ObjectSystem* system) const { return systems.count(system) != 0; }
    /// Registers the name in `system` with the class's host global flag and
    /// listens for the system's deletion.
    void registerIn(vesh::ObjectSystem* system);
    /// Passes the class's host global flag on to every system that knows it.
    void hostGlobalChanged();

private:
    char* registeredName;                   // owned, from the host allocator
    KaClass* cls;                           // the registered class
    std::set<vesh::ObjectSystem*> systems;  // where the name is registered
};

}  // namespace kad
