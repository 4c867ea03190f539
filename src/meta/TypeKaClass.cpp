// TypeKaClass.cpp - "schema.type" and "schema.EnumType": type nodes, their properties, enumeration construction.
#include "kad/meta/TypeKaClass.hpp"

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/foundation/Enumeration.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/PartialStringMatchTable.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/types/EnumStringType.hpp"
#include "kad/types/HandleTypes.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/ListTypes.hpp"
#include "kad/types/StringTypes.hpp"
#include "meta/MetaDescriptors.hpp"

namespace kad {

namespace {

using meta::ComputedMetaPropInfo;
using meta::MetaMethodInfo;
using meta::MetaPropInfo;
using Flag = KaPropInfoTemplate::StandardFlag;

// Publishes data types as nodes of the class "type", and enumerations made by callers as nodes of
// its subclass "EnumType". A node's object is the KaDataType itself. The type repository obtains
// and discards its nodes through the two functions installed by the TypeKaClass constructor, so
// the repository and this class share one lifetime protocol: clearing a node's object parts it
// from its type, and destroying a node that still has one deletes the type. Constructing an
// enumeration checks the arguments, registers the new type and then moves its node to "EnumType".
// The superclass must exist before the enumeration class is built.
TypeKaClass* gClassOfType = nullptr;
EnumTypeKaClass* gClassOfEnumType = nullptr;

// The cast is unchecked, so the node's object must be a KaDataType. Null means no node, or a node
// already parted from its type.
KaDataType* typeOf(KaInterface* node) {
    return node ? static_cast<KaDataType*>(node->getObject()) : nullptr;
}

using meta::classError;

// ---- Type nodes ------------------------------------------------------------------------------

// The repository's nodes for its types: the type as object, no database,
// the class "type".
KaInterface* createTypeNode(KaDataType* type) {
    // Owned until handed over, so a class change that fails frees the node.
    NodeRef node = NodeRef::adopt(new KaInterface(type, nullptr, nullptr, kSubTypeLibrary));
    // Without the meta-class the node simply keeps what its constructor gave it.
    if (gClassOfType) {
        node->setDatabaseClass(gClassOfType);
        node->setDatabase(nullptr);  // a type belongs to no database
    }
    return node.release();
}

// The object is cleared before the release because destroyObject deletes the type of a node that
// still has one. Here only the node is to go.
void discardTypeNode(KaInterface* node) {
    node->setObject(nullptr);  // the type goes its own way
    KaInterface::releaseReference(node);
}

// ---- Properties --------------------------------------------------------------------------

class TypeNamePI final : public MetaPropInfo {
public:
    TypeNamePI() : MetaPropInfo("Name", StringType::getType(), {Flag::kPublicSet}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaDataType* type = typeOf(node);
        // The type's own string is passed out, not a copy.
        return type ? const_cast<char*>(type->getName()) : nullptr;
    }
};

class EnumTypeStringsPI final : public ComputedMetaPropInfo {
public:
    EnumTypeStringsPI()
        : ComputedMetaPropInfo("Strings", StringVectorType::getType(), {Flag::kPublicSet}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaDataType* type = typeOf(node);
        EnumerationType* enumeration = type ? type->getEnumerationType() : nullptr;
        // Types that are not enumerations read as null, which differs from an enumeration without
        // strings: that one gives an empty list.
        if (!enumeration) return nullptr;
        auto strings = std::make_unique<StringVector>();
        // The caller owns the enumeration returned and frees it through the unique_ptr. The loop
        // also accepts null, as having no values.
        std::unique_ptr<Enumeration> values(type->getPossibleValues());
        while (values && values->hasMoreElements())
            strings->addElement(enumeration->getEnumString(values->nextElement()));
        return strings.release();
    }
};

class EnumTypeValuesPI final : public ComputedMetaPropInfo {
public:
    EnumTypeValuesPI()
        : ComputedMetaPropInfo("Values", NintsDataType::getType(), {Flag::kPublicSet}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        // Only enumerations numbered by integers have values to list.
        auto* type = dynamic_cast<EnumStringType*>(typeOf(node));
        if (!type) return nullptr;
        std::vector<std::int32_t> ints;
        std::unique_ptr<Enumeration> values(type->getPossibleValues());
        while (values && values->hasMoreElements())
            ints.push_back(*static_cast<const std::int32_t*>(values->nextElement()));
        // The view borrows the vector's memory, so the result has to be a copy made before the
        // vector goes out of scope. For the values 1 and 4 the view has count 2 and points at {1,
        // 4}.
        KaNints view{static_cast<int>(ints.size()), ints.data()};
        return dataType->copy(&view);
    }
};

// ---- Methods ---------------------------------------------------------------------------------

class TypeSaveobjMI final : public MetaMethodInfo {
public:
    TypeSaveobjMI() : MetaMethodInfo("saveobj", kPrivate) {}
    void invokeMethod(KaMethodSignature*, int* nOut, void** outputs, int nIn,
                      void** inputs) override {
        // Cleared first, so that the throws below leave a defined null behind.
        if (outputs) outputs[0] = nullptr;
        KaDataType* type = typeOf(meta::nodeArg(inputs, nIn, 0));
        const char* name = type ? type->getName() : nullptr;
        if (!name) throw classError("SaveobjInvalidObj");
        // The saved form of a type is its name alone. It is duplicated because the output must not
        // share the string that belongs to the type.
        char* copy = hostDuplicateString(name);
        OutOfMemoryException::check(copy == nullptr);
        meta::deliver(nOut, outputs, copy);
    }
};

class TypeLoadobjMI final : public MetaMethodInfo {
public:
    TypeLoadobjMI() : MetaMethodInfo("loadobj", kPrivate) {}
    void invokeMethod(KaMethodSignature*, int* nOut, void** outputs, int nIn,
                      void** inputs) override {
        if (outputs) outputs[0] = nullptr;
        auto* name = nIn > 0 && inputs ? static_cast<const char*>(inputs[0]) : nullptr;
        KaDataType* type = KaTypeRepository::getType(name, true);
        // Loading makes no new type: it finds the existing one by name and takes the repository's
        // node for it. An unknown type and a missing node end in the same exception.
        KaInterface* node = type ? KaTypeRepository::getTypeInterface(type) : nullptr;
        if (!node) throw classError("UnknownType");
        // The caller gets a reference of its own, beside the one the repository relies on.
        meta::deliver(nOut, outputs, node->getReference());
    }
};

}  // namespace

// ---- TypeKaClass -----------------------------------------------------------------------------

TypeKaClass* TypeKaClass::getInstance() {
    if (!gClassOfType) new TypeKaClass;  // the constructor stores itself
    return gClassOfType;
}

TypeKaClass::TypeKaClass() {
    // Set before anything else, so that calls back into getInstance during registration find this
    // object, and createTypeNode has a class to give its nodes.
    gClassOfType = this;
    // Registered first, so that its handle type is named "schema.type".
    meta::addSchemaClass(this, "type");
    // From here on the repository makes and discards its type nodes through the two functions
    // above.
    KaTypeRepository::setTypeInterfaceFunctions(createTypeNode, discardTypeNode);
    KaPropInfo* properties[] = {new TypeNamePI};
    addProperties(properties, static_cast<int>(std::size(properties)));
    meta::addSaveLoadMethods(this, new TypeSaveobjMI, StringType::getType(), new TypeLoadobjMI,
                             StringType::getType());
}

// For subclasses: it sets the name and the superclass but neither registers the class nor touches
// gClassOfType. The subclass adds its own members and registers itself.
TypeKaClass::TypeKaClass(const char* literalName, TypeKaClass* super) {
    setName(literalName, false);
    setSuperClass(super);
}

// A plain type cannot be constructed, and both forms say so with null instead of an exception.
// EnumTypeKaClass overrides the form with arguments.
KaInterface* TypeKaClass::createClassSpecificObject(KaInterface*) { return nullptr; }

KaInterface* TypeKaClass::createClassSpecificObject(KaInterface*, void**, int) { return nullptr; }

// The node is parted from the type first and the repository forgets the type before it is deleted,
// so neither is left with a dead pointer. A node emptied by discardTypeNode returns early, and its
// type lives on.
void TypeKaClass::destroyObject(KaInterface* node) {
    KaDataType* type = typeOf(node);
    if (!type) return;
    node->setObject(nullptr);
    KaTypeRepository::removeType(type);
    delete type;
}

// ---- EnumTypeKaClass -------------------------------------------------------------------------

EnumTypeKaClass* EnumTypeKaClass::getInstance() {
    if (!gClassOfEnumType) {
        TypeKaClass::getInstance();  // the superclass comes first
        // Tested again because bringing up the superclass can lead back here and build this class
        // on the way; a second one must not be made.
        if (!gClassOfEnumType) new EnumTypeKaClass;
    }
    return gClassOfEnumType;
}

// gClassOfType is read as the superclass, so it must already be set; getInstance sees to that.
EnumTypeKaClass::EnumTypeKaClass() : TypeKaClass("EnumType", gClassOfType) {
    gClassOfEnumType = this;
    KaPropInfo* properties[] = {new EnumTypeStringsPI, new EnumTypeValuesPI};
    addProperties(properties, static_cast<int>(std::size(properties)));
    // Two signatures result: name and strings, then name, strings and integer values.
    for (bool withValues : {false, true}) {
        auto* signature = new KaMethodSignature;
        signature->addArgument(StringType::getType(), nullptr);
        signature->addArgument(StringVectorType::getType(), nullptr);
        if (withValues) signature->addArgument(NintsDataType::getType(), nullptr);
        addConstructorSignature(signature);
    }
    // Registered last, when the properties and signatures are already in place.
    SchemaUtil::getSchemaApp()->addLocalClass(this);
}

// Checks come first and building second, so bad arguments are refused before a type exists.
// Success returns a new reference to the repository's node.
KaInterface* EnumTypeKaClass::createClassSpecificObject(KaInterface*, void** args, int nargs) {
    auto* name = nargs > 0 && args ? static_cast<const char*>(args[0]) : nullptr;
    auto* strings = nargs > 1 ? static_cast<StringVector*>(args[1]) : nullptr;
    if (!name || !*name || nargs < 2)
        throw new ConstructorMissingArgException(getName(), "type name and strings");
    if (KaTypeRepository::getType(name, true)) throw new TypeRedefinedException(name);
    auto* values = nargs > 2 ? static_cast<KaNints*>(args[2]) : nullptr;
    // An empty value list counts as none, and the strings are then added without explicit numbers.
    if (values && values->count < 1) values = nullptr;
    // A missing string list gives an enumeration without strings. For two strings, the values {5,
    // 9, 12} number them 5 and 9 and leave 12 unused, while {5} alone is refused below.
    const int count = strings ? strings->count : 0;
    // Values, when given, number the strings one to one.
    if (values && values->count < count)
        throw new ConstructorMissingArgException(getName(), "one value per string");

    {
        PartialStringMatchTable seen;
        for (int i = 0; i < count; ++i) {
            const char* s = strings->elementAt(i);
            if (!s || !*s) throw classError("EmptyEnum");
            // Duplicates are found before the type is made, so a refusal leaves nothing to undo.
            if (seen.containsKey(s)) throw classError("NonUniqueEnum");
            seen.put(s, const_cast<char*>(s));
        }
    }

    std::unique_ptr<EnumStringType> type(new EnumStringType(name));
    for (int i = 0; i < count; ++i) {
        if (values)
            type->addEnumValue(strings->elementAt(i), static_cast<int>(values->values[i]));
        else
            type->addEnumValue(strings->elementAt(i));
    }
    // The unique_ptr still owns the type after this call. If fetching or changing the node fails,
    // the handler first takes the type out of the repository, and only then does the unique_ptr
    // delete it; the other order would leave a dead entry.
    KaTypeRepository::addType(type.get());
    KaInterface* node = nullptr;
    try {
        node = KaTypeRepository::getTypeInterface(type.get());
        OutOfMemoryException::check(node == nullptr);
        // createTypeNode gave the node the general class "type", so it is moved to this one, which
        // has the "Strings" and "Values" properties.
        node->setDatabaseClass(this);
        node->setDatabase(nullptr);
    } catch (...) {
        KaTypeRepository::removeType(type.get());
        throw;
    }
    (void)type.release();  // registered: the repository's node stands for it now
    return node->getReference();
}

}  // namespace kad

// C entry point to the same single class; the first call builds it if nothing else has.
extern "C" KAD_C_API KaClass* kaGetTypeClass(void) { return kad::TypeKaClass::getInstance(); }
