// PropInfoKaClass.hpp - "schema.prop", the meta-class of property descriptor nodes, and "AccessFlags".
//
// Every property descriptor's node has the class "prop". Its properties
// read and write the descriptor ("Name", "Description", "DataType",
// "FactoryValue", "AccessFlags", "Visible", "GetFunction", "SetFunction",
// "CaseSensitive"). Constructing it with a parent handle, a name and a type
// name adds a run-time property to a class (the parent is a class node) or
// an instance property to one instance (any other node).
//
// The access flags of a descriptor are the fields of "AccessFlags": a
// transient node of the class's own "AccessFlags" class whose object is the
// descriptor, so that one flag can be written as "AccessFlags.PublicSet".
// The view holds the descriptor's node, and reads and writes nothing once
// that node is destroyed.
#pragma once

#include "kad/classmodel/KaClass.hpp"

namespace kad {

class KAD_API PropInfoKaClass final : public KaClass {
public:
    /// The one meta-class, made on first request (SchemaUtil::getClassOfSchemaProp).
    static PropInfoKaClass* getInstance();

    /// Throws ErrorIdException* "TARSEL:class:PropConstructorArgs".
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    /// (parent node, name, type name): a new property of the parent class or
    /// instance; a new reference to the descriptor's node. Throws
    /// "TARSEL:class:" + PropConstructorArgs, PropInvalidParentClass,
    /// PropInvalidDataType, EmptyPropName, ReadOnlyClassException* or
    /// PropNameInUse, checked in that order, and what adding the property
    /// throws, in which case the descriptor is gone again.
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    bool canOtherClassContainThisClass(KaClass*) override { return true; }
    bool canThisClassContainOtherClass(KaClass*) override { return true; }
    /// True for a node without descriptor, else whether the descriptor is not read-only.
    bool isOkToDestroy(KaDatabaseClient* client, KaInterface* node) override;
    /// Deletes the descriptor behind the node.
    void destroyObject(KaInterface* node) override;

private:
    PropInfoKaClass();
};

/// "AccessFlags": the eleven standard access flags of the descriptor behind
/// a node, as "on/off" properties. One such class exists per class that is
/// asked for it (KaClass::getAccessFlagsClass); it belongs to no package.
class KAD_API AccessFlagsKaClass final : public KaClass {
public:
    /// A new access-flags class for the descriptors of `owner`.
    explicit AccessFlagsKaClass(KaClass* owner);

    /// Both throw ErrorIdException* "TARSEL:class:SubPropNoConstruct".
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    bool canOtherClassContainThisClass(KaClass*) override { return false; }
    bool canThisClassContainOtherClass(KaClass*) override { return false; }
    /// Lets go of the descriptor's node: a view only borrows its descriptor.
    void destroyObject(KaInterface* node) override;

    KaClass* getOwner() const { return owner_; }

private:
    KaClass* owner_;
};

}  // namespace kad
