// KaClass.cpp - classes: name tables, containers, inheritance and instance creation.
#include "kad/classmodel/KaClass.hpp"

#include <strings.h>

#include <cassert>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "classmodel/ClassModelUpcalls.hpp"
#include "foundation/OwnedName.hpp"
#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaDefaultsManager.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/InternalEventInfo.hpp"
#include "kad/events/KaChildEvent.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/foundation/KaNameSpaceManager.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/host/Warnings.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

// ---- Removal listeners -------------------------------------------------------------
// One per container. A descriptor node can leave its container by any path
// (removal through the class, the meta layer disconnecting it, destruction);
// the listener makes the class forget the name in every case.

// The removal listeners on the three containers: a child leaving a container
// by any path takes its name out of the matching table.
class TableRemovedListener : public KaListener {
public:
    TableRemovedListener(KaClass* c, KaClass::Table t) : cls(c), table(t) {}
    bool handleEvent(KaEvent* event) override {
        cls->forgetEntry(table, static_cast<KaChildEvent*>(event)->getChild());
        return true;
    }

private:
    KaClass* cls;
    KaClass::Table table;
};

class PropRemovedListener final : public TableRemovedListener {
public:
    explicit PropRemovedListener(KaClass* c) : TableRemovedListener(c, KaClass::Table::kProperties) {}
};

class EventRemovedListener final : public TableRemovedListener {
public:
    explicit EventRemovedListener(KaClass* c) : TableRemovedListener(c, KaClass::Table::kEvents) {}
};

class MethodRemovedListener final : public TableRemovedListener {
public:
    explicit MethodRemovedListener(KaClass* c) : TableRemovedListener(c, KaClass::Table::kMethods) {}
};

namespace {

KaClass::CreateJavaInterfaceFcn gCreateJavaInterface = nullptr;

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
const char* orEmpty(const char* s) {
    return s ? s : "";
}

/// Runs a table lookup that may throw AmbiguousNameException*; ambiguity
/// counts as "nothing found". Used while adding and removing descriptors.
template <typename Lookup>
KaInterface* lookupIgnoringAmbiguity(Lookup lookup) {
    try {
        return lookup();
    } catch (AmbiguousNameException* e) {
        delete e;
    } catch (AmbiguousPropertyException* e) {
        delete e;
    } catch (AmbiguousEventException* e) {
        delete e;
    }
    return nullptr;
}

/// Marks a descriptor node as live once it sits in its container, so that
/// its leaving the container is announced to the removal listener.
void activate(KaInterface* node) {
    if (node->getState() == KaInterface::kConstructed) node->setState(KaInterface::kActive);
}

/// Drops the creation reference of a node on every way out.
struct CreationReference {
    KaInterface* node;
    ~CreationReference() { KaInterface::releaseReference(node); }
};

/// Frees a buffer of the host allocator.
struct HostFree {
    void operator()(char* p) const noexcept { hostRelease(p); }
};

}  // namespace

// ---- Construction and destruction -----------------------------------------------------

KaClass::KaClass() : KaEventSource(kClassSource) {
    std::unique_ptr<KaPartialMatchNameSpaceManager> properties(new KaPartialMatchNameSpaceManager);
    std::unique_ptr<KaPartialMatchNameSpaceManager> events(new KaPartialMatchNameSpaceManager);
    std::unique_ptr<KaExactNameSpaceManager> methods(new KaExactNameSpaceManager(true));
    std::unique_ptr<KaExactNameSpaceManager> reserved(new KaExactNameSpaceManager(false));
    std::unique_ptr<StringVector> flags(new StringVector);
    std::unique_ptr<Vector> signatures(new Vector);
    classNode = new KaInterface(this, nullptr, nullptr, kSubTypeLibrary);
    classNode->setNoCycleDetectionFlag(true);
    propertyTable = properties.release();
    eventTable = events.release();
    methodTable = methods.release();
    reservedNames = reserved.release();
    accessFlags = flags.release();
    constructorSignatures = signatures.release();
}

