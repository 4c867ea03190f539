// KaApplication.hpp - packages: named groups of classes with their databases.
//
// A package has local classes (found by exact name), databases with one
// default database named "<name>_package_default_database", and a node in
// the instance tree. Packages do not load their classes themselves: a miss
// in the local list asks the class search function the host registers,
// guarded so that a search that looks up its own class gets null instead of
// recursing, and a search that throws becomes the warning
// "TARSEL:class:errorParsingClass".
//
// A package is registered with KaApplicationManager by setup() and leaves it
// in its destructor, which also destroys its remaining local classes and its
// databases. Classes and databases that live instances or subclasses still
// use are not freed under them: they outlive the package and go with their
// last user (see KaClass and KaDatabase). A constructor or setup() that fails
// leaves nothing registered and nothing allocated. Class searches and
// destruction run host code and listeners.
#pragma once

#include <cstddef>

#include "kad/Export.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/NodeRef.hpp"

namespace kad {

class Enumeration;
class Hashtable;
class KaClass;
class KaClassManager;
class KaDatabase;
class KaDatabaseManager;
class KaErrorStatus;
class KaInterface;
class StringVector;

class KAD_API KaApplication {
public:
    /// Copies `name` and creates the class list, the database registry and
    /// the node; with `doSetup`, runs setup(). Throws OutOfMemoryException*,
    /// and what setup() throws.
    KaApplication(const char* name, bool doSetup);
    virtual ~KaApplication();
    KaApplication(const KaApplication&) = delete;
    KaApplication& operator=(const KaApplication&) = delete;

    /// False; packages made from host code say true.
    virtual bool isDynamic();
    /// Takes the class in: its package becomes this one, it joins the local
    /// list (ClassRedefinedException* for a taken name) and gets its handle
    /// and handle vector types.
    virtual void addLocalClass(KaClass* cls);
    /// Takes the class out of the local list and the repository's handle types.
    virtual void removeLocalClass(KaClass* cls);
    /// The local class node of `name`, searching for it when it is missing
    /// (see the file comment); null when there is none.
    virtual KaInterface* getLocalClass(const char* name);
    virtual void addDatabase(KaDatabase* db);
    virtual void removeDatabase(KaDatabase* db);
    virtual KaDatabase* getDatabase(const char* name);
    /// A new enumeration over the database nodes; the caller deletes it.
    virtual Enumeration* getDatabases();
    /// Null until setup().
    virtual KaDatabase* getDefaultDatabase();
    virtual const char* getName();
    /// The package's node.
    virtual KaInterface* getInterface();
    /// Destroys the local classes that nothing uses, over as many passes as
    /// free more of them (subclasses first, then their superclasses). With a
    /// status, each remaining class with live instances (not built-in, not
    /// exempt) adds a ClassInstancesExistException* to it.
    virtual void destroyClasses(KaErrorStatus* status);
    /// Calls the registered load-all function; nothing when none is registered.
    virtual void loadAllClasses();
    /// The registered function-list function's answer; null when none is registered.
    virtual StringVector* getFunctionList();

    /// Registers the package with KaApplicationManager and creates its
    /// default database. Throws ApplicationRedefinedException* when another
    /// package has the name, OutOfMemoryException* when memory runs out;
    /// the package is not registered then.
    void setup();
    void setJavaPackageName(const char* name);
    const char* getJavaPackageName() const { return javaPackageName; }
    /// The first local class node, or null.
    KaInterface* getLocalClasses();
    /// With `search`, getLocalClass(name); without, only the local list.
    KaInterface* getLocalClassSearchOptional(const char* name, bool search);
    bool isKeep() const { return keep; }
    void setKeep(bool on) { keep = on; }
    bool isDocumented() const { return documented; }
    void setDocumented(bool on) { documented = on; }

    // ---- The global class list and the host's search functions ----------------------------

    using ClassSearchFcn = KaInterface* (*)(KaApplication* package, const char* name);
    using AllClassSearchFcn = void (*)(KaApplication* package);
    using FunctionsSearchFcn = StringVector* (*)(KaApplication* package);
    /// Each replaces the stored function (null: none).
    static void registerClassSearchFcn(ClassSearchFcn fcn);
    static void registerAllClassSearchFcn(AllClassSearchFcn fcn);
    static void registerFunctionsSearchFcn(FunctionsSearchFcn fcn);

    static void addGlobalClass(KaClass* cls);
    static void removeGlobalClass(KaClass* cls);
    static KaInterface* getGlobalClass(const char* name);
    /// "package.class" (everything after the first full stop is the class
    /// name) asks that package; a name without full stop, or whose package
    /// part is 1024 characters or longer, asks the global list. Null when
    /// the package or class is missing.
    static KaInterface* getClassFromFullName(const char* fullName);

    static KaClassManager* sGlobalClasses;  // created at load, never freed

    /// Packages come from the host allocator.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

protected:
    char* name;                    // owned copy
    KaClassManager* localClasses;  // owned
    KaDatabase* defaultDatabase;   // null until setup(); kept by the registry
    KaDatabaseManager* databases;  // owned
    KaInterface* node;             // the package's node; this package is its object
    char* javaPackageName;         // owned; null until set
    bool keep;                     // the node refuses destruction while set
    bool documented;
    Hashtable* classesBeingSearched;  // class name -> this package, while its search runs

private:
    friend class KaApplicationManager;
    NodeRef ownNode;  // the node's creation reference, until the registry's tree takes over
    bool tearingDown = false;  // the destructor is running

    /// What the destructor does, also for a constructor that fails halfway.
    void tearDown() noexcept;
    /// Hands the classes that still have instances or subclasses over to
    /// themselves before the class list goes (see KaClass::orphan).
    void orphanClassesInUse();
    /// Classes still named in the list whose nodes left it forget this package.
    void forgetDetachedClasses();

    static ClassSearchFcn sClassSearch;
    static AllClassSearchFcn sAllClassSearch;
    static FunctionsSearchFcn sFunctionsSearch;
};

/// A package made from host code: dynamic, and its default database can be
/// another database, chosen by its node.
class KAD_API KaRuntimeApplication final : public KaApplication {
public:
    explicit KaRuntimeApplication(const char* name);
    ~KaRuntimeApplication() override;
    bool isDynamic() override;
    /// The chosen database, else the package's own default database.
    KaDatabase* getDefaultDatabase() override;
    /// Chooses the database of `dbNode` (held through an external reference;
    /// null: the package's own again).
    void setDefaultDatabaseNode(KaInterface* dbNode);
    KaInterface* getDefaultDatabaseNode() const { return defaultDatabaseNode.get(); }

private:
    ExternalRefHold defaultDatabaseNode;  // the chosen database node, or none
};

}  // namespace kad
