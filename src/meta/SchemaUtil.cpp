// SchemaUtil.cpp - the "schema" package, its meta-classes, and how nodes find them.
//
// When KaD is loaded the meta layer installs the one meta-class lookup of
// the class model, so that every class and package node takes its
// meta-class here, and makes the package with its meta-classes, so that
// they exist before any caller arrives.
#include "kad/meta/SchemaUtil.hpp"

#include "classmodel/ClassModelUpcalls.hpp"
#include "classmodel/PlainMetaClasses.hpp"
#include "kad/classmodel/KaApplication.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/meta/AppInfoKaClass.hpp"
#include "kad/meta/ClassInfoKaClass.hpp"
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
        case MetaClassKind::kEvent:
        case MetaClassKind::kMethod:
            break;
    }
    return plainMetaClass(kind);
}

}  // namespace

// The schema package's meta-classes replace the plain ones, and the package
// exists before any caller arrives.
void loading::createSchemaPackage() {
    setMetaClassLookup(schemaMetaClass);
    SchemaUtil::getSchemaApp();
}

KaApplication* SchemaUtil::getSchemaApp() {
    if (gSchemaApp) return gSchemaApp;
    gSchemaApp = new KaApplication("schema", false);
    gSchemaApp->setup();
    getClassOfSchemaClass();
    getClassOfSchemaApp();
    return gSchemaApp;
}

KaClass* SchemaUtil::getClassOfSchemaApp() { return AppInfoKaClass::getInstance(); }

KaClass* SchemaUtil::getClassOfSchemaClass() { return ClassInfoKaClass::getInstance(); }

KaClass* SchemaUtil::getClassOfSchemaProp() { return plainMetaClass(MetaClassKind::kProperty); }

KaClass* SchemaUtil::getClassOfSchemaEvent() { return plainMetaClass(MetaClassKind::kEvent); }

KaClass* SchemaUtil::getClassOfSchemaMethod() { return plainMetaClass(MetaClassKind::kMethod); }

bool SchemaUtil::isSchemaObject(KaInterface* node) {
    KaClass* cls = node ? node->getDatabaseClass() : nullptr;
    if (!cls) return false;
    for (KaClass* meta : {getClassOfSchemaApp(), getClassOfSchemaClass(), getClassOfSchemaProp(),
                          getClassOfSchemaMethod(), getClassOfSchemaEvent()})
        if (meta::isKindOf(cls, meta)) return true;
    return false;
}

}  // namespace kad