KaClass::~KaClass() {
    assert(subclassCount == 0 && "a class outlives its subclasses, which share its descriptors");
    // Without the listeners the containers go without updating the tables,
    // which are deleted next anyway.
    delete propRemovedListener;
    delete eventRemovedListener;
    delete methodRemovedListener;
    // The class lists forget the class while its node still exists.
    {
        ClassModelUpcalls& lists = classModelUpcalls();
        if (package && lists.removeLocalClass) lists.removeLocalClass(package, this);
        if (global && lists.removeGlobalClass) lists.removeGlobalClass(this);
    }
    disposeClassNode();

    delete propertyTable;
    delete eventTable;
    delete methodTable;
    delete reservedNames;
    delete accessFlags;
    for (int i = 0; i < constructorSignatures->count; ++i)
        delete static_cast<KaMethodSignature*>(constructorSignatures->elementData[i]);
    delete constructorSignatures;
    delete javaInterfaces;
    ClassModelUpcalls& up = classModelUpcalls();
    releaseName(name, nameOwned);
    hostRelease(fullName);
    if (accessFlagsClassNode) {
        try {
            accessFlagsClassNode->destroy(internalClient());
        } catch (Exception* e) {
            delete e;  // a destructor cannot pass it on
        }
        KaInterface::releaseReference(accessFlagsClassNode);
    }
    setListenerManager(nullptr);
    for (KaClass* c = superClass; c; c = c->superClass) --c->subclassCount;
    if (dispatcherInfo && up.releaseDispatcherInfo) up.releaseDispatcherInfo(this);
}

void KaClass::disposeClassNode() noexcept {
    KaInterface* n = classNode;
    if (n->getState() < KaInterface::kBeingDestroyed) {
        // The class is deleted directly, not through its node: take the node
        // (and the containers and descriptors below it) down, without letting
        // it call back into this class.
        n->setObject(nullptr);
        n->setDatabaseClass(nullptr);
        try {
            n->destroyUnconditional(internalClient());
        } catch (Exception* e) {
            delete e;  // a destructor cannot pass it on
        }
    }
    KaInterface::releaseReference(n);
}

// ---- Default operations -------------------------------------------------------------------

bool KaClass::isPropertyNameReservedByThisClass(const char*) {
    return false;
}

void KaClass::validatePropertyName(const char* candidate) {
    if (!candidate || !isAsciiLetter(candidate[0])) throw new IllegalPropertyNameException(false);
    for (const char* p = candidate + 1; *p; ++p)
        if (!isAsciiLetter(*p) && !isAsciiDigit(*p) && *p != '_')
            throw new IllegalPropertyNameException(false);
}

bool KaClass::throwErrorOnGetOfAllProperties() {
    return true;
}
bool KaClass::canBeConstructed(KaDatabaseClient*) {
    return true;
}
void KaClass::prepareForPropertyChanges(KaInterface*) {}
void KaClass::respondToPropertyChanges(KaInterface*) {}
void KaClass::respondToMethodAddedFromTARSEL(KaMethodInfo*) {}
bool KaClass::isOkToDestroy(KaDatabaseClient*, KaInterface*) {
    return true;
}
void KaClass::unlink(KaInterface*) {}
const char* KaClass::getDescription() {
    return "";
}
void KaClass::setDescription(const char*) {}
Exception* KaClass::filterPropAccessException(Exception* e, KaInterface*, KaPropInfo*,
                                              const char*) {
    return e;
}

int KaClass::getDispatcherClassID() {
    auto registerClass = classModelUpcalls().dispatcherClassId;
    return registerClass ? registerClass(this) : -1;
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
    if (dispatcherInfo && up.hostGlobalChanged) up.hostGlobalChanged(this);
    hostRelease(fullName);
    fullName = nullptr;
}

KaInterface* KaClass::getInterface() {
    adoptMetaClass(classNode, MetaClassKind::kClass);
    return classNode;
}

// ---- Tables and containers --------------------------------------------------------------------

KaNameSpaceManager* KaClass::tableOf(Table table) const {
    switch (table) {
        case Table::kProperties:
            return propertyTable;
        case Table::kEvents:
            return eventTable;
        case Table::kMethods:
            break;
    }
    return methodTable;
}

KaInterface* KaClass::containerOf(Table table) const {
    switch (table) {
        case Table::kProperties:
            return propertiesContainer;
        case Table::kEvents:
            return eventsContainer;
        case Table::kMethods:
            break;
    }
    return methodsContainer;
}

