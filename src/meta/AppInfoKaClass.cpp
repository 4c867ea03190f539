// AppInfoKaClass.cpp - "schema.package": package nodes, their properties and methods, package construction.
#include "kad/meta/AppInfoKaClass.hpp"

#include <iterator>
#include <memory>

#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaApplicationManager.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/meta/ClassInfoKaClass.hpp"
#include "kad/meta/SchemaUtil.hpp"
#include "kad/types/HandleTypes.hpp"
#include "kad/types/KaTypeRepository.hpp"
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

// Set by the constructor and read by getInstance. requireExactPackage also compares against it.
AppInfoKaClass* gClassOfPackage = nullptr;

// The cast is unchecked, so the caller must already know that the node stands for a package. A
// null node and a node whose object is null both give null, which callers treat as "no package".
KaApplication* packageOf(KaInterface* node) {
    return node ? static_cast<KaApplication*>(node->getObject()) : nullptr;
}

/// Methods that query a package want a node of exactly this class.
void requireExactPackage(KaInterface* node) {
    // The comparison is by class pointer, so a node of a derived class is refused as well. A null
    // node passes, and callers have to handle it themselves.
    if (node && node->getDatabaseClass() != gClassOfPackage)
        throw meta::firstArgumentError("schema.package");
}

// ---- Properties --------------------------------------------------------------------------

class AppInfoNamePI final : public MetaPropInfo {
public:
    AppInfoNamePI() : MetaPropInfo("Name", StringType::getType(), {Flag::kPublicSet}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaApplication* package = packageOf(node);
        // Property values travel as void*, so const has to be cast away here. The pointer is the
        // one getName gave, not a copy, and must not be written through.
        return package ? const_cast<char*>(package->getName()) : nullptr;
    }
};

// Reading takes a reference on the database's node and releaseValue gives it back, so the two must
// stay paired. Writing works only on runtime packages and checks the node before the package sees
// it.
class AppInfoDefaultDatabasePI final : public MetaPropInfo {
public:
    AppInfoDefaultDatabasePI() : MetaPropInfo("DefaultDatabase", KaInterfaceType::getType(), {}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaApplication* package = packageOf(node);
        KaDatabase* db = package ? package->getDefaultDatabase() : nullptr;
        // A package without a default database yields null, and no reference is taken in that
        // case.
        return db ? db->getInterface()->getReference() : nullptr;
    }
    void releaseValue(KaDatabaseClient*, KaInterface*, void* value) override {
        KaInterface::releaseReference(static_cast<KaInterface*>(value));
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        // The dynamic_cast also gives null when the node has no package, so that case ends in the
        // same exception as a package of another kind.
        auto* runtime = dynamic_cast<KaRuntimeApplication*>(packageOf(node));
        if (!runtime) throw new ReadOnlyClassException(meta::classNameOfNode(node));
        // The package reads the node's object as its database: any other
        // node would be read as one.
        auto* dbNode = static_cast<KaInterface*>(value);
        // The database class is reached through a hook that may be unset. Expected then stays
        // null, and the test below refuses every node except null, since nothing can be verified.
        auto databaseClass = instanceUpcalls().databaseClass;
        KaClass* expected = databaseClass ? databaseClass() : nullptr;
        // A null value skips the whole test and reaches the package as null. A non-null node must
        // have an object and be of the database class or a kind of it; a package node, for
        // example, is rejected here.
        if (dbNode && (!dbNode->getObject() || !expected ||
                       !meta::isKindOf(dbNode->getDatabaseClass(), expected)))
            throw new WrongObjectTypeException(expected);
        runtime->setDefaultDatabaseNode(dbNode);
    }
};

// The value is the head of the package's list of local classes, which other code here walks with
// getRight. It is handed out as it stands, with no reference taken, unlike DefaultDatabase.
class AppInfoClassesPI final : public NoNodesPropInfo<MetaPropInfo> {
public:
    AppInfoClassesPI()
        : NoNodesPropInfo("Classes", KaInterfaceArrayType::getType(), {Flag::kPublicSet}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaApplication* package = packageOf(node);
        return package ? package->getLocalClasses() : nullptr;
    }
};

/// The descriptor of one of a package's functions: it has no behaviour.
class PackFcnMethodInfo final : public KaMethodInfo {
public:
    explicit PackFcnMethodInfo(const char* functionName) : KaMethodInfo(false) {
        setName(functionName, true);
    }
    // Invoking the descriptor does nothing and leaves the outputs untouched; it exists only to be
    // looked at.
    void invokeMethod(KaMethodSignature*, int*, void**, int, void**) override {}
};

