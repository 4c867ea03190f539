// KaClassManager.cpp - class lists by exact name.
#include "kad/classmodel/KaClassManager.hpp"

#include <memory>

#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/KaNameSpaceManager.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

KaClassManager::KaClassManager() : names(new KaExactNameSpaceManager(true)), root(nullptr) {
    try {
        root = new KaInterface(nullptr, nullptr, nullptr, kSubTypeLibrary);
    } catch (...) {
        delete names;
        throw;
    }
    root->internalToExternal();  // the creation reference becomes the manager's hold
}

KaClassManager::~KaClassManager() {
    // Classes deleted from here call back to remove themselves: they find no table.
    KaExactNameSpaceManager* table = names;
    names = nullptr;
    delete table;
    FirstFailure failure;  // a destructor cannot pass it on; the classes are gone all the same
    // Every listed class is given up here rather than through its node,
    // which refuses destruction while the class is read-only (as compiled
    // classes are). Classes that instances or subclasses still use outlive
    // the list: they leave it first and go with their last user; the others
    // are deleted now.
    ExternalRefHold next(root->getFirstDown());
    while (KaInterface* classNode = next.get()) {
        ExternalRefHold current(classNode);
        next.reset(classNode->getRight());
        auto* cls = static_cast<KaClass*>(classNode->getObject());
        if (!cls) continue;
        if (cls->isInUse()) failure.run([&] { classNode->disconnect(); });
        KaClass::dispose(cls);
    }
    failure.run([&] { root->destroyUnconditional(internalClient()); });
    root->releaseExternalReference();
    failure.drop();
}

KaInterface* KaClassManager::getClass(const char* name) {
    return names && name ? static_cast<KaInterface*>(names->getNamedObject(name)) : nullptr;
}

void KaClassManager::addClass(KaClass* cls) {
    const char* name = cls->getName();
    if (!names || !name) return;
    if (names->isAllocated(name)) throw new ClassRedefinedException(name);
    KaInterface* node = cls->getInterface();
    names->allocateName(name, node);
    if (!node->getUp()) {
        try {
            node->addBelow(root);
        } catch (...) {
            names->deallocateName(name);
            throw;
        }
    }
}

void KaClassManager::removeClass(KaClass* cls) {
    const char* name = cls->getName();
    KaInterface* node = getClass(name);
    if (!node || node->getObject() != cls) return;
    // A global class that is also local keeps its node in its package's
    // list; the global list still forgets its name, or the name would
    // outlive the class.
    names->deallocateName(name);
    if (node->getUp() == root) node->disconnect();
}

KaInterface* KaClassManager::getClasses() const { return root->getFirstDown(); }

KaClass* KaClassManager::findDetachedClass(const KaApplication* package) const {
    if (!names) return nullptr;
    std::unique_ptr<Enumeration> all(names->elements());
    while (all && all->hasMoreElements()) {
        auto* node = static_cast<KaInterface*>(all->nextElement());
        auto* cls = node ? static_cast<KaClass*>(node->getObject()) : nullptr;
        if (cls && node->getUp() != root && cls->getPackage() == package) return cls;
    }
    return nullptr;
}

}  // namespace kad
