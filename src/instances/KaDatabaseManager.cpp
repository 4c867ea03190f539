// KaDatabaseManager.cpp - registration of databases by name, with one reference per entry.
#include "kad/instances/KaDatabaseManager.hpp"

#include <memory>
#include <new>

#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaNameSpaceManager.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

KaDatabaseManager::KaDatabaseManager() : names(new (std::nothrow) KaExactNameSpaceManager(true)) {
    OutOfMemoryException::check(names == nullptr);
}

KaDatabaseManager::~KaDatabaseManager() {
    if (!names) return;
    std::unique_ptr<KaExactNameSpaceManager> table(names);
    names = nullptr;  // removeDatabase from dying databases finds no table
    // The entries are walked in the registry's own array: a destructor that
    // may run when memory is gone allocates nothing. Each entry's reference
    // keeps its node's memory until it is released here, so a database that
    // dies meanwhile (a listener destroys it) leaves a readable node.
    for (int i = 0; i < registered.count; ++i) {
        auto* n = static_cast<KaInterface*>(registered.elementData[i]);
        // The database must not call back into the package that is going away.
        if (auto* db = static_cast<KaDatabase*>(n->getObject())) db->clearApplication();
    }
    while (registered.count > 0) {
        auto* n = static_cast<KaInterface*>(registered.elementData[registered.count - 1]);
        registered.count--;  // forgotten without reallocating; the array goes below
        n->releaseExternalReference();
    }
}

KaDatabase* KaDatabaseManager::getDatabase(const char* name) {
    if (!names || !name) return nullptr;
    auto* n = static_cast<KaInterface*>(names->getNamedObject(name));
    return n ? static_cast<KaDatabase*>(n->getObject()) : nullptr;
}

Enumeration* KaDatabaseManager::getDatabases() { return names ? names->elements() : nullptr; }

void KaDatabaseManager::addDatabase(KaDatabase* db) {
    KaInterface* n = db->getInterface();
    ExternalRefHold hold(n);
    if (!names) return;
    const char* name = db->getName();
    if (!names->isAllocated(name)) {
        registered.addElement(n);
        try {
            names->allocateName(name, n);
        } catch (...) {
            registered.removeElement(n);
            throw;
        }
        n->getExternalReference();  // owned by the entry
        return;
    }
    if (names->getNamedObject(name) != n) throw new DatabaseRedefinedException(name);
}

void KaDatabaseManager::removeDatabase(KaDatabase* db) {
    const char* name = db->getName();
    if (!names || !names->isAllocated(name)) return;
    auto* n = static_cast<KaInterface*>(names->getNamedObject(name));
    if (!n || n->getObject() != db) throw new DatabaseRedefinedException(name);
    names->deallocateName(name);
    registered.removeElement(n);
    n->releaseExternalReference();
}

}  // namespace kad
