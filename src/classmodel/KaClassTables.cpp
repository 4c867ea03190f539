// KaClassTables.cpp - classes: name tables, descriptor containers and inheritance.
//
// A class keeps its properties, events and methods twice: by name in its
// tables and as nodes in three containers below its node. Every change goes
// through the containers, whose removal listeners keep the tables in step.
#include <strings.h>

#include <cstring>
#include <memory>

#include "classmodel/TableRemovedListener.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/KaNameSpaceManager.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/host/Warnings.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"

namespace kad {

namespace {

const char* orEmpty(const char* s) { return s ? s : ""; }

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

/// Refuses a null descriptor (what a failed lookup gives) before anything is
/// read through it.
void requireDescriptor(const void* descriptor, const char* metaClassName) {
    if (!descriptor)
        throw new ErrorIdException(
            makeMessageId(kClassComponent, "InvalidArgument", "first", metaClassName));
}

/// Whether the descriptor `node` stands for sits in `container` already. A
/// descriptor belongs to one class: a node that another parent holds, or a
/// destroyed one, is refused before anything changes (in every build, since
/// going on would move the node and leak the other class's entry).
bool isInContainerAlready(KaInterface* node, KaInterface* container) {
    if (node->getUp() == container) return true;
    if (node->getUp() || node->isDestroyed())
        throw new ErrorIdException(makeMessageId(kClassComponent, "ImproperOperation"));
    return false;
}

/// Appends a descriptor's node to its container, which takes over the
/// creation reference. When a listener of the move throws, the node is taken
/// out again and stays its creator's, who may delete the descriptor.
void attachDescriptor(KaInterface* node, KaInterface* container) {
    try {
        node->addBelow(container);
    } catch (...) {
        if (node->getUp() == container) {
            FirstFailure later;
            later.run([&] { node->disconnect(); });
        }
        throw;
    }
    KaInterface::releaseReference(node);  // the container owns the node from now on
}

/// Marks a descriptor node as live once it sits in its container, so that
/// its leaving the container is announced to the removal listener.
void activate(KaInterface* node) {
    if (node->getState() == KaInterface::kConstructed) node->setState(KaInterface::kActive);
}

/// Frees a buffer of the host allocator.
struct HostFree {
    void operator()(char* p) const noexcept { hostRelease(p); }
};

}  // namespace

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
    NodeRef container = NodeRef::adopt(new KaInterface(nullptr, nullptr, nullptr, kSubTypeLibrary));
    container->setNoCycleDetectionFlag(true);
    // The listener first: a container is attached complete or not at all.
    container->addListener(listener, container.get(), KaInterface::objectChildRemovedEvent());
    KaInterface* attached = container.get();
    handToParent(std::move(container), getInterface());  // the class node owns it from here on
    return attached;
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
    if (table == Table::kProperties) ++propertiesVersion;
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
    if (table == Table::kProperties) ++propertiesVersion;
    activate(node);
    KaNameSpaceManager* names = tableOf(table);
    if (names->isAllocated(descriptorName)) return;  // a name taken ignoring case keeps its node
    names->allocateName(descriptorName, node);
    ++countOf(table);
}

KaInterface* KaClass::addLinkNode(Table table, KaInterface* descriptorNode, KaInterface* existing) {
    auto* link = new KaInterface(descriptorNode->getObject(), descriptorNode->getDatabaseClass(),
                                 nullptr, kSubTypeLibrary);
    NodeRef creation = NodeRef::adopt(link);  // the container owns the link node once attached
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

int KaClass::getNumberOfRuntimeProperties() { return runtimePropertyCount; }

void KaClass::addProperty(KaPropInfo* p) {
    requireDescriptor(p, "schema.prop");
    KaInterface* node = p->getInterface();
    ExternalRefHold hold(node);
    const char* propName = p->getName();
    if (KaClass* owner = isReservedPropertyName(propName))
        throw new ReservedPropertyException(p, owner);
    validatePropertyName(propName);
    initChildren();
    if (isInContainerAlready(node, propertiesContainer)) return;
    KaInterface* existing = lookupIgnoringAmbiguity([&] { return getProperty(propName, true); });
    if (existing && strcasecmp(orEmpty(entryName(Table::kProperties, existing)), propName) == 0)
        removeProperty(static_cast<KaPropInfo*>(existing->getObject()));
    attachDescriptor(node, propertiesContainer);
    registerEntry(Table::kProperties, node, propName);
    if (p->isRuntime()) ++runtimePropertyCount;
}

void KaClass::addProperties(KaPropInfo** list, int n) {
    for (int i = 0; i < n; ++i) addProperty(list[i]);
}

void KaClass::addExistingProperty(KaPropInfo* p) {
    requireDescriptor(p, "schema.prop");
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
    requireDescriptor(p, "schema.prop");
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

// ---- Events --------------------------------------------------------------------------------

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
    requireDescriptor(e, "schema.event");
    KaInterface* node = e->getInterface();
    ExternalRefHold hold(node);
    const char* eventName = e->getName();
    initChildren();
    if (isInContainerAlready(node, eventsContainer)) return;
    KaInterface* existing = lookupIgnoringAmbiguity([&] { return getEvent(eventName); });
    if (existing &&
        strcasecmp(orEmpty(entryName(Table::kEvents, existing)), orEmpty(eventName)) == 0)
        removeEvent(static_cast<KaEventInfo*>(existing->getObject()));
    attachDescriptor(node, eventsContainer);
    registerEntry(Table::kEvents, node, eventName);
}

void KaClass::addEvents(KaEventInfo** list, int n) {
    for (int i = 0; i < n; ++i) addEvent(list[i]);
}

void KaClass::addExistingEvent(KaEventInfo* e) {
    requireDescriptor(e, "schema.event");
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
    requireDescriptor(e, "schema.event");
    initChildren();
    if (KaInterface* node = findOwnEntry(Table::kEvents, e->getName(), e))
        removeEntry(Table::kEvents, node);
}

// ---- Methods -------------------------------------------------------------------------------

KaInterface* KaClass::getMethod(const char* requested) {
    initChildren();
    return requested ? static_cast<KaInterface*>(methodTable->getNamedObject(requested)) : nullptr;
}

KaInterface* KaClass::getMethods() {
    return methodsContainer ? methodsContainer->getFirstDown() : nullptr;
}

void KaClass::addMethod(KaMethodInfo* m) {
    requireDescriptor(m, "schema.method");
    KaInterface* node = m->getInterface();
    ExternalRefHold hold(node);
    const char* methodName = m->getName();
    initChildren();
    if (isInContainerAlready(node, methodsContainer)) return;
    if (KaInterface* existing = getMethod(methodName))
        removeMethod(static_cast<KaMethodInfo*>(existing->getObject()));
    attachDescriptor(node, methodsContainer);
    registerEntry(Table::kMethods, node, methodName);
}

void KaClass::addMethods(KaMethodInfo** list, int n) {
    for (int i = 0; i < n; ++i) addMethod(list[i]);
}

void KaClass::removeMethod(KaMethodInfo* m) {
    requireDescriptor(m, "schema.method");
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

// ---- Inheritance ---------------------------------------------------------------------------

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

}  // namespace kad
