// ClassInfoKaClass.cpp - "schema.class": class nodes, their properties and methods, run-time class construction.
#include "kad/meta/ClassInfoKaClass.hpp"

#include <cstdint>
#include <iterator>

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaApplicationManager.hpp"
#include "kad/classmodel/KaRuntimeClass.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/meta/AppInfoKaClass.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/types/HandleTypes.hpp"
#include "kad/types/ListTypes.hpp"
#include "kad/types/NumberTypes.hpp"
#include "kad/types/StringTypes.hpp"
#include "meta/MetaDescriptors.hpp"

namespace kad {

namespace {

using meta::addOwnedMethod;
using meta::ComputedMetaPropInfo;
using meta::MetaMethodInfo;
using meta::MetaPropInfo;
using meta::NoNodesPropInfo;
using Flag = KaPropInfoTemplate::StandardFlag;

// Null until the constructor of ClassInfoKaClass sets it; describedClass measures node classes
// against it, and getInstance uses it to tell whether the class exists yet.
ClassInfoKaClass* gClassOfClass = nullptr;

// Casts without looking at the node's class, so the caller must already know that it holds a class
// node; handles that arrive as call arguments go through describedClass instead. A null node gives
// null, and the accessors below then return null or ignore the write.
KaClass* classOfNode(KaInterface* node) {
    return node ? static_cast<KaClass*>(node->getObject()) : nullptr;
}

/// The class behind `node` when the node is a class node, else null.
KaClass* describedClass(KaInterface* node) {
    // The kind test has to come before the cast: another sort of node has some other object behind
    // it, and reading that as a KaClass would be undefined.
    if (!node || !node->getObject() || !meta::isKindOf(node->getDatabaseClass(), gClassOfClass))
        return nullptr;
    return classOfNode(node);
}

// Property values travel as void*, so the const of a stored string is cast away. No copy is made
// here: the result points at the same characters, and a receiver must not write through it.
void* text(const char* s) { return const_cast<char*>(s); }

/// Refuses a change to a class that has instances or subclasses, or is read-only.
void checkWritable(KaInterface* node, KaClass* cls) {
    if (cls->isReadOnly()) throw new ReadOnlyClassException(meta::classNameOfNode(node));
}

// Returns the address of the list passed in, so that list must outlive the call; binding the
// parameter to a temporary would leave the result dangling.
StringVector* names(const StringVector& list) { return const_cast<StringVector*>(&list); }

// ---- Properties --------------------------------------------------------------------------

class ClassInfoNamePI final : public MetaPropInfo {
public:
    // The class properties flagged kPublicSet define only getValue, while those without the flag
    // define setValue as well; keep flag and setter in step when adding one.
    ClassInfoNamePI() : MetaPropInfo("Name", StringType::getType(), {Flag::kPublicSet}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaClass* cls = classOfNode(node);
        return cls ? text(cls->getName()) : nullptr;
    }
};

class ClassInfoApplicationPI final : public MetaPropInfo {
public:
    ClassInfoApplicationPI()
        : MetaPropInfo("Package", KaInterfaceType::getType(), {Flag::kPublicSet}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaClass* cls = classOfNode(node);
        KaApplication* package = cls ? cls->getPackage() : nullptr;
        // The declared type is a node handle, so the KaApplication pointer cannot be returned as
        // it is; its name is used to look the package up again through the manager.
        return package ? KaApplicationManager::getApplication(package->getName()) : nullptr;
    }
};

class ClassInfoDescriptionPI final : public MetaPropInfo {
public:
    ClassInfoDescriptionPI() : MetaPropInfo("Description", StringType::getType(), {}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaClass* cls = classOfNode(node);
        return cls ? text(cls->getDescription()) : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        if (KaClass* cls = classOfNode(node)) {
            // Runs before the write, so a refused change leaves the old description in place.
            checkWritable(node, cls);
            cls->setDescription(static_cast<const char*>(value));
        }
    }
};

class ClassInfoAccessFlagsPI final : public MetaPropInfo {
public:
    ClassInfoAccessFlagsPI() : MetaPropInfo("AccessFlags", StringVectorType::getType(), {}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaClass* cls = classOfNode(node);
        return cls ? cls->getAccessFlags() : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        if (KaClass* cls = classOfNode(node)) {
            checkWritable(node, cls);
            cls->setAccessFlags(static_cast<StringVector*>(value));
        }
    }
};

// Built on ComputedMetaPropInfo because getValue makes a new value on each read; the properties on
// plain MetaPropInfo pass on pointers they get from the class.
class ClassInfoGlobalPI final : public ComputedMetaPropInfo {
public:
    ClassInfoGlobalPI() : ComputedMetaPropInfo("Global", OnOffBooleanType::getType(), {}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaClass* cls = classOfNode(node);
        return cls ? meta::newFlagValue(dataType, cls->isGlobal()) : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        if (KaClass* cls = classOfNode(node)) cls->setGlobal(meta::flagOf(value), true);
    }
};

class ClassInfoHandlePI final : public ComputedMetaPropInfo {
public:
    ClassInfoHandlePI()
        : ComputedMetaPropInfo("Handle", OnOffBooleanType::getType(), {Flag::kInit}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaClass* cls = classOfNode(node);
        return cls ? meta::newFlagValue(dataType, cls->isHandle()) : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        if (KaClass* cls = classOfNode(node)) {
            checkWritable(node, cls);
            cls->setHandle(meta::flagOf(value));
        }
    }
};

// Despite the plural, the vector holds at most one entry, the direct superclass. With A below B
// and B below C, the value for A is just B. A class without a superclass gives an empty vector;
// null is returned only when the node has no class behind it.
class ClassInfoSuperclassesPI final : public NoNodesPropInfo<ComputedMetaPropInfo> {
public:
    explicit ClassInfoSuperclassesPI(KaDataType* type)
        : NoNodesPropInfo("Superclasses", type, {Flag::kPublicSet}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaClass* cls = classOfNode(node);
        if (!cls) return nullptr;
        auto* supers = new Vector;
        if (KaClass* super = cls->getSuperClass()) {
            // Until it is returned, the vector belongs to this method alone, so a failing
            // addElement must delete it before the exception travels on.
            try {
                supers->addElement(super->getInterface());
            } catch (...) {
                delete supers;
                throw;
            }
            // Taken only once the entry is in the vector, so that a throwing addElement leaves no
            // extra reference on the superclass node.
            super->getInterface()->getReference();
        }
        return supers;
    }
};

/// "SuperiorClasses" and "InferiorClasses": names of related classes.
class ClassInfoRelatedClassesPI final : public MetaPropInfo {
public:
    // The flag picks the getter and the setter alike, so both have to branch the same way; the
    // pairing of literal name and flag is made where the ClassInfoKaClass constructor creates the
    // two objects.
    ClassInfoRelatedClassesPI(const char* literalName, bool superior)
        : MetaPropInfo(literalName, StringVectorType::getType(), {}),
          superior_(superior) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaClass* cls = classOfNode(node);
        if (!cls) return nullptr;
        return names(superior_ ? cls->getSuperiorClasses() : cls->getInferiorClasses());
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        KaClass* cls = classOfNode(node);
        if (!cls) return;
        checkWritable(node, cls);
        auto* list = static_cast<StringVector*>(value);
        if (superior_)
            cls->setSuperiorClasses(list);
        else
            cls->setInferiorClasses(list);
    }

private:
    bool superior_;
};

/// "Methods", "Properties" and "Events": the first node of a descriptor container.
class ClassInfoDescriptorsPI final : public NoNodesPropInfo<MetaPropInfo> {
public:
    using First = KaInterface* (KaClass::*)();
    // The list to read is given as a pointer to a KaClass member, which lets one type serve all
    // three properties. Another list needs a KaClass method with the same signature and one more
    // entry in the constructor's array.
    ClassInfoDescriptorsPI(const char* literalName, First first)
        : NoNodesPropInfo(literalName, KaInterfaceArrayType::getType(), {Flag::kPublicSet}),
          first_(first) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaClass* cls = classOfNode(node);
        return cls ? (cls->*first_)() : nullptr;
    }

private:
    First first_;
};