std::int32_t& KaClass::countOf(Table table) {
    switch (table) {
        case Table::kProperties:
            return propertyCount;
        case Table::kEvents:
            return eventCount;
        case Table::kMethods:
            break;
    }
    return methodCount;
}

const char* KaClass::entryName(Table table, KaInterface* node) {
    void* object = node ? node->getObject() : nullptr;
    if (!object) return nullptr;
    switch (table) {
        case Table::kProperties:
            return static_cast<KaPropInfo*>(object)->getName();
        case Table::kEvents:
            return static_cast<KaEventInfo*>(object)->getName();
        case Table::kMethods:
            break;
    }
    return static_cast<KaMethodInfo*>(object)->getName();
}

KaInterface* KaClass::makeContainer(KaListener* listener) {
    auto* container = new KaInterface(nullptr, nullptr, nullptr, kSubTypeLibrary);
    CreationReference creation{container};  // the class node owns the container once attached
    container->setNoCycleDetectionFlag(true);
    container->addBelow(getInterface());
    container->addListener(listener, container, KaInterface::objectChildRemovedEvent());
    return container;
}

void KaClass::initChildren() {
    if (methodsContainer) return;
    if (!propertiesContainer) {
        std::unique_ptr<PropRemovedListener> listener(new PropRemovedListener(this));
        propertiesContainer = makeContainer(listener.get());
        propRemovedListener = listener.release();
    }
    if (!eventsContainer) {
        std::unique_ptr<EventRemovedListener> listener(new EventRemovedListener(this));
        eventsContainer = makeContainer(listener.get());
        eventRemovedListener = listener.release();
    }
    std::unique_ptr<MethodRemovedListener> listener(new MethodRemovedListener(this));
    methodsContainer = makeContainer(listener.get());
    methodRemovedListener = listener.release();
}

KaInterface* KaClass::findOwnEntry(Table table, const char* descriptorName, void* descriptor) {
    if (!descriptorName) return nullptr;
    KaNameSpaceManager* names = tableOf(table);
    auto* node = lookupIgnoringAmbiguity(
        [&] { return static_cast<KaInterface*>(names->getNamedObject(descriptorName)); });
    // A prefix may select another descriptor: only this one's entry counts.
    return node && node->getObject() == descriptor ? node : nullptr;
}

void KaClass::forgetEntry(Table table, KaInterface* node) {
    const char* entry = entryName(table, node);
    if (!findOwnEntry(table, entry, node->getObject())) return;  // its name has gone already
    tableOf(table)->deallocateName(entry);
    --countOf(table);
}

void KaClass::removeEntry(Table table, KaInterface* node) {
    tableOf(table)->deallocateName(entryName(table, node));
    ExternalRefHold hold(node);
    --countOf(table);
    // The removal listener hears the node leave and finds the name gone.
    node->disconnect();
}

void KaClass::registerEntry(Table table, KaInterface* node, const char* descriptorName) {
    activate(node);
    KaNameSpaceManager* names = tableOf(table);
    if (names->isAllocated(descriptorName)) return;  // a name taken ignoring case keeps its node
    names->allocateName(descriptorName, node);
    ++countOf(table);
}

KaInterface* KaClass::addLinkNode(Table table, KaInterface* descriptorNode, KaInterface* existing) {
    auto* link = new KaInterface(descriptorNode->getObject(), descriptorNode->getDatabaseClass(),
                                 nullptr, kSubTypeLibrary);
    CreationReference creation{link};  // the container owns the link node once attached
    link->setNoCycleDetectionFlag(true);
    link->link(descriptorNode);
    if (existing) {
        // Replace in place: the inherited entry takes the position of the old one.
        ExternalRefHold holdExisting(existing);
        if (KaInterface* next = existing->getRight())
            link->addLeft(next);
        else
            link->addBelow(containerOf(table));
        removeEntry(table, existing);
    } else {
        link->addBelow(containerOf(table));
    }
    registerEntry(table, link, entryName(table, link));
    return link;
}

// ---- Properties ---------------------------------------------------------------------------------

