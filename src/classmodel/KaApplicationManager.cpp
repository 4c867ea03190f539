// KaApplicationManager.cpp - the registry of packages by name.
#include "kad/classmodel/KaApplicationManager.hpp"

#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaNameSpaceManager.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

KaExactNameSpaceManager* KaApplicationManager::sNames = nullptr;
KaInterface* KaApplicationManager::sRoot = nullptr;

void KaApplicationManager::init() {
    if (sNames) return;
    auto* names = new KaExactNameSpaceManager(true);
    try {
        sRoot = new KaInterface(nullptr, nullptr, nullptr, kSubTypeLibrary);
    } catch (...) {
        delete names;
        throw;
    }
    sRoot->internalToExternal();  // held for the life of the process
    sNames = names;
}

KaInterface* KaApplicationManager::getApplication(const char* name) {
    init();
    return name ? static_cast<KaInterface*>(sNames->getNamedObject(name)) : nullptr;
}

KaInterface* KaApplicationManager::getApplications() {
    init();
    return sRoot->getFirstDown();
}

void KaApplicationManager::addApplication(KaApplication* app) {
    if (!app) return;
    init();
    const char* name = app->getName();
    KaInterface* node = app->getInterface();
    if (!sNames->isAllocated(name)) {
        sNames->allocateName(name, node);
        try {
            node->addBelow(sRoot);
        } catch (...) {
            sNames->deallocateName(name);
            throw;
        }
        app->ownNode.reset();  // the registry's tree keeps the node now
        return;
    }
    if (sNames->getNamedObject(name) != node) throw new ApplicationRedefinedException(name);
}

void KaApplicationManager::withdrawApplication(KaApplication* app) {
    if (!app || !sNames) return;
    const char* name = app->getName();
    KaInterface* node = app->getInterface();
    if (!name || !sNames->isAllocated(name) || sNames->getNamedObject(name) != node) return;
    sNames->deallocateName(name);
    // The package keeps its node once the registry's tree lets it go.
    if (!app->ownNode) app->ownNode = NodeRef::share(node);
    node->disconnect();
}

void KaApplicationManager::removeApplication(KaApplication* app) {
    if (!app) return;
    init();
    const char* name = app->getName();
    if (!name || !sNames->isAllocated(name)) return;
    auto* node = static_cast<KaInterface*>(sNames->getNamedObject(name));
    ExternalRefHold hold(node);
    app->destroyClasses(nullptr);
    if (!node) return;
    // A package that is being deleted leaves the registry even when its node
    // would refuse: a registration must not outlive its package.
    KaClass* cls = node->getDatabaseClass();
    if (!app->tearingDown && cls && !cls->isOkToDestroy(internalClient(), node)) return;
    if (node->getObject() != app) throw new ApplicationRedefinedException(name);
    sNames->deallocateName(name);
    // A package deleted directly must not be deleted again by its node's class.
    if (app->tearingDown) node->setObject(nullptr);
    node->destroy(internalClient());
    node->disconnect();
}

}  // namespace kad
