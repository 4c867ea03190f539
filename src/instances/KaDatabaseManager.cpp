// KaDatabaseManager.cpp - registration of databases by name, with one reference per entry.
#include "kad/instances/KaDatabaseManager.hpp"

#include <memory>
#include <new>

#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaNameSpaceManager.hpp"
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
    std::unique_ptr<Enumeration> entries(table->elements());
    while (entries->hasMoreElements()) {
        auto* n = static_cast<KaInterface*>(entries->nextElement());
        if (!n) continue;
        // The database must not call back into the package that is going away.
        if (auto* db = static_cast<KaDatabase*>(n->getObject())) db->clearApplication();
        n->releaseExternalReference();
    }
}

KaDatabase* KaDatabaseManager::getDatabase(const char* name) {
    if (!names || !name) return nullptr;
    auto* n = static_cast<KaInterface*>(names->getNamedObject(name));
    return n ? static_cast<KaDatabase*>(n->getObject()) : nullptr;
}

Enumeration* KaDatabaseManager::getDatabases() {
    return names ? names->elements() : nullptr;
}

void KaDatabaseManager::addDatabase(KaDatabase* db) {
    KaInterface* n = db->getInterface();
    ExternalRefHold hold(n);
    if (!names) return;
    const char* name = db->getName();
    if (!names->isAllocated(name)) {
        names->allocateName(name, n);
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
    n->releaseExternalReference();
}

}  // namespace kad