KaInterface* KaClass::getProperty(const char* requested, bool noWarning) {
    initChildren();
    KaInterface* node;
    try {
        node = static_cast<KaInterface*>(propertyTable->getNamedObject(requested));
    } catch (AmbiguousNameException* e) {
        delete e;
        throw new AmbiguousPropertyException(requested, name);
    }
    if (node && !noWarning && doesInexactPropertyNameIssueWarning()) {
        const char* own = entryName(Table::kProperties, node);
        if (std::strcmp(orEmpty(requested), orEmpty(own)) != 0)
            warningService().inexactPropertyName(orEmpty(requested), orEmpty(own));
    }
    return node;
}

KaInterface* KaClass::getCompoundProperty(KaInterface* instance, const char* requested,
                                          bool* indirect) {
    initChildren();
    bool ignored;
    bool& isIndirect = indirect ? *indirect : ignored;
    if (!requested || !std::strchr(requested, '.')) {
        isIndirect = false;
        if (instance) {
            if (KaInterface* own = instance->getInstanceProperty(requested)) {
                isIndirect = true;
                return own;
            }
        }
        return getProperty(requested, false);
    }

    // The whole name is split in a copy, however long it is.
    isIndirect = true;
    std::unique_ptr<char, HostFree> path(hostDuplicateString(requested));
    OutOfMemoryException::check(!path);
    char* segment = path.get();
    char* dot = std::strchr(segment, '.');
    *dot = '\0';
    KaInterface* current = instance ? instance->getInstanceProperty(segment) : nullptr;
    if (!current) current = getProperty(segment, false);
    while (current && dot) {
        segment = dot + 1;
        dot = std::strchr(segment, '.');
        if (dot) *dot = '\0';
        auto* prop = static_cast<KaPropInfo*>(current->getObject());
        KaClass* fields = prop ? prop->getSubPropertyClass(instance) : nullptr;
        current = fields ? fields->getProperty(segment, false) : nullptr;
    }
    return current;
}

KaInterface* KaClass::getProperties() {
    return propertiesContainer ? propertiesContainer->getFirstDown() : nullptr;
}

int KaClass::getNumberOfRuntimeProperties() {
    return runtimePropertyCount;
}

void KaClass::addProperty(KaPropInfo* p) {
    KaInterface* node = p->getInterface();
    ExternalRefHold hold(node);
    const char* propName = p->getName();
    if (KaClass* owner = isReservedPropertyName(propName))
        throw new ReservedPropertyException(p, owner);
    validatePropertyName(propName);
    initChildren();
    if (node->getUp() == propertiesContainer) return;  // added already
    assert(!node->getUp() && "a descriptor belongs to one class");
    KaInterface* existing = lookupIgnoringAmbiguity([&] { return getProperty(propName, true); });
    if (existing && strcasecmp(orEmpty(entryName(Table::kProperties, existing)), propName) == 0)
        removeProperty(static_cast<KaPropInfo*>(existing->getObject()));
    node->addBelow(propertiesContainer);
    KaInterface::releaseReference(node);  // the container owns the node from now on
    registerEntry(Table::kProperties, node, propName);
    if (p->isRuntime()) ++runtimePropertyCount;
}

void KaClass::addProperties(KaPropInfo** list, int n) {
    for (int i = 0; i < n; ++i) addProperty(list[i]);
}

void KaClass::addExistingProperty(KaPropInfo* p) {
    KaInterface* node = p->getInterface();
    ExternalRefHold hold(node);
    const char* propName = p->getName();
    if (KaClass* owner = isReservedPropertyName(propName))
        throw new ReservedPropertyException(p, owner);
    validatePropertyName(propName);
    initChildren();
    KaInterface* existing = lookupIgnoringAmbiguity([&] { return getProperty(propName, true); });
    if (existing && strcasecmp(orEmpty(entryName(Table::kProperties, existing)), propName) != 0)
        existing = nullptr;
    addLinkNode(Table::kProperties, node, existing);
    if (p->isRuntime()) ++runtimePropertyCount;
}

void KaClass::removeProperty(KaPropInfo* p) {
    initChildren();
    if (KaInterface* node = findOwnEntry(Table::kProperties, p->getName(), p))
        removeEntry(Table::kProperties, node);
}

void KaClass::addReservedPropertyName(const char* reserved) {
    if (!reserved || reservedNames->isAllocated(reserved)) return;
    reservedNameCopies.addElement(reserved);
    reservedNames->allocateName(reservedNameCopies.elementAt(reservedNameCopies.count - 1), this);
}