// Each read builds a new vector with one node per function name. A node without a package gives
// null, while a package without functions gives an empty vector.
class AppInfoFunctionsPI final : public NoNodesPropInfo<ComputedMetaPropInfo> {
public:
    AppInfoFunctionsPI()
        : NoNodesPropInfo("Functions", KaInterfaceVectorType::getType(),
                          {Flag::kPublicSet, Flag::kInit, Flag::kReset, Flag::kAbortSet}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaApplication* package = packageOf(node);
        if (!package) return nullptr;
        // The list belongs to this call and is freed on return, so the names in it must not be
        // relied on afterwards.
        std::unique_ptr<StringVector> functions(package->getFunctionList());
        // The vector owns the nodes it holds: destroying it frees them.
        std::unique_ptr<Vector, void (*)(Vector*)> result(
            new Vector, [](Vector* v) { KaInterfaceVectorType::getType()->destroy(v); });
        const int count = functions ? functions->count : 0;
        // Sizing the vector up front lets the loop store each node by index without growing the
        // vector.
        result->setSize(count);
        for (int i = 0; i < count; ++i) {
            auto* function = new PackFcnMethodInfo(functions->elementAt(i));
            KaInterface* functionNode = function->getInterface();  // owns the descriptor
            // The node goes into the vector before the signature is built. If a later step throws,
            // destroying the vector frees this node and its descriptor along with the earlier
            // ones.
            result->elementData[i] = functionNode;
            auto* signature = new KaMethodSignature;
            // Until addMethodSignature has taken it, the signature has no owner, so a failure must
            // delete it here.
            try {
                signature->addArgument("TARSEL array", nullptr);
                signature->setVarargin(1);
                function->addMethodSignature(signature);
            } catch (...) {
                delete signature;
                throw;
            }
        }
        // Ownership passes to the caller only now that every element is complete.
        return result.release();
    }
};

class AppInfoJavaPackagePI final : public MetaPropInfo {
public:
    AppInfoJavaPackagePI() : MetaPropInfo("JavaPackage", StringType::getType(), {}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaApplication* package = packageOf(node);
        return package ? const_cast<char*>(package->getJavaPackageName()) : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        if (KaApplication* package = packageOf(node))
            package->setJavaPackageName(static_cast<const char*>(value));
    }
};

// The flag is turned into a new value of the property's data type on each read, whereas Name
// passes on an existing pointer.
class AppInfoDocumentedPI final : public ComputedMetaPropInfo {
public:
    AppInfoDocumentedPI()
        : ComputedMetaPropInfo("Documented", OnOffBooleanType::getType(), {Flag::kInit}) {}
    void* getValue(KaDatabaseClient*, KaInterface* node) override {
        KaApplication* package = packageOf(node);
        return package ? meta::newFlagValue(dataType, package->isDocumented()) : nullptr;
    }
    void setValue(KaDatabaseClient*, KaInterface* node, void* value) override {
        if (KaApplication* package = packageOf(node)) package->setDocumented(meta::flagOf(value));
    }
};

// ---- Methods --------------------------------------------------------------------------------

class AppInfoFindclassMI final : public MetaMethodInfo {
public:
    // One method serves two signatures: package and name finds a single class, package alone
    // returns all local classes.
    AppInfoFindclassMI() : MetaMethodInfo("findclass", kPublic) {}
    void invokeMethod(KaMethodSignature* signature, int* nOut, void** outputs, int nIn,
                      void** inputs) override {
        KaApplication* package = packageOf(meta::nodeArg(inputs, nIn, 0));
        if (!package) return;
        // The index follows the order of the addSignature calls in the AppInfoKaClass constructor,
        // where the form with a name comes first. Swapping those calls would swap the two
        // behaviours.
        if (signatureIndex(signature) == 0) {
            const char* name = nIn > 1 ? static_cast<const char*>(inputs[1]) : nullptr;
            // When no class has that name, nothing is delivered and no error is raised.
            if (KaInterface* found = package->getLocalClass(name))
                meta::deliver(nOut, outputs, found->getReference());
            return;
        }
        package->loadAllClasses();
        auto* classes = new Vector;
        try {
            // The walk comes after loadAllClasses, so that classes loaded by that call are on the
            // list too.
            for (KaInterface* c = package->getLocalClasses(); c; c = c->getRight())
                classes->addElement(c);
        } catch (...) {
            delete classes;
            throw;
        }
        // References are taken only once the vector is full. If adding the third of three classes
        // throws, no reference has been taken yet and deleting the vector is enough cleanup.
        for (int i = 0; i < classes->count; ++i)
            static_cast<KaInterface*>(classes->elementData[i])->getReference();
        meta::deliver(nOut, outputs, classes);
    }
};