class ClassInfoJavaInterfacesPI final : public MetaPropInfo {
public:
    ClassInfoJavaInterfacesPI() : MetaPropInfo("JavaInterfaces", StringVectorType::getType(), {}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaClass* cls = classOfNode(node);
        return cls ? cls->getJavaInterfaces() : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        if (KaClass* cls = classOfNode(node))
            cls->setJavaInterfaces(static_cast<StringVector*>(value));
    }
};

// ---- Methods --------------------------------------------------------------------------------

/// "findprop" and "findevent": a new reference to the descriptor node, or null.
class ClassInfoFindMI final : public MetaMethodInfo {
public:
    ClassInfoFindMI(const char* literalName, bool events)
        : MetaMethodInfo(literalName, kPublic),
          events_(events) {}
    void invokeMethod(KaMethodSignature*, int* nOut, void** outputs, int nIn,
                      void** inputs) override {
        // nIn is tested before inputs[1] is read, so a call with too few arguments ends in a null
        // result instead of reading past the array.
        KaClass* cls = describedClass(meta::nodeArg(inputs, nIn, 0));
        const char* name = nIn > 1 ? static_cast<const char*>(inputs[1]) : nullptr;
        KaInterface* found = nullptr;
        if (cls && name) {
            // getCompoundProperty needs a place to put this answer, but nothing here uses it.
            bool indirect = false;
            found =
                events_ ? cls->getEvent(name) : cls->getCompoundProperty(nullptr, name, &indirect);
        }
        // The receiver gets a reference of its own and has to release it. A first argument that is
        // no class node, or a null name, delivers null rather than raising an error.
        meta::deliver(nOut, outputs, found ? found->getReference() : nullptr);
    }

private:
    bool events_;
};

