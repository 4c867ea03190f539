// ClassModelUpcalls.cpp - the class model's upward calls, and what it installs when loaded.
//
// At load the class model answers the calls nodes make into classes and
// descriptors, lets exceptions name properties and classes, and creates its
// fixed event descriptors, so that they exist before any caller arrives.
#include "classmodel/ClassModelUpcalls.hpp"

#include <string>

#include "foundation/ExceptionSubjects.hpp"
#include "instances/CoreLoad.hpp"
#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaInstancePropInfo.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/classmodel/KaPropInfoTemplate.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

namespace {

MetaClassLookup gMetaClassLookup = nullptr;

KaClass* eventMetaClass() { return metaClassOf(MetaClassKind::kEvent); }

/// Whether `cls` is `base` or derives from it.
bool isKindOf(KaClass* cls, KaClass* base) {
    for (KaClass* c = cls; c; c = c->getSuperClass())
        if (c == base) return true;
    return false;
}

// Answers to the calls nodes make into the class model.

KaDatabase* defaultDatabase(KaClass* cls) {
    auto lookup = classModelUpcalls().packageDefaultDatabase;
    return cls->getPackage() && lookup ? lookup(cls->getPackage()) : nullptr;
}

KaClass* classOfClassNode(KaInterface* node) {
    // Only a node whose class is the class meta-class stands for a class.
    KaClass* meta = metaClassOf(MetaClassKind::kClass);
    if (!meta || !isKindOf(node->getDatabaseClass(), meta)) return nullptr;
    return static_cast<KaClass*>(node->getObject());
}

// An instance of `cls` is going. One walk up the class chain tells both
// whether the node stands for a class and whether any class listens; most
// instances are neither and leave here.
void instanceBeingDestroyed(KaClass* cls, KaDatabaseClient* client, KaInterface* node) {
    KaClass* meta = metaClassOf(MetaClassKind::kClass);
    bool heard = false;
    for (KaClass* c = node->getDatabaseClass(); c; c = c->getSuperClass()) {
        if (c == meta) {
            // A class node going while its class is in use leaves it the descriptors.
            if (auto* described = static_cast<KaClass*>(node->getObject()))
                described->classNodeBeingDestroyed();
            cls->notifyInstanceBeingDestroyed(client, node);
            return;
        }
        if (c->getListenerManager()) heard = true;
    }
    if (cls != node->getDatabaseClass()) heard = true;  // not expected: let the class look
    KaDatabase* db = node->getDatabase();
    if (heard || (db && db->getListenerManager())) cls->notifyInstanceBeingDestroyed(client, node);
}

bool isCaseSensitiveInstanceProperty(KaPropInfo* prop) {
    auto* instanceProp = dynamic_cast<KaInstancePropInfo*>(prop);
    return instanceProp && instanceProp->isCaseSensitive();
}

void installNodeUpcalls() {
    NodeUpcalls& up = nodeUpcalls();
    up.countInstance = [](KaClass* cls, int delta) { cls->countInstance(delta); };
    up.defaultDatabase = defaultDatabase;
    up.findClassProperty = [](KaClass* cls, const char* name, bool noWarning) {
        return cls->getProperty(name, noWarning);
    };
    up.unlinkInstance = [](KaClass* cls, KaInterface* node) { cls->unlink(node); };
    up.notifyClassListeners = [](KaClass* cls, KaDatabaseClient* client, const KaEventInfo* info,
                                 KaEvent* event) { cls->notifyEvent(client, cls, info, event); };
    up.isOkToDestroy = [](KaClass* cls, KaDatabaseClient* client, KaInterface* node) {
        return cls->isOkToDestroy(client, node);
    };
    up.notifyInstanceBeingDestroyed = instanceBeingDestroyed;
    up.destroyObject = [](KaClass* cls, KaInterface* node) { cls->destroyObject(node); };
    up.isReadOnlyClass = [](KaClass* cls) { return cls->isReadOnly(); };
    up.classOfClassNode = classOfClassNode;
    up.classInternalEvent = [](const KaEventSource*, const char* name) {
        return KaClass::getInternalEvent(name);
    };
    up.propertyInternalEvent = [](const KaEventSource*, const char* name) {
        return KaPropInfo::getInternalEvent(name);
    };
    up.propertyName = [](KaPropInfo* prop) { return prop->getName(); };
    up.propertyNode = [](KaPropInfo* prop) { return prop->getInterface(); };
    up.isCaseSensitiveInstanceProperty = isCaseSensitiveInstanceProperty;
}

// How exceptions name their subjects.

std::string propertyName(const KaPropInfo* prop) {
    const char* name = prop ? prop->getName() : nullptr;
    return name ? name : "";
}

std::string propertyClassName(const KaPropInfo* prop) {
    KaClass* cls = prop ? prop->getClass() : nullptr;
    const char* name = cls ? cls->getFullName() : nullptr;
    return name ? name : "instance";
}

std::string classFullName(const KaClass* cls) {
    const char* name = cls ? const_cast<KaClass*>(cls)->getFullName() : nullptr;
    return name ? name : "";
}

}  // namespace

void loading::installClassModelAnswers() {
    installNodeUpcalls();
    installExceptionSubjects({propertyName, propertyClassName, classFullName});
}

void loading::createFixedDescriptors() {
    KaInterface::getInternalEvent(nullptr);
    KaClass::getInternalEvent(nullptr);
    KaPropInfo::getInternalEvent(nullptr);
    KaPropInfoTemplate::standardFlagIndex("");
}

ClassModelUpcalls& classModelUpcalls() {
    static ClassModelUpcalls table;
    return table;
}

void setMetaClassLookup(MetaClassLookup lookup) {
    gMetaClassLookup = lookup;
    // Event descriptors ask the node layer's table for their meta-class.
    nodeUpcalls().eventMetaClass = lookup ? eventMetaClass : nullptr;
}

MetaClassLookup metaClassLookup() { return gMetaClassLookup; }

KaClass* metaClassOf(MetaClassKind kind) {
    return gMetaClassLookup ? gMetaClassLookup(kind) : nullptr;
}

void adoptMetaClass(KaInterface* node, MetaClassKind kind) {
    if (node->getDatabaseClass() || node->getState() >= KaInterface::kBeingDestroyed) return;
    if (KaClass* meta = metaClassOf(kind)) node->setDatabaseClass(meta);
}

}  // namespace kad
