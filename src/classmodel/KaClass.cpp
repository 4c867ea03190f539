// KaClass.cpp - classes: construction, lifetime, naming and descriptive data.
//
// The name tables and containers are in KaClassTables.cpp, instance creation
// and the class-instance events in KaClassInstances.cpp.
#include "kad/classmodel/KaClass.hpp"

#include <cstdio>
#include <cstring>
#include <memory>

#include "classmodel/ClassModelUpcalls.hpp"
#include "classmodel/TableRemovedListener.hpp"
#include "foundation/OwnedName.hpp"
#include "foundation/Precondition.hpp"
#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/DispatcherClassInfo.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/KaNameSpaceManager.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"

namespace kad {

namespace {

KaClass::CreateJavaInterfaceFcn gCreateJavaInterface = nullptr;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- Construction and destruction -----------------------------------------------------

KaClass::KaClass() : KaEventSource(kClassSource) {
    std::unique_ptr<KaPartialMatchNameSpaceManager> properties(new KaPartialMatchNameSpaceManager);
    std::unique_ptr<KaPartialMatchNameSpaceManager> events(new KaPartialMatchNameSpaceManager);
    std::unique_ptr<KaExactNameSpaceManager> methods(new KaExactNameSpaceManager(true));
    std::unique_ptr<KaExactNameSpaceManager> reserved(new KaExactNameSpaceManager(false));
    std::unique_ptr<StringVector> flags(new StringVector);
    std::unique_ptr<Vector> signatures(new Vector);
    classNode = NodeRef::adopt(new KaInterface(this, nullptr, nullptr, kSubTypeLibrary));
    classNode->setNoCycleDetectionFlag(true);
    propertyTable = properties.release();
    eventTable = events.release();
    methodTable = methods.release();
    reservedNames = reserved.release();
    accessFlags = flags.release();
    constructorSignatures = signatures.release();
}

KaClass::~KaClass() {
    // Subclasses share this class's descriptors through link nodes; dispose()
    // keeps a class with subclasses alive, only a direct delete gets here.
    kadCheck(subclassCount == 0, "~KaClass", "subclassCount == 0");
    kadCheck(instanceCount == 0, "~KaClass", "instanceCount == 0");
    // Without the listeners the containers go without updating the tables,
    // which are deleted next anyway.
    delete propRemovedListener;
    delete eventRemovedListener;
    delete methodRemovedListener;
    // The class lists forget the class while its node still exists.
    FirstFailure failure;
    {
        ClassModelUpcalls& lists = classModelUpcalls();
        if (package && lists.removeLocalClass)
            failure.run([&] { lists.removeLocalClass(package, this); });
        if (global && lists.removeGlobalClass) failure.run([&] { lists.removeGlobalClass(this); });
    }
    disposeClassNode();
    // Containers kept from a node destroyed while the class was in use go now,
    // with the descriptors in them.
    for (NodeRef& kept : keptContainers) {
        if (!kept) continue;
        KaInterface* container = kept.get();
        failure.run([&] { container->destroyUnconditional(internalClient()); });
        kept.reset();
    }

    delete propertyTable;
    delete eventTable;
    delete methodTable;
    delete reservedNames;
    delete accessFlags;
    for (int i = 0; i < constructorSignatures->count; ++i)
        delete static_cast<KaMethodSignature*>(constructorSignatures->elementData[i]);
    delete constructorSignatures;
    delete javaInterfaces;
    releaseName(name, nameOwned);
    hostRelease(fullName);
    if (accessFlagsClassNode) {
        failure.run([&] { accessFlagsClassNode->destroy(internalClient()); });
        accessFlagsClassNode.reset();
    }
    setListenerManager(nullptr);
    for (KaClass* c = superClass; c; c = c->superClass) --c->subclassCount;
    delete dispatcherInfo;  // the host object systems forget the class
    failure.drop();         // a destructor cannot pass it on
    // An orphaned superclass kept alive for this subclass can go now.
    if (superClass) superClass->deleteIfAbandoned();
}

void KaClass::dispose(KaClass* cls) noexcept {
    if (!cls) return;
    if (!cls->isInUse()) {
        delete cls;
        return;
    }
    // Instances and subclasses still point at the class: it lives on without
    // a package until they are gone (countInstance and ~KaClass tell it).
    FirstFailure failure;
    ClassModelUpcalls& lists = classModelUpcalls();
    if (cls->package && lists.removeLocalClass)
        failure.run([&] { lists.removeLocalClass(cls->package, cls); });
    cls->package = nullptr;
    cls->orphaned = true;
    failure.drop();
}

void KaClass::classNodeBeingDestroyed() noexcept {
    if (!isInUse()) return;
    // Instances and subclasses read the descriptors (a read-only class never
    // loses one), and a descriptor finds its class through the node above its
    // container: the containers move to a fresh node of the class, which
    // lives with the class from now on.
    KaInterface* old = classNode.get();
    KaInterface* containers[] = {propertiesContainer, eventsContainer, methodsContainer};
    FirstFailure failure;
    failure.run([&] {
        // The boundary around this step catches the allocation failure.
        // NOLINTNEXTLINE(bugprone-unhandled-exception-at-new)
        NodeRef fresh = NodeRef::adopt(new KaInterface(this, nullptr, nullptr, kSubTypeLibrary));
        fresh->setNoCycleDetectionFlag(true);
        if (old->getDatabaseClass()) adoptMetaClass(fresh.get(), MetaClassKind::kClass);
        for (KaInterface* container : containers)
            if (container && container->getUp() == old) container->addBelow(fresh.get());
        classNode = std::move(fresh);  // the old node goes on being destroyed
    });
    if (!failure.failed()) return;
    // Without memory for a fresh node the containers at least leave the old
    // one, so that its destruction does not take the descriptors.
    for (int i = 0; i < 3; ++i) {
        KaInterface* container = containers[i];
        if (!container || container->getUp() != old) continue;
        keptContainers[i] = NodeRef::share(container);
        failure.run([&] { container->disconnect(); });
    }
}

void KaClass::deleteIfAbandoned() noexcept {
    if (orphaned && !isInUse()) delete this;
}

void KaClass::disposeClassNode() noexcept {
    KaInterface* n = classNode.get();
    if (n->getState() < KaInterface::kBeingDestroyed) {
        // The class is deleted directly, not through its node: take the node
        // (and the containers and descriptors below it) down, without letting
        // it call back into this class.
        n->setObject(nullptr);
        n->setDatabaseClass(nullptr);
        FirstFailure failure;  // a destructor cannot pass it on
        failure.run([&] { n->destroyUnconditional(internalClient()); });
    }
    classNode.reset();
}

// ---- Default operations -------------------------------------------------------------------

bool KaClass::isPropertyNameReservedByThisClass(const char*) { return false; }

void KaClass::validatePropertyName(const char* candidate) {
    if (!candidate || !isAsciiLetter(candidate[0])) throw new IllegalPropertyNameException(false);
    for (const char* p = candidate + 1; *p; ++p)
        if (!isAsciiLetter(*p) && !isAsciiDigit(*p) && *p != '_')
            throw new IllegalPropertyNameException(false);
}

bool KaClass::throwErrorOnGetOfAllProperties() { return true; }
bool KaClass::canBeConstructed(KaDatabaseClient*) { return true; }
void KaClass::prepareForPropertyChanges(KaInterface*) {}
void KaClass::respondToPropertyChanges(KaInterface*) {}
void KaClass::respondToMethodAddedFromTARSEL(KaMethodInfo*) {}
bool KaClass::isOkToDestroy(KaDatabaseClient*, KaInterface*) { return true; }
void KaClass::unlink(KaInterface*) {}
const char* KaClass::getDescription() { return ""; }
void KaClass::setDescription(const char*) {}
Exception* KaClass::filterPropAccessException(Exception* e, KaInterface*, KaPropInfo*,
                                              const char*) {
    return e;
}

bool KaClass::doesInexactPropertyNameIssueWarning() {
    return superClass ? superClass->doesInexactPropertyNameIssueWarning() : false;
}

// ---- Naming -----------------------------------------------------------------------------------

void KaClass::setName(const char* newName, bool copy) {
    assignName(name, nameOwned, newName, copy);
}

const char* KaClass::getFullName() {
    if (fullName) return fullName;
    ClassModelUpcalls& up = classModelUpcalls();
    const char* packageName =
        !global && package && up.packageName ? up.packageName(package) : nullptr;
    if (packageName && name) {
        std::size_t length = std::strlen(packageName) + 1 + std::strlen(name) + 1;
        fullName = static_cast<char*>(hostAllocate(length));
        OutOfMemoryException::check(fullName == nullptr);
        std::snprintf(fullName, length, "%s.%s", packageName, name);
    } else if (name) {
        fullName = duplicateOrThrow(name);
    }
    return fullName;
}

void KaClass::setGlobal(bool makeGlobal, bool makeHostGlobal) {
    ClassModelUpcalls& up = classModelUpcalls();
    if (global && up.removeGlobalClass) up.removeGlobalClass(this);
    global = makeGlobal;
    if (global && up.addGlobalClass) up.addGlobalClass(this);
    hostGlobal = makeHostGlobal;
    if (dispatcherInfo) dispatcherInfo->hostGlobalChanged();
    hostRelease(fullName);
    fullName = nullptr;
}

KaInterface* KaClass::getInterface() {
    adoptMetaClass(classNode.get(), MetaClassKind::kClass);
    return classNode.get();
}

// ---- Other descriptive data ----------------------------------------------------------------

void KaClass::addConstructorSignature(KaMethodSignature* signature) {
    constructorSignatures->addElement(signature);
}

void KaClass::addAccessFlag(const char* flag) { accessFlags->addElement(flag); }

void KaClass::removeAccessFlag(const char* flag) { accessFlags->removeElement(flag); }

void KaClass::setAccessFlags(StringVector* flags) {
    if (flags == accessFlags) return;
    accessFlags->removeAllElements();
    if (!flags) return;
    for (int i = 0; i < flags->count; ++i) accessFlags->addElement(flags->elementAt(i));
}

void KaClass::setJavaInterfaces(StringVector* interfaces) {
    if (interfaces == javaInterfaces) return;
    StringVector* copy = interfaces ? StringVector::copy(interfaces) : nullptr;
    delete javaInterfaces;
    javaInterfaces = copy;
}

namespace {

void replaceNames(StringVector& target, StringVector* source) {
    if (source == &target) return;
    target.removeAllElements();
    if (!source) return;
    for (int i = 0; i < source->count; ++i) target.addElement(source->elementAt(i));
}

}  // namespace

void KaClass::setSuperiorClasses(StringVector* names) { replaceNames(superiorClasses, names); }
void KaClass::setInferiorClasses(StringVector* names) { replaceNames(inferiorClasses, names); }

KaClass* KaClass::getAccessFlagsClass() {
    if (!accessFlagsClassNode) {
        if (auto create = classModelUpcalls().createAccessFlagsClass)
            accessFlagsClassNode = NodeRef::adopt(create(this));
    }
    return accessFlagsClassNode ? static_cast<KaClass*>(accessFlagsClassNode->getObject())
                                : nullptr;
}

void KaClass::registerCreateJavaInterfaceFcn(CreateJavaInterfaceFcn fcn) {
    gCreateJavaInterface = fcn;
}

void KaClass::createJavaInterface(KaClass* cls, const char* first, const char* second) {
    if (gCreateJavaInterface) gCreateJavaInterface(cls, first, second);
}

}  // namespace kad
