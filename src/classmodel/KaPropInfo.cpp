// KaPropInfo.cpp - the property descriptor base and its property events.
#include "kad/classmodel/KaPropInfo.hpp"

#include <memory>

#include "classmodel/ClassModelUpcalls.hpp"
#include "classmodel/DescriptorNode.hpp"
#include "foundation/OwnedName.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaSubPropertyClass.hpp"
#include "kad/classmodel/SubPropertyType.hpp"
#include "kad/events/InternalEventInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaDataType.hpp"

namespace kad {

// Gives property descriptors their common base: a library node, an owned description, a name that
// may be owned or borrowed, and default answers for subclasses to override. The declaring class is
// found by walking up from the node, so it is known only once the descriptor has been placed under
// a class. The calls that take a KaErrorStatus wrap their throwing counterparts and record the
// failure there. Four property events are created on first use and can also be found by name.
KaPropInfo::KaPropInfo()
    : KaEventSource(kPropertySource),
      node(new KaInterface(this, nullptr, nullptr, kSubTypeLibrary)) {}

KaPropInfo::~KaPropInfo() {
    releaseDescriptorNode(node);
    delete subPropertyClass;
    releaseName(name, nameOwned);
    hostRelease(description);
}

const char* KaPropInfo::getDescription() { return description; }

void KaPropInfo::setDescription(const char* text) {
    // Duplicated before the old text is released, so text may be the current description and a
    // failed allocation changes nothing.
    char* copy = duplicateOrThrow(text);
    hostRelease(description);
    description = copy;
}

KaClass* KaPropInfo::getClass() const {
    // Descriptor node, properties container, class node.
    KaInterface* container = node->getUp();
    // A descriptor not yet placed in a class has no container, or a container without a parent;
    // both cases return null.
    KaInterface* classNode = container ? container->getUp() : nullptr;
    return classNode ? static_cast<KaClass*>(classNode->getObject()) : nullptr;
}

bool KaPropInfo::isRuntime() { return false; }

KaInterface* KaPropInfo::getInterface() const {
    // Once the node has its meta-class there is nothing left to adopt.
    if (!node->getDatabaseClass()) [[unlikely]]
        adoptMetaClass(node, MetaClassKind::kProperty);
    return node;
}

void KaPropInfo::applyFactoryDefault(KaInterface* instance, KaErrorStatus* status) {
    FirstFailure failure;
    failure.run([&] { applyFactoryDefault(instance); });
    failure.record(status);
}

// The base has no data type, so code that asks for one must handle null, as getSubPropertyClass
// and canContainKaInterfaces do.
KaDataType* KaPropInfo::getDataType(KaInterface*) { return nullptr; }
// Lookup by flag name answers false here even though the predicates below mostly answer true, so
// the two forms agree only where a subclass overrides them.
bool KaPropInfo::getAccess(const char*) { return false; }
void KaPropInfo::setAccess(const char*, bool) {}
bool KaPropInfo::isExternalGetAccess() { return true; }
bool KaPropInfo::isExternalSetAccess() { return true; }
bool KaPropInfo::isInternalGetAccess() { return true; }
bool KaPropInfo::isInternalSetAccess() { return true; }
bool KaPropInfo::isInitAccess() { return true; }
// KaDefaultsManager asks this before it accepts or removes a user default, and throws
// DefaultAccessException on false.
bool KaPropInfo::isDefaultAccess() { return true; }
bool KaPropInfo::isResetAccess() { return true; }
bool KaPropInfo::isSerializeAccess() { return true; }
bool KaPropInfo::isCopyAccess() { return true; }
bool KaPropInfo::isListenerAccess() { return true; }
bool KaPropInfo::isAbortSetAccess() { return true; }
bool KaPropInfo::isInspectAccess() { return true; }
bool KaPropInfo::isGrandfathered() { return false; }
bool KaPropInfo::isVisible() { return true; }

bool KaPropInfo::isReadOnly() {
    KaClass* cls = getClass();
    // A descriptor outside a class counts as writable.
    return cls && cls->isReadOnly();
}

KaPropInfo* KaPropInfo::getGrandfatheredProp(double) { return this; }
KaGetFunction* KaPropInfo::getGetFunction() { return nullptr; }

void KaPropInfo::setGetFunction(KaGetFunction*) {
    // The base has nowhere to keep a function, so even a null argument throws; a subclass that
    // supports get functions overrides this. The exception is thrown as a pointer, so handlers
    // must catch it as one.
    throw new ErrorIdException(makeMessageId(kClassComponent, "ModifyGet"));
}

KaSetFunction* KaPropInfo::getSetFunction() { return nullptr; }

void KaPropInfo::setSetFunction(KaSetFunction*) {
    throw new ErrorIdException(makeMessageId(kClassComponent, "ModifySet"));
}

void* KaPropInfo::getValueE(KaDatabaseClient* client, KaInterface* instance,
                            KaErrorStatus* status) {
    // Stays null if getValue throws, so the caller must consult the status to tell a failure from
    // a null value.
    void* value = nullptr;
    FirstFailure failure;
    failure.run([&] { value = getValue(client, instance); });
    failure.record(status);
    return value;
}

void KaPropInfo::setValueE(KaDatabaseClient* client, KaInterface* instance, void* value,
                           KaErrorStatus* status) {
    FirstFailure failure;
    failure.run([&] { setValue(client, instance, value); });
    // The status may be null: KaDefaultsManager applies its defaults that way.
    failure.record(status);
}

void KaPropInfo::releaseValue(KaDatabaseClient*, KaInterface*, void*) {}

KaClass* KaPropInfo::getSubPropertyClass(KaInterface* instance) {
    // The wrapper is built once and owned by this descriptor. A null outcome is not cached, so a
    // later call, perhaps with another instance, tries again; after the first success the instance
    // no longer matters.
    if (subPropertyClass) return subPropertyClass;
    KaDataType* type = getDataType(instance);
    SubPropertyType* fields = type ? type->getSubPropertyType() : nullptr;
    KaClass* plain = fields ? fields->getSubPropertyClass() : nullptr;
    if (plain) subPropertyClass = new KaSubPropertyClass(plain, this);
    return subPropertyClass;
}

KaPropInfo* KaPropInfo::getSuperProperty() { return nullptr; }

bool KaPropInfo::canContainKaInterfaces(KaInterface* instance) {
    KaDataType* type = getDataType(instance);
    return type && type->canContainKaInterfaces();
}

void KaPropInfo::setName(const char* newName, bool copy) {
    assignName(name, nameOwned, newName, copy);
}

KaEventInfo* KaPropInfo::propertyPreGetEvent() {
    // A function-local static is initialised once, even with concurrent first calls, so callers
    // share one event object and may compare it by pointer.
    static KaEventInfo* event = new InternalEventInfo("PropertyPreGet");
    return event;
}

KaEventInfo* KaPropInfo::propertyPreSetEvent() {
    static KaEventInfo* event = new InternalEventInfo("PropertyPreSet");
    return event;
}

KaEventInfo* KaPropInfo::propertyPostGetEvent() {
    static KaEventInfo* event = new InternalEventInfo("PropertyPostGet");
    return event;
}

KaEventInfo* KaPropInfo::propertyPostSetEvent() {
    static KaEventInfo* event = new InternalEventInfo("PropertyPostSet");
    return event;
}

KaEventInfo* KaPropInfo::getInternalEvent(const char* eventName) {
    // Built on the first lookup, which also creates the four events. Each event is stored under
    // its own name.
    static Hashtable* table = [] {
        auto* t = new Hashtable(50);
        for (KaEventInfo* e : {propertyPreGetEvent(), propertyPreSetEvent(), propertyPostGetEvent(),
                               propertyPostSetEvent()})
            t->put(e->getName(), e);
        return t;
    }();
    return eventName ? static_cast<KaEventInfo*>(table->get(eventName)) : nullptr;
}

}  // namespace kad