KaClass* KaClass::isReservedPropertyName(const char* candidate) {
    if (!candidate) return nullptr;
    for (KaClass* c = superClass; c; c = c->superClass)
        if (c->reservedNames->isAllocated(candidate) ||
            c->isPropertyNameReservedByThisClass(candidate))
            return c;
    return nullptr;
}

// ---- Events
// ---------------------------------------------------------------------------------------

KaInterface* KaClass::getEvent(const char* requested) {
    initChildren();
    try {
        return static_cast<KaInterface*>(eventTable->getNamedObject(requested));
    } catch (AmbiguousNameException* e) {
        delete e;
        throw new AmbiguousEventException(requested, name);
    }
}

KaInterface* KaClass::getEvents() {
    return eventsContainer ? eventsContainer->getFirstDown() : nullptr;
}

void KaClass::addEvent(KaEventInfo* e) {
    KaInterface* node = e->getInterface();
    ExternalRefHold hold(node);
    const char* eventName = e->getName();
    initChildren();
    if (node->getUp() == eventsContainer) return;  // added already
    assert(!node->getUp() && "a descriptor belongs to one class");
    KaInterface* existing = lookupIgnoringAmbiguity([&] { return getEvent(eventName); });
    if (existing &&
        strcasecmp(orEmpty(entryName(Table::kEvents, existing)), orEmpty(eventName)) == 0)
        removeEvent(static_cast<KaEventInfo*>(existing->getObject()));
    node->addBelow(eventsContainer);
    KaInterface::releaseReference(node);  // the container owns the node from now on
    registerEntry(Table::kEvents, node, eventName);
}

void KaClass::addEvents(KaEventInfo** list, int n) {
    for (int i = 0; i < n; ++i) addEvent(list[i]);
}

void KaClass::addExistingEvent(KaEventInfo* e) {
    KaInterface* node = e->getInterface();
    ExternalRefHold hold(node);
    const char* eventName = e->getName();
    initChildren();
    KaInterface* existing = lookupIgnoringAmbiguity([&] { return getEvent(eventName); });
    if (existing &&
        std::strcmp(orEmpty(entryName(Table::kEvents, existing)), orEmpty(eventName)) != 0)
        existing = nullptr;
    addLinkNode(Table::kEvents, node, existing);
}

void KaClass::removeEvent(KaEventInfo* e) {
    initChildren();
    if (KaInterface* node = findOwnEntry(Table::kEvents, e->getName(), e))
        removeEntry(Table::kEvents, node);
}

// ---- Methods
// --------------------------------------------------------------------------------------

KaInterface* KaClass::getMethod(const char* requested) {
    initChildren();
    return requested ? static_cast<KaInterface*>(methodTable->getNamedObject(requested)) : nullptr;
}

KaInterface* KaClass::getMethods() {
    return methodsContainer ? methodsContainer->getFirstDown() : nullptr;
}

void KaClass::addMethod(KaMethodInfo* m) {
    KaInterface* node = m->getInterface();
    ExternalRefHold hold(node);
    const char* methodName = m->getName();
    initChildren();
    if (node->getUp() == methodsContainer) return;  // added already
    assert(!node->getUp() && "a descriptor belongs to one class");
    if (KaInterface* existing = getMethod(methodName))
        removeMethod(static_cast<KaMethodInfo*>(existing->getObject()));
    node->addBelow(methodsContainer);
    KaInterface::releaseReference(node);  // the container owns the node from now on
    registerEntry(Table::kMethods, node, methodName);
}

void KaClass::addMethods(KaMethodInfo** list, int n) {
    for (int i = 0; i < n; ++i) addMethod(list[i]);
}

void KaClass::removeMethod(KaMethodInfo* m) {
    initChildren();
    if (KaInterface* node = findOwnEntry(Table::kMethods, m->getName(), m))
        removeEntry(Table::kMethods, node);
}

namespace {

/// The walk of the public and protected lookups: up from `start`, the first
/// method whose access level is at most `maxLevel`; at the root whatever the
/// root has.
KaInterface* walkMethods(KaClass* start, const char* methodName, std::int32_t maxLevel) {
    for (KaClass* c = start;; c = c->getSuperClass()) {
        KaInterface* node = c->getMethod(methodName);
        if (!c->getSuperClass()) return node;
        auto* method = node ? static_cast<KaMethodInfo*>(node->getObject()) : nullptr;
        if (method && method->getAccessLevel() <= maxLevel) return node;
    }
}

}  // namespace

