// TypeKaClass.hpp - "schema.type" and "schema.EnumType", the meta-classes of data-type nodes.
//
// The node the type repository gives a data type has the class "type",
// which names the type ("Name") and saves it by name. "EnumType" derives
// from it for enumerated string types: its properties list the strings and
// values, and constructing it with a name and strings (and optionally
// values) defines and registers a new enumeration. Type nodes refuse
// destruction; the types live as long as they are registered.
#pragma once

#include "kad/classmodel/KaClass.hpp"
#include "kad/kad.h"

namespace kad {

class KAD_API TypeKaClass : public KaClass {
public:
    /// The one meta-class, made on first request.
    static TypeKaClass* getInstance();

    /// Both forms create nothing: type nodes come from the type repository.
    KaInterface* createClassSpecificObject(KaInterface* parent) override;
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    bool canOtherClassContainThisClass(KaClass*) override { return false; }
    bool canThisClassContainOtherClass(KaClass*) override { return false; }
    bool isOkToDestroy(KaDatabaseClient*, KaInterface*) override { return false; }
    /// Takes the type out of the repository and deletes it.
    void destroyObject(KaInterface* node) override;

protected:
    /// A subclass named `literalName` below `super`, with members of its own.
    TypeKaClass(const char* literalName, TypeKaClass* super);

private:
    TypeKaClass();
};

class KAD_API EnumTypeKaClass final : public TypeKaClass {
public:
    /// The one meta-class, made on first request with its superclass.
    static EnumTypeKaClass* getInstance();

    /// (name, strings[, values]): a new registered enumerated string type; a
    /// new reference to its node. Throws TypeRedefinedException* for a taken
    /// name, ErrorIdException* "TARSEL:class:EmptyEnum" for a null or empty
    /// string and "TARSEL:class:NonUniqueEnum" for a repeated one (ignoring
    /// case), with nothing registered, and ConstructorMissingArgException*
    /// without a name or strings.
    KaInterface* createClassSpecificObject(KaInterface* parent, void** args, int nargs) override;
    using TypeKaClass::createClassSpecificObject;

private:
    EnumTypeKaClass();
};

}  // namespace kad

// kaGetTypeClass(), "schema.type" for C callers, is declared in kad/kad.h.
