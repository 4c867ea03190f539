// AppInfoKaClass.hpp - "schema.package", the meta-class of package nodes.
//
// A package's node has this class; its properties read and write the
// package ("Name", "DefaultDatabase", "Classes", "Functions", "JavaPackage",
// "Documented") and its methods query it ("findclass", "database",
// "anyClassesInUse", "anyClassesLoaded", "clearClasses", and "saveobj" /
// "loadobj" for the saved form). Constructing it with a name makes and
// registers a package made from host code; destroying a package's node
// deletes the package, which the node refuses while the package is kept or
// one of its classes is read-only.
#pragma once

#include "kad/classmodel/KaClass.hpp"

namespace kad {

class KAD_API AppInfoKaClass final : public KaClass {
public:
    /// The one meta-class, made on first request (SchemaUtil::getClassOfSchemaApp).
    static AppInfoKaClass* getInstance();

    /// Throws ErrorIdException* "TARSEL:class:PackageNeedsName".
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    /// A new KaRuntimeApplication named args[0], registered, with its default
    /// database; a new reference to its node. Throws
    /// "TARSEL:class:PackageNeedsName" without a name (none, null or empty) and
    /// ApplicationRedefinedException* for a taken name.
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }
    /// False while the package is kept or one of its local classes is read-only.
    bool isOkToDestroy(KaDatabaseClient* client, KaInterface* node) override;
    /// Deletes the package behind the node.
    void destroyObject(KaInterface* node) override;

private:
    AppInfoKaClass();
};

}  // namespace kad