KaInterface* KaClass::getAnyMethod(const char* methodName) {
    if (KaInterface* own = getMethod(methodName)) return own;
    return superClass ? superClass->getAnyProtectedMethod(methodName) : nullptr;
}

KaInterface* KaClass::getAnyPublicMethod(const char* methodName) {
    return walkMethods(this, methodName, KaMethodInfo::kPublic);
}

KaInterface* KaClass::getAnyProtectedMethod(const char* methodName) {
    return walkMethods(this, methodName, KaMethodInfo::kProtected);
}

// ---- Inheritance
// ----------------------------------------------------------------------------------

void KaClass::setSuperClass(KaClass* super) {
    if (superClass) return;
    superClass = super;
    if (!super) return;
    for (KaClass* c = super; c; c = c->superClass) ++c->subclassCount;

    int ownRuntimeProperties = runtimePropertyCount;
    ExternalRefHold next(super->getProperties());
    while (KaInterface* node = next.get()) {
        next.reset(node->getRight());
        addExistingProperty(static_cast<KaPropInfo*>(node->getObject()));
    }
    // The superclass's count already includes what it inherited.
    runtimePropertyCount = ownRuntimeProperties + super->getNumberOfRuntimeProperties();

    next.reset(super->getEvents());
    while (KaInterface* node = next.get()) {
        next.reset(node->getRight());
        addExistingEvent(static_cast<KaEventInfo*>(node->getObject()));
    }
}

void KaClass::countInstance(int delta) {
    for (KaClass* c = this; c; c = c->superClass) c->instanceCount += delta;
}

// ---- Other descriptive data
// -------------------------------------------------------------------------

void KaClass::addConstructorSignature(KaMethodSignature* signature) {
    constructorSignatures->addElement(signature);
}

void KaClass::addAccessFlag(const char* flag) {
    accessFlags->addElement(flag);
}

void KaClass::removeAccessFlag(const char* flag) {
    accessFlags->removeElement(flag);
}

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

void KaClass::setSuperiorClasses(StringVector* names) {
    replaceNames(superiorClasses, names);
}
void KaClass::setInferiorClasses(StringVector* names) {
    replaceNames(inferiorClasses, names);
}

