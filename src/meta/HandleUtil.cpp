// HandleUtil.cpp - the "handle" package, its classes, and how database, transaction and operation nodes find theirs.
#include "kad/meta/HandleUtil.hpp"

#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/events/EventDataClasses.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/meta/HandleClasses.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/types/HandleTypes.hpp"
#include "kad/types/StringTypes.hpp"
#include "meta/MetaLoad.hpp"

namespace kad {

namespace {

// Builds the "handle" package on first request and answers which class a database, operation,
// transaction or event-data node has. The class getters hold no state here: they forward to a
// class's own getInstance or ask getEventDataClass for a kind. The install step passes three
// getters to the upcall table, and getHandleApp uses the same getters to fill the package. The
// pointer below is the only shared state; once it is set, later calls return it unchanged.
KaApplication* gHandleApp = nullptr;

}  // namespace

// Before any database, transaction or operation node exists, so that every
// such node gets its class here.
void loading::installHandleClasses() {
    InstanceUpcalls& up = instanceUpcalls();
    // The table receives the functions, not their results, so no class is requested during
    // installation.
    up.databaseClass = HandleUtil::getClassOfDatabase;
    up.operationClass = HandleUtil::getClassOfOperation;
    up.transactionClass = HandleUtil::getClassOfTransaction;
}

KaApplication* HandleUtil::getHandleApp() {
    if (gHandleApp) return gHandleApp;
    // The result is dropped: the call matters because it requests the schema package before the
    // handle classes.
    SchemaUtil::getSchemaApp();
    // Stored before the getters below run, so a nested getHandleApp call gets this package, though
    // still without its classes, instead of building a second one.
    gHandleApp = new KaApplication("handle", true);
    KaClass* classes[] = {
        getClassOfOperation(),
        getClassOfTransaction(),
        getClassOfDatabase(),
        getClassOfEventData(),
        getClassOfClassEventData(),
        getClassOfChildEventData(),
        getClassOfParentEventData(),
        getClassOfPropertyEventData(),
        getClassOfPropertySetEventData(),
    };
    for (KaClass* cls : classes) gHandleApp->addLocalClass(cls);
    // The host constructs "EventData" from a source handle and an event name.
    KaClass* eventData = getClassOfEventData();
    // Added only while the class has no constructor signature, so one that already has some is
    // left as it is.
    if (eventData->getConstructorSignatures()->count == 0) {
        auto* signature = new KaMethodSignature;
        signature->addArgument(KaInterfaceType::getType(), nullptr);
        signature->addArgument(StringType::getType(), nullptr);
        eventData->addConstructorSignature(signature);
    }
    return gHandleApp;
}

KaClass* HandleUtil::getClassOfOperation() { return OperationKaClass::getInstance(); }
KaClass* HandleUtil::getClassOfTransaction() { return TransactionKaClass::getInstance(); }
KaClass* HandleUtil::getClassOfDatabase() { return DatabaseKaClass::getInstance(); }
KaClass* HandleUtil::getClassOfEventData() { return getEventDataClass(EventDataKind::kEventData); }
KaClass* HandleUtil::getClassOfClassEventData() {
    return getEventDataClass(EventDataKind::kClassEventData);
}
KaClass* HandleUtil::getClassOfChildEventData() {
    return getEventDataClass(EventDataKind::kChildEventData);
}
KaClass* HandleUtil::getClassOfParentEventData() {
    return getEventDataClass(EventDataKind::kParentEventData);
}
KaClass* HandleUtil::getClassOfPropertyEventData() {
    return getEventDataClass(EventDataKind::kPropertyEventData);
}
KaClass* HandleUtil::getClassOfPropertySetEventData() {
    return getEventDataClass(EventDataKind::kPropertySetEventData);
}

}  // namespace kad
