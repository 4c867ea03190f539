// SchemaUtil.cpp - the "schema" package, its meta-classes, and how nodes find them.
//
// When KaD is loaded the meta layer installs the one meta-class lookup of
// the class model, so that every class, package and descriptor node takes
// its meta-class here, and makes the built-in packages with their classes,
// so that they exist before any caller arrives.
#include "kad/meta/SchemaUtil.hpp"

#include "classmodel/ClassModelUpcalls.hpp"
#include "kad/classmodel/KaApplication.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/meta/AppInfoKaClass.hpp"
#include "kad/meta/ClassInfoKaClass.hpp"
#include "kad/meta/EventInfoKaClass.hpp"
#include "kad/meta/HandleUtil.hpp"
#include "kad/meta/MethodInfoKaClass.hpp"
#include "kad/meta/PropInfoKaClass.hpp"
#include "kad/meta/TypeKaClass.hpp"
#include "meta/MetaDescriptors.hpp"
#include "meta/MetaLoad.hpp"

namespace kad {

namespace {

KaApplication* gSchemaApp = nullptr;

KaClass* schemaMetaClass(MetaClassKind kind) {
    switch (kind) {
        case MetaClassKind::kClass:
            return SchemaUtil::getClassOfSchemaClass();
        case MetaClassKind::kPackage:
            return SchemaUtil::getClassOfSchemaApp();
        case MetaClassKind::kProperty:
            return SchemaUtil::getClassOfSchemaProp();
        case MetaClassKind::kEvent:
            return SchemaUtil::getClassOfSchemaEvent();
        case MetaClassKind::kMethod:
            return SchemaUtil::getClassOfSchemaMethod();
    }
    return nullptr;
}

}  // namespace

// Every class and descriptor node takes its meta-class here from now on, and
// both built-in packages exist before any caller arrives.
void loading::createBuiltInPackages() {
    setMetaClassLookup(schemaMetaClass);
    // The enumeration meta-class brings up its superclass, whose
    // registration brings up the package with its meta-classes.
    EnumTypeKaClass::getInstance();
    TypeKaClass::getInstance();
    HandleUtil::getHandleApp();
    SchemaUtil::getSchemaApp();
}

KaApplication* SchemaUtil::getSchemaApp() {
    if (gSchemaApp) return gSchemaApp;
    gSchemaApp = new KaApplication("schema", false);
    gSchemaApp->setup();
    getClassOfSchemaProp();
    getClassOfSchemaMethod();
    getClassOfSchemaEvent();
    getClassOfSchemaClass();
    getClassOfSchemaApp();
    return gSchemaApp;
}

KaClass* SchemaUtil::getClassOfSchemaApp() { return AppInfoKaClass::getInstance(); }

KaClass* SchemaUtil::getClassOfSchemaClass() { return ClassInfoKaClass::getInstance(); }

KaClass* SchemaUtil::getClassOfSchemaProp() { return PropInfoKaClass::getInstance(); }

KaClass* SchemaUtil::getClassOfSchemaEvent() { return EventInfoKaClass::getInstance(); }

KaClass* SchemaUtil::getClassOfSchemaMethod() { return MethodInfoKaClass::getInstance(); }

bool SchemaUtil::isSchemaObject(KaInterface* node) {
    KaClass* cls = node ? node->getDatabaseClass() : nullptr;
    if (!cls) return false;
    for (KaClass* meta : {getClassOfSchemaApp(), getClassOfSchemaClass(), getClassOfSchemaProp(),
                          getClassOfSchemaMethod(), getClassOfSchemaEvent()})
        if (meta::isKindOf(cls, meta)) return true;
    return false;
}

}  // namespace kad