KaClass* KaClass::getAccessFlagsClass() {
    if (!accessFlagsClassNode) {
        if (auto create = classModelUpcalls().createAccessFlagsClass)
            accessFlagsClassNode = create(this);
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

// ---- Instances
// --------------------------------------------------------------------------------------

namespace {

/// The event a class sends about one of its instances: a class event once
/// the events layer provides one, else a plain event from the class node.
class ClassEventScope {
public:
    ClassEventScope(KaClass* cls, KaInterface* instance, KaEventInfo* info) {
        if (auto make = classModelUpcalls().newClassEvent) {
            owned_.reset(make(cls, instance, info));
            event_ = owned_.get();
        } else {
            plain_.emplace(cls->getInterface(), info);
            event_ = &*plain_;
        }
    }
    KaEvent* get() const { return event_; }

private:
    std::unique_ptr<KaEvent> owned_;
    std::optional<KaEvent> plain_;
    KaEvent* event_;
};

// Whether the creation or destruction of `instance` has any listener: the
// instance's database or a class of the chain. Without one no event is built.
bool hasClassEventListeners(KaClass* cls, KaInterface* instance) {
    for (KaClass* c = cls; c; c = c->getSuperClass())
        if (c->getListenerManager()) return true;
    KaDatabase* db = instance->getDatabase();
    if (!db || !classModelUpcalls().notifyDatabase) return false;
    auto listens = classModelUpcalls().databaseHasListeners;
    return !listens || listens(db);
}

void notifyDatabaseOf(KaInterface* instance, KaDatabaseClient* client, KaEventInfo* info,
                      KaEvent* event) {
    KaDatabase* db = instance->getDatabase();
    auto notify = classModelUpcalls().notifyDatabase;
    if (db && notify) notify(db, client, info, event);
}

}  // namespace

void KaClass::notifyClassChain(KaDatabaseClient* client, KaEventInfo* info, KaEvent* event) {
    for (KaClass* c = this; c; c = c->superClass) c->notifyEvent(client, c, info, event);
}

KaInterface* KaClass::createObject(KaDatabaseClient* client, KaInterface* parent) {
    return createInstance(client, parent, nullptr, 0, false, false);
}

KaInterface* KaClass::createObject(KaDatabaseClient* client, KaInterface* parent, void** args,
                                   int nargs, KaMethodSignature*) {
    return createInstance(client, parent, args, nargs, true, false);
}

KaInterface* KaClass::createObjectForCopy(KaDatabaseClient* client, KaInterface* parent) {
    return createInstance(client, parent, nullptr, 0, false, true);
}

KaInterface* KaClass::createInstance(KaDatabaseClient* client, KaInterface* parent, void** args,
                                     int nargs, bool withArgs, bool forCopy) {
    if (!canBeConstructed(client))
        throw new ErrorIdException(makeMessageId(kClassComponent, "CannotConstruct"));
    KaInterface* instance = withArgs ? createClassSpecificObject(parent, args, nargs)
                                     : createClassSpecificObject(parent);
    if (!instance) return nullptr;
    try {
        ExternalRefHold hold(instance);  // listeners may release it
        if (auto initValues = classModelUpcalls().initValues) initValues(instance, false, forCopy);
        // User defaults of the ancestors come after the factory values, and so win over them.
        if (KaDefaultsManager::anyExist()) KaDefaultsManager::applyAncestorDefaults(instance);
        // A setter may have destroyed the instance: it stays destroyed and is
        // not announced.
        if (instance->isDestroyed()) return instance;
        int oldState = instance->getState();
        instance->setState(KaInterface::kActive);
        if (oldState == KaInterface::kConstructed && instance->getUp())
            instance->notifyChildAddedAndParentChanged(nullptr);
        if (hasClassEventListeners(this, instance)) {
            ClassEventScope event(this, instance, classInstanceCreatedEvent());
            KaDatabaseClient* internal = internalClient();
            notifyDatabaseOf(instance, internal, classInstanceCreatedEvent(), event.get());
            notifyClassChain(internal, classInstanceCreatedEvent(), event.get());
        }
    } catch (...) {
        // The caller never receives the instance: give up its creation reference.
        KaInterface::releaseReference(instance);
        throw;
    }
    return instance;
}

void KaClass::notifyInstanceBeingDestroyed(KaDatabaseClient* client, KaInterface* instance) {
    if (!hasClassEventListeners(this, instance)) return;
    ExternalRefHold hold(instance);
    ClassEventScope event(this, instance, classInstanceBeingDestroyedEvent());
    notifyClassChain(client, classInstanceBeingDestroyedEvent(), event.get());
    notifyDatabaseOf(instance, client, classInstanceBeingDestroyedEvent(), event.get());
}

// ---- Class-instance events
// ----------------------------------------------------------------------------

KaEventInfo* KaClass::classInstanceCreatedEvent() {
    static KaEventInfo* event = new InternalEventInfo("ClassInstanceCreated");
    return event;
}

KaEventInfo* KaClass::classInstanceBeingDestroyedEvent() {
    static KaEventInfo* event = new InternalEventInfo("ClassInstanceBeingDestroyed");
    return event;
}

KaEventInfo* KaClass::classInstancePostReadEvent() {
    static KaEventInfo* event = new InternalEventInfo("ClassInstancePostRead");
    return event;
}

KaEventInfo* KaClass::classInstancePreWriteEvent() {
    static KaEventInfo* event = new InternalEventInfo("ClassInstancePreWrite");
    return event;
}

KaEventInfo* KaClass::classInstanceReadErrorEvent() {
    static KaEventInfo* event = new InternalEventInfo("ClassInstanceReadError");
    return event;
}

KaEventInfo* KaClass::getInternalEvent(const char* eventName) {
    static Hashtable* table = [] {
        auto* t = new Hashtable(50);
        for (KaEventInfo* e : {classInstanceCreatedEvent(), classInstanceBeingDestroyedEvent(),
                               classInstancePostReadEvent(), classInstancePreWriteEvent(),
                               classInstanceReadErrorEvent()})
            t->put(e->getName(), e);
        return t;
    }();
    return eventName ? static_cast<KaEventInfo*>(table->get(eventName)) : nullptr;
}

}  // namespace kad