class AppInfoDatabaseMI final : public MetaMethodInfo {
public:
    AppInfoDatabaseMI() : MetaMethodInfo("database", kPublic) {}
    void invokeMethod(KaMethodSignature*, int* nOut, void** outputs, int nIn,
                      void** inputs) override {
        KaInterface* node = meta::nodeArg(inputs, nIn, 0);
        // The signature accepts any handle, so this check must come before packageOf, whose cast
        // would otherwise treat a foreign object as a package.
        requireExactPackage(node);
        KaApplication* package = packageOf(node);
        // With no second argument the name is null and is passed to getDatabase as such.
        const char* name = nIn > 1 ? static_cast<const char*>(inputs[1]) : nullptr;
        KaDatabase* db = package ? package->getDatabase(name) : nullptr;
        // An unknown database delivers no output instead of failing.
        if (db) meta::deliver(nOut, outputs, db->getInterface()->getReference());
    }
};

/// "anyClassesInUse" and "anyClassesLoaded": a question about the non-built-in local classes.
class AppInfoAnyClassesMI final : public MetaMethodInfo {
public:
    // The flag selects the question: true asks for a class that has instances, false only for a
    // class that is present.
    AppInfoAnyClassesMI(const char* literalName, bool inUse)
        : MetaMethodInfo(literalName, kPublic),
          inUse_(inUse) {}
    void invokeMethod(KaMethodSignature*, int* nOut, void** outputs, int nIn,
                      void** inputs) override {
        KaInterface* node = meta::nodeArg(inputs, nIn, 0);
        bool any = false;
        if (node) {
            requireExactPackage(node);
            KaApplication* package = packageOf(node);
            // The walk stops at the first class that answers yes. A null node or an empty list
            // leaves the answer false.
            for (KaInterface* c = package ? package->getLocalClasses() : nullptr; c && !any;
                 c = c->getRight()) {
                auto* cls = static_cast<KaClass*>(c->getObject());
                // Built-in classes never count. For a class with 0 instances, anyClassesLoaded
                // gets true and anyClassesInUse gets false; with 2 instances both get true.
                if (cls && !cls->isBuiltIn()) any = !inUse_ || cls->getInstanceCount() > 0;
            }
        }
        // An answer is written even for a null node, in which case it is false.
        if (outputs) outputs[0] = meta::newFlagValue(BooleanDataType::getType(), any);
        // A requested count of 0 is raised to 1 because a value is produced anyway; a larger count
        // is left alone.
        if (nOut && *nOut == 0) *nOut = 1;
    }

private:
    bool inUse_;
};

class AppInfoClearClassesMI final : public MetaMethodInfo {
public:
    AppInfoClearClassesMI() : MetaMethodInfo("clearClasses", kPublic) {}
    void invokeMethod(KaMethodSignature*, int*, void**, int nIn, void** inputs) override {
        KaInterface* node = meta::nodeArg(inputs, nIn, 0);
        if (!node) return;
        requireExactPackage(node);
        // Whatever destroyClasses reports goes into this local status and is dropped, so the
        // caller learns nothing of classes that could not be destroyed.
        KaErrorStatus discarded;
        if (KaApplication* package = packageOf(node)) package->destroyClasses(&discarded);
    }
};

// The saved form of a package is just its name, in a string vector of one element.
// AppInfoLoadobjMI depends on exactly that shape.
class AppInfoSaveobjMI final : public MetaMethodInfo {
public:
    AppInfoSaveobjMI() : MetaMethodInfo("saveobj", kPrivate) {}
    void invokeMethod(KaMethodSignature*, int* nOut, void** outputs, int nIn,
                      void** inputs) override {
        // The count is cleared first and set to 1 only at the end, so a missing package or an
        // exception leaves it at 0.
        if (nOut) *nOut = 0;
        KaApplication* package = packageOf(meta::nodeArg(inputs, nIn, 0));
        StringVector* saved = nullptr;
        if (package) {
            saved = new StringVector;
            try {
                saved->addElement(package->getName());
            } catch (...) {
                // The vector has not been handed out yet, so it is freed here before the exception
                // goes on.
                delete saved;
                throw;
            }
        }
        if (outputs) outputs[0] = saved;
        if (saved && nOut) *nOut = 1;
    }
};

// Loading creates no package: it looks up an existing one by the saved name and returns a new
// reference to its node.
class AppInfoLoadobjMI final : public MetaMethodInfo {
public:
    AppInfoLoadobjMI() : MetaMethodInfo("loadobj", kPrivate) {}
    void invokeMethod(KaMethodSignature*, int* nOut, void** outputs, int nIn,
                      void** inputs) override {
        // Cleared before anything can throw, so that a failed load leaves no stale pointer in the
        // output.
        if (outputs) outputs[0] = nullptr;
        auto* saved = nIn > 0 ? static_cast<StringVector*>(inputs[0]) : nullptr;
        // Only a vector with exactly one name is accepted. A missing vector, 0 or 2 names, or a
        // name the manager does not find all end in the same error.
        KaInterface* found = saved && saved->count == 1
                                 ? KaApplicationManager::getApplication(saved->elementAt(0))
                                 : nullptr;
        if (!found) throw new ErrorIdException(makeMessageId(kClassComponent, "UnknownProp"));
        meta::deliver(nOut, outputs, found->getReference());
    }
};

}  // namespace