class ClassInfoIsDerivedFromMI final : public MetaMethodInfo {
public:
    ClassInfoIsDerivedFromMI() : MetaMethodInfo("isDerivedFrom", kPublic) {}
    void invokeMethod(KaMethodSignature* signature, int* nOut, void** outputs, int nIn,
                      void** inputs) override {
        KaInterface* node = meta::nodeArg(inputs, nIn, 0);
        KaInterface* other = nullptr;
        // The index follows the order of the addSignature calls in the ClassInfoKaClass
        // constructor: 0 is class and class, 1 is class and string. Swapping those calls without
        // swapping these cases would read a string as a node.
        switch (signatureIndex(signature)) {
            case 0:
                other = meta::nodeArg(inputs, nIn, 1);
                break;
            case 1:
                // The name is resolved to a node first, so that both signatures meet in the same
                // describedClass check below.
                other =
                    nIn > 1
                        ? KaApplication::getClassFromFullName(static_cast<const char*>(inputs[1]))
                        : nullptr;
                break;
            default:
                break;
        }
        KaClass* cls = describedClass(node);
        KaClass* base = describedClass(other);
        // An argument that does not resolve to a class makes the answer false, not an error; the
        // same goes for an unexpected signature index, which leaves other null.
        const bool derived = cls && base && meta::isKindOf(cls, base);
        meta::deliver(nOut, outputs, meta::newFlagValue(BooleanDataType::getType(), derived));
    }
};

