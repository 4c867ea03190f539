// EventInfoKaClass.cpp - "schema.event": event descriptor nodes, their properties, run-time event construction.
#include "kad/meta/EventInfoKaClass.hpp"

#include <iterator>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaRuntimeEventInfo.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/types/HandleTypes.hpp"
#include "kad/types/ListTypes.hpp"
#include "kad/types/StringTypes.hpp"
#include "meta/MetaDescriptors.hpp"

namespace kad {

namespace {

using meta::MetaMethodInfo;
using meta::MetaPropInfo;
using Flag = KaPropInfoTemplate::StandardFlag;

// Set by the constructor and tested by getInstance, which builds the class on first use.
EventInfoKaClass* gClassOfEvent = nullptr;

// An unchecked cast, so the node must be an event node. It is also a template argument of the save
// method registered in the constructor, so its signature cannot change without that template
// following.
KaEventInfo* eventOf(KaInterface* node) {
    return node ? static_cast<KaEventInfo*>(node->getObject()) : nullptr;
}

using meta::classError;

class EventInfoNamePI final : public MetaPropInfo {
public:
    EventInfoNamePI() : MetaPropInfo("Name", StringType::getType(), {Flag::kPublicSet}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaEventInfo* event = eventOf(node);
        return event ? const_cast<char*>(event->getName()) : nullptr;
    }
};

class EventInfoEventDataDescriptionPI final : public MetaPropInfo {
public:
    EventInfoEventDataDescriptionPI()
        : MetaPropInfo("EventDataDescription", StringType::getType(), {}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaEventInfo* event = eventOf(node);
        return event ? const_cast<char*>(event->getEventDataDescription()) : nullptr;
    }
};

}  // namespace

EventInfoKaClass* EventInfoKaClass::getInstance() {
    if (!gClassOfEvent) new EventInfoKaClass;  // the constructor stores itself
    return gClassOfEvent;
}

EventInfoKaClass::EventInfoKaClass() {
    // Must come before the registration: anything reached from there that asks for the instance
    // then finds this object and does not build another.
    gClassOfEvent = this;
    meta::addSchemaClass(this, "event");
    KaPropInfo* properties[] = {new EventInfoNamePI, new EventInfoEventDataDescriptionPI};
    addProperties(properties, static_cast<int>(std::size(properties)));
    // The two methods reach an event by different routes: saving starts from an event node and
    // goes through eventOf, while loading is given KaClass::getEvent for the lookup and a message
    // key for an event that is not found.
    meta::addSaveLoadMethods(
        this, new meta::MemberSaveobjMI<KaEventInfo, eventOf>, StringVectorType::getType(),
        new meta::MemberLoadobjMI(&KaClass::getEvent, "UnknownEvent"), StringType::getType());
    // The order of class handle and name is the order in which createClassSpecificObject reads
    // args[0] and args[1].
    auto* signature = new KaMethodSignature;
    signature->addArgument(KaInterfaceType::getType(SchemaUtil::getClassOfSchemaClass()), nullptr);
    signature->addArgument(StringType::getType(), nullptr);
    addConstructorSignature(signature);
}

// Ends in an error every time: the count of 0 passed on is below 2, so the longer form throws
// EventNeedsName.
KaInterface* EventInfoKaClass::createClassSpecificObject(KaInterface* parent) {
    return createClassSpecificObject(parent, nullptr, 0);
}

KaInterface* EventInfoKaClass::createClassSpecificObject(KaInterface*, void** args, int nargs) {
    // One argument is reported as a missing name even if it is no class node, because the count is
    // tested first. Arguments after the second are not looked at.
    if (nargs < 2 || !args) throw classError("EventNeedsName");
    auto* classNode = static_cast<KaInterface*>(args[0]);
    // Only a class node has a class behind it.
    if (!classNode || !classNode->getObject() ||
        !meta::isKindOf(classNode->getDatabaseClass(), SchemaUtil::getClassOfSchemaClass()))
        throw classError("InvalidEventParent");
    auto* cls = static_cast<KaClass*>(classNode->getObject());
    // Tested before the event is allocated, so a refused class is left untouched and nothing has
    // to be cleaned up.
    if (cls->isReadOnly()) throw new ReadOnlyClassException(cls->getName());
    auto* name = static_cast<const char*>(args[1]);
    if (!name || !*name) throw classError("EventNeedsName");
    auto* event = new KaRuntimeEventInfo(name);
    // Until the class takes it, the creation reference is ours: dropping it
    // deletes the event.
    NodeRef created = NodeRef::adopt(event->getInterface());
    try {
        cls->addEvent(event);
    } catch (...) {
        // addEvent can throw after the class has already taken the event, and a set class pointer
        // shows that it did. The reference is then given up without being dropped; dropping it
        // would delete an event that the class still holds.
        if (event->getClass()) (void)created.release();  // the container took it
        throw;
    }
    (void)created.release();
    // The creation reference now belongs to the class, so the caller needs a second one; releasing
    // that later leaves the event in place.
    return event->getInterface()->getReference();
}

// Read-only events stay; a node without an event behind it may always go.
bool EventInfoKaClass::isOkToDestroy(KaDatabaseClient*, KaInterface* node) {
    KaEventInfo* event = eventOf(node);
    return !event || !event->isReadOnly();
}

// Needs no null test, since deleting a null pointer does nothing.
void EventInfoKaClass::destroyObject(KaInterface* node) { delete eventOf(node); }

}  // namespace kad
