// SchemaUtil.hpp - the "schema" package and the meta-classes it holds.
//
// The package and each meta-class are made on the first request and live
// for the whole process; KaD makes the first requests when it is loaded.
// Every class, package, property, event and method node takes its
// meta-class here on its first getInterface().
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KaApplication;
class KaClass;
class KaInterface;

class KAD_API SchemaUtil {
public:
    SchemaUtil() = delete;

    /// The package "schema", created without setup, stored, then set up and
    /// filled with its meta-classes, so that meta-classes asking for the
    /// package while they are made find it.
    static KaApplication* getSchemaApp();
    /// "schema.package": the meta-class of package nodes.
    static KaClass* getClassOfSchemaApp();
    /// "schema.class": the meta-class of class nodes.
    static KaClass* getClassOfSchemaClass();
    /// "schema.prop": the meta-class of property descriptor nodes.
    static KaClass* getClassOfSchemaProp();
    /// "schema.event": the meta-class of event descriptor nodes.
    static KaClass* getClassOfSchemaEvent();
    /// "schema.method": the meta-class of method descriptor nodes.
    static KaClass* getClassOfSchemaMethod();
    /// Whether the node's class is one of the five meta-classes or derives
    /// from one; false for a node without class.
    static bool isSchemaObject(KaInterface* node);
};

}  // namespace kad