class ClassInfoJavaInterfaceMI final : public MetaMethodInfo {
public:
    ClassInfoJavaInterfaceMI() : MetaMethodInfo("createJavaInterface", kPublic) {}
    void invokeMethod(KaMethodSignature*, int*, void**, int nIn, void** inputs) override {
        KaClass* cls = describedClass(meta::nodeArg(inputs, nIn, 0));
        // Missing arguments end the call quietly: the method is registered without a return type
        // and has no output to report through. The count is tested before the two strings are
        // read.
        if (!cls || nIn < 3 || !inputs[1] || !inputs[2]) return;
        KaClass::createJavaInterface(cls, static_cast<const char*>(inputs[1]),
                                     static_cast<const char*>(inputs[2]));
    }
};

}  // namespace

// A call that arrives while the constructor body is still running gets the instance under
// construction instead of starting a second one, because the pointer is set in the body's first
// statement.
ClassInfoKaClass* ClassInfoKaClass::getInstance() {
    if (!gClassOfClass) new ClassInfoKaClass;  // the constructor stores itself
    return gClassOfClass;
}

ClassInfoKaClass::ClassInfoKaClass() {
    // Stored first: registering the class gives its own node this class.
    gClassOfClass = this;
    meta::addSchemaClass(this, "class");

    // Passing this ties both types to the class being built, which is why they are made here and
    // handed to the properties and signatures that need them; the form without an argument, used
    // further down, names no class.
    KaDataType* classHandle = KaInterfaceType::getType(this);
    KaDataType* classVector = KaInterfaceVectorType::getType(this);
    KaPropInfo* properties[] = {
        new ClassInfoNamePI,
        new ClassInfoApplicationPI,
        new ClassInfoDescriptionPI,
        new ClassInfoAccessFlagsPI,
        new ClassInfoGlobalPI,
        new ClassInfoHandlePI,
        new ClassInfoSuperclassesPI(classVector),
        new ClassInfoRelatedClassesPI("SuperiorClasses", true),
        new ClassInfoRelatedClassesPI("InferiorClasses", false),
        new ClassInfoDescriptorsPI("Methods", &KaClass::getMethods),
        new ClassInfoDescriptorsPI("Properties", &KaClass::getProperties),
        new ClassInfoDescriptorsPI("Events", &KaClass::getEvents),
        new ClassInfoJavaInterfacesPI,
    };
    // The count is taken from the array itself, so a new property needs only its entry above.
    addProperties(properties, static_cast<int>(std::size(properties)));

    KaDataType* string = StringType::getType();
    KaDataType* handle = KaInterfaceType::getType();
    KaDataType* boolean = BooleanDataType::getType();
    auto* findprop = new ClassInfoFindMI("findprop", false);
    // The order of the types matches what invokeMethod reads: the class node from inputs[0], the
    // name from inputs[1].
    findprop->addSignature({classHandle, string}, handle);
    addOwnedMethod(this, findprop);
    auto* findevent = new ClassInfoFindMI("findevent", true);
    findevent->addSignature({classHandle, string}, handle);
    addOwnedMethod(this, findevent);
    auto* isDerivedFrom = new ClassInfoIsDerivedFromMI;
    // This must stay the first of the two signatures, since invokeMethod tells them apart by
    // index.
    isDerivedFrom->addSignature({classHandle, classHandle}, boolean);
    isDerivedFrom->addSignature({classHandle, string}, boolean);
    addOwnedMethod(this, isDerivedFrom);
    auto* javaInterface = new ClassInfoJavaInterfaceMI;
    javaInterface->addSignature({classHandle, string, string}, nullptr);
    addOwnedMethod(this, javaInterface);

    KaDataType* packageHandle = KaInterfaceType::getType(SchemaUtil::getClassOfSchemaApp());
    // Registers one signature with package and name and another with the superclass added, the
    // argument counts of 2 and 3 that createClassSpecificObject accepts.
    for (bool withSuper : {false, true}) {
        auto* signature = new KaMethodSignature;
        signature->addArgument(packageHandle, nullptr);
        signature->addArgument(string, nullptr);
        if (withSuper) signature->addArgument(classHandle, nullptr);
        addConstructorSignature(signature);
    }
}

