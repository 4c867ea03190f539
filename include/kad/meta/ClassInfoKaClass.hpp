// ClassInfoKaClass.hpp - "schema.class", the meta-class of class nodes.
//
// Every class's node has this class. Its properties read and write the
// class (name, package, description, flags, related classes, descriptor
// lists) and its methods query it ("findprop", "findevent",
// "isDerivedFrom", "createJavaInterface"). Constructing it with a package
// handle, a name and optionally a superclass handle defines a run-time class
// in that package. Destroying a class's node deletes the class, which the
// node refuses while the class is read-only (it has instances or
// subclasses, or is compiled).
#pragma once

#include "kad/classmodel/KaClass.hpp"

namespace kad {

class KAD_API ClassInfoKaClass final : public KaClass {
public:
    /// The one meta-class, made on first request (SchemaUtil::getClassOfSchemaClass).
    static ClassInfoKaClass* getInstance();

    /// Throws ErrorIdException* "TARSEL:class:ClassNeedsName".
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    /// (package node, name[, superclass node]): a new run-time class in the
    /// package; a new reference to its node. Throws "TARSEL:class:" +
    /// ClassNeedsName, InvalidPackageHandle, EmptyClass, InvalidSuperclass
    /// or TooManyClassArgs, checked in that order, and what adding the class
    /// to the package throws (ClassRedefinedException* for a taken name), in
    /// which case the class is gone again.
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }
    /// True for a node without class object, else whether the class is not read-only.
    bool isOkToDestroy(KaDatabaseClient* client, KaInterface* node) override;
    /// Deletes the class behind the node.
    void destroyObject(KaInterface* node) override;

private:
    ClassInfoKaClass();
};

}  // namespace kad