AppInfoKaClass* AppInfoKaClass::getInstance() {
    if (!gClassOfPackage) new AppInfoKaClass;  // the constructor stores itself
    return gClassOfPackage;
}

AppInfoKaClass::AppInfoKaClass() {
    // Stored before the rest of the constructor runs, so that a getInstance call made meanwhile
    // finds this object instead of building a second one.
    gClassOfPackage = this;
    meta::addSchemaClass(this, "package");

    KaPropInfo* properties[] = {
        new AppInfoNamePI,      new AppInfoDefaultDatabasePI, new AppInfoClassesPI,
        new AppInfoFunctionsPI, new AppInfoJavaPackagePI,     new AppInfoDocumentedPI,
    };
    // The count comes from the array itself, so a new property only has to be added to the list
    // above.
    addProperties(properties, static_cast<int>(std::size(properties)));

    // This type admits only handles to this class, while the plain handle type below names no
    // class. Methods declared with the plain one call requireExactPackage themselves.
    KaDataType* packageHandle = KaInterfaceType::getType(this);
    KaDataType* string = StringType::getType();
    KaDataType* handle = KaInterfaceType::getType();
    KaDataType* boolean = BooleanDataType::getType();
    KaClass* classOfClass = SchemaUtil::getClassOfSchemaClass();
    auto* findclass = new AppInfoFindclassMI;
    // This must stay the first signature, because findclass treats index 0 as the form with a
    // name.
    findclass->addSignature({packageHandle, string}, KaInterfaceType::getType(classOfClass));
    findclass->addSignature({packageHandle}, KaInterfaceVectorType::getType(classOfClass));
    addOwnedMethod(this, findclass);
    auto* database = new AppInfoDatabaseMI;
    database->addSignature({handle, string}, handle);
    addOwnedMethod(this, database);
    // Both questions share one method class; the second argument tells them apart.
    auto* inUse = new AppInfoAnyClassesMI("anyClassesInUse", true);
    inUse->addSignature({handle}, boolean);
    addOwnedMethod(this, inUse);
    auto* loaded = new AppInfoAnyClassesMI("anyClassesLoaded", false);
    loaded->addSignature({handle}, boolean);
    addOwnedMethod(this, loaded);
    auto* clear = new AppInfoClearClassesMI;
    clear->addSignature({handle}, nullptr);
    addOwnedMethod(this, clear);
    meta::addSaveLoadMethods(this, new AppInfoSaveobjMI, StringVectorType::getType(),
                             new AppInfoLoadobjMI, string);

    // Construction takes one string, which createClassSpecificObject reads as args[0], the package
    // name.
    auto* signature = new KaMethodSignature;
    signature->addArgument(string, nullptr);
    addConstructorSignature(signature);
}

// Construction without arguments always fails, since a package cannot exist without a name.
KaInterface* AppInfoKaClass::createClassSpecificObject(KaInterface*) {
    throw new ErrorIdException(makeMessageId(kClassComponent, "PackageNeedsName"));
}

KaInterface* AppInfoKaClass::createClassSpecificObject(KaInterface* parent, void** args,
                                                       int nargs) {
    // A null or empty name is no name either: a package named "" could not
    // be told apart from a class's empty package part.
    auto* name = nargs > 0 && args ? static_cast<const char*>(args[0]) : nullptr;
    // The overload called here throws, so nothing below runs without a usable name. With nargs 0,
    // for example, name is null and the call ends in the PackageNeedsName error.
    if (!name || !*name) return createClassSpecificObject(parent);
    // A runtime package is the kind whose DefaultDatabase can be set later.
    auto* package = new KaRuntimeApplication(name);
    // The caller receives its own reference to the node. The parent plays no part in a successful
    // construction.
    return package->getInterface()->getReference();
}

// A package is held back if it is marked to be kept or if even one of its local classes is
// read-only. A node without a package has nothing to protect and may go.
bool AppInfoKaClass::isOkToDestroy(KaDatabaseClient*, KaInterface* node) {
    KaApplication* package = packageOf(node);
    if (!package) return true;
    if (package->isKeep()) return false;
    for (KaInterface* c = package->getLocalClasses(); c; c = c->getRight()) {
        auto* cls = static_cast<KaClass*>(c->getObject());
        if (cls && cls->isReadOnly()) return false;
    }
    return true;
}

// Deletes the package itself without asking again whether that is allowed; isOkToDestroy holds
// those conditions. A node without a package is left as it is.
void AppInfoKaClass::destroyObject(KaInterface* node) {
    if (KaApplication* package = packageOf(node)) delete package;
}

}  // namespace kad