// Always throws: without arguments there is neither a package to put the class in nor a name for
// it.
KaInterface* ClassInfoKaClass::createClassSpecificObject(KaInterface*) {
    throw new ErrorIdException(makeMessageId(kClassComponent, "ClassNeedsName"));
}

// Expects a package node, a class name and optionally a superclass node. The checks all come
// before the class is allocated, so a refusal has nothing to undo; from there on, the catch block
// is responsible for taking the class down again.
KaInterface* ClassInfoKaClass::createClassSpecificObject(KaInterface*, void** args, int nargs) {
    // Never returns. The declared result type only allows the checks below to write it as a return
    // statement.
    const auto fail = [](const char* key) -> KaInterface* {
        throw new ErrorIdException(makeMessageId(kClassComponent, key));
    };
    if (nargs < 2 || !args) return fail("ClassNeedsName");
    // Only a package node will do: anything else has some other object behind it.
    auto* packageNode = static_cast<KaInterface*>(args[0]);
    if (!packageNode || !packageNode->getObject() ||
        !meta::isKindOf(packageNode->getDatabaseClass(), SchemaUtil::getClassOfSchemaApp()))
        return fail("InvalidPackageHandle");
    auto* name = static_cast<const char*>(args[1]);
    if (!name || !*name) return fail("EmptyClass");
    KaClass* super = nullptr;
    // Two arguments leave super null and make a class with no superclass given. With three, the
    // last must be a class node, so a null there is refused rather than read as no superclass;
    // four or more are refused outright.
    if (nargs == 3) {
        super = describedClass(static_cast<KaInterface*>(args[2]));
        if (!super) return fail("InvalidSuperclass");
    } else if (nargs > 3) {
        return fail("TooManyClassArgs");
    }
    auto* package = static_cast<KaApplication*>(packageNode->getObject());
    // The runtime type is chosen once, from whether a superclass was given; the casts bring both
    // branches to KaClass*, and the rest of the method works with that.
    KaClass* cls = super ? static_cast<KaClass*>(new KaRuntimeSubClass(name, super))
                         : static_cast<KaClass*>(new KaRuntimeClass(name));
    KaInterface* node = cls->getInterface();
    try {
        // Set before the class joins the package's list. The handler relies on this order: if the
        // list does not hold this node, it has to clear the package again before the class is
        // deleted.
        cls->setPackage(package);
        package->addLocalClass(cls);
    } catch (...) {
        // Take the class down through its node, which deletes it, and report
        // the failure. A class that joined the package's list before the
        // failure leaves it as it is deleted; one that did not must not
        // touch the list, which may hold another class of the same name.
        if (package->getLocalClassSearchOptional(name, false) != node) cls->setPackage(nullptr);
        // Keeps the node usable across its own destruction, since isDestroyed is asked right after
        // destroyUnconditional.
        NodeRef hold = NodeRef::share(node);
        node->destroyUnconditional(KaDatabaseClient::getInternalClient());
        // A node that did go has already had its class disposed of by destroyObject, so disposing
        // here as well would do it twice. This covers only the case where the node is still
        // standing.
        if (!node->isDestroyed()) KaClass::dispose(cls);
        throw;
    }
    // The caller receives a counted reference of its own and has to release it.
    return node->getReference();
}

// Refuses while the class is read-only. A node with no class behind it has nothing to protect and
// may go.
bool ClassInfoKaClass::isOkToDestroy(KaDatabaseClient*, KaInterface* node) {
    KaClass* cls = classOfNode(node);
    return !cls || !cls->isReadOnly();
}

void ClassInfoKaClass::destroyObject(KaInterface* node) {
    // A class still in use (its node destroyed regardless) lives on until
    // its last instance or subclass goes.
    if (KaClass* cls = classOfNode(node)) KaClass::dispose(cls);
}

}  // namespace kad
