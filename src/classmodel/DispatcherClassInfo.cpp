// DispatcherClassInfo.cpp - registering classes with the host object systems.
#include "kad/classmodel/DispatcherClassInfo.hpp"

#include <cstdio>
#include <cstring>
#include <new>

#include "classmodel/ClassModelUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/host/Allocator.hpp"

namespace kad {

namespace {

/// "package.class", or the class name alone when the class has no named package.
char* registeredNameOf(KaClass* cls) {
    auto packageNameOf = classModelUpcalls().packageName;
    const char* packageName =
        cls->getPackage() && packageNameOf ? packageNameOf(cls->getPackage()) : nullptr;
    const char* className = cls->getName() ? cls->getName() : "";
    std::size_t length = std::strlen(className) + 1;
    // Room for the package name and the dot: package "kad" and class "Foo" need 3 + 1 for the
    // class and terminator plus 3 + 1 here, so 8 bytes for "kad.Foo".
    if (packageName) length += std::strlen(packageName) + 1;
    auto* name = static_cast<char*>(hostAllocate(length));
    OutOfMemoryException::check(name == nullptr);
    if (packageName)
        std::snprintf(name, length, "%s.%s", packageName, className);
    else
        std::memcpy(name, className, length);
    return name;
}

}  // namespace

// The name is built once, so registering, flag changes and unregistering all use the same string.
// The destructor frees it.
DispatcherClassInfo::DispatcherClassInfo(KaClass* c)
    : registeredName(registeredNameOf(c)),
      cls(c) {}

DispatcherClassInfo::~DispatcherClassInfo() {
    // Every system is told, whatever one of them throws.
    FirstFailure failure;
    for (vesh::ObjectSystem* system : systems) {
        failure.run([&] { system->unregisterClass(registeredName); });
        // A separate run, so that a throw while unregistering does not skip this step; a listener
        // left behind would point at a destroyed object.
        failure.run([&] { system->removeDeletionListener(this); });
    }
    // Freed last, because the loop above still passes the name to each system.
    hostRelease(registeredName);
}

// Forgets a system that is going away, so that neither the destructor nor hostGlobalChanged()
// calls into it later.
void DispatcherClassInfo::objectSystemDeleted(vesh::ObjectSystem* system) { systems.erase(system); }

void DispatcherClassInfo::registerIn(vesh::ObjectSystem* system) {
    // The insertion comes first: if memory runs out, the system has not yet been told of the class
    // or the listener.
    try {
        systems.insert(system);
    } catch (const std::bad_alloc&) {
        throw new OutOfMemoryException;
    }
    system->registerClass(registeredName, cls->isHostGlobal());
    system->addDeletionListener(this);
}

void DispatcherClassInfo::hostGlobalChanged() {
    for (vesh::ObjectSystem* system : systems)
        system->setHostGlobalFlag(registeredName, cls->isHostGlobal());
}

// ---- The class's side ----------------------------------------------------------------------

void KaClass::installDispatcherNotification() {
    vesh::ObjectSystem* system = vesh::getObjectSystem();
    // Ends repeated calls and the climb through superclasses early. Superior and inferior classes
    // are therefore declared once per system, at the first registration.
    if (dispatcherInfo && dispatcherInfo->isRegisteredIn(system)) return;
    // The dispatcher only knows classes it can reach by name alone.
    if (!package && !global) setGlobal(true, true);
    if (!dispatcherInfo) {
        dispatcherInfo = new (std::nothrow) DispatcherClassInfo(this);
        OutOfMemoryException::check(dispatcherInfo == nullptr);
    }
    dispatcherInfo->registerIn(system);
    if (superClass) {
        // The superclass must be registered first: this call creates the dispatcherInfo whose name
        // is read below. It recurses up to the root or to a class this system already has.
        superClass->installDispatcherNotification();
        system->declareSuperclass(dispatcherInfo->getRegisteredName(),
                                  superClass->dispatcherInfo->getRegisteredName());
    }
    const int id = system->registeredClassId(dispatcherInfo->getRegisteredName());
    for (int i = 0; i < superiorClasses.count; ++i)
        system->declareSuperior(id, system->classId(superiorClasses.elementAt(i)));
    for (int i = 0; i < inferiorClasses.count; ++i)
        system->declareInferior(id, system->classId(inferiorClasses.elementAt(i)));
}

int KaClass::getDispatcherClassID() {
    // Registers on demand, so asking for an id can make a class without a package global.
    // Afterwards dispatcherInfo is set.
    installDispatcherNotification();
    return vesh::getObjectSystem()->registeredClassId(dispatcherInfo->getRegisteredName());
}

}  // namespace kad
