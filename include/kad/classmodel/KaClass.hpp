// KaClass.hpp - the class descriptor of the object system.
//
// A class has a name, may belong to a package, may have one superclass, and
// keeps three name tables: properties and events (case-insensitive, unique
// prefixes accepted) and methods (exact). Every descriptor also has a node;
// the class node holds three container nodes whose children are the
// descriptor nodes, in order, and a removal listener on each container keeps
// the tables in step when a node leaves by any path. The containers own the
// descriptor nodes, and the nodes own their descriptors (through the node's
// meta-class). The class holds the creation reference of its own node;
// deleting a class destroys that node with everything below it.
//
// Lifetime: instances and subclasses point at their class, so a class in use
// is never freed under them. Its node refuses destroy() while it is in use;
// when the node goes anyway (destroyUnconditional, its package's teardown)
// the class keeps its descriptors (under a fresh node), leaves its package
// and lives on by itself (isOrphaned()) until its last instance and subclass
// are gone, and then deletes itself. Deleting a class directly is for classes nothing uses.
//
// Adding, removing and creating instances send events, so they can run
// listeners, which may destroy anything; the operations hold the nodes they
// still use while they do.
#pragma once

#include <cstdint>

#include "kad/Export.hpp"
#include "kad/events/KaEventSource.hpp"
#include "kad/events/KaListenerManagerHost.hpp"
#include "kad/foundation/StringVector.hpp"
#include "kad/instances/NodeRef.hpp"

namespace kad {

class DispatcherClassInfo;
class Exception;
class KaApplication;
class KaDatabaseClient;
class KaEvent;
class KaEventInfo;
class KaExactNameSpaceManager;
class KaInterface;
class KaListener;
class KaNameSpaceManager;
class KaMethodInfo;
class KaMethodSignature;
class KaPartialMatchNameSpaceManager;
class KaPropInfo;
class Vector;
class EventRemovedListener;
class TableRemovedListener;
class MethodRemovedListener;
class PropRemovedListener;

class KAD_API KaClass : public KaEventSource, public KaListenerManagerHost {
public:
    /// An empty, read-only, non-global, built-in class with the handle flag
    /// set and its node. Throws OutOfMemoryException*.
    KaClass();

    // ---- Operations of each class, in slot order ------------------------------

    /// Creates a new instance node and its class-specific object.
    [[nodiscard]] virtual KaInterface* createClassSpecificObject(KaInterface* parent) = 0;
    [[nodiscard]] virtual KaInterface* createClassSpecificObject(KaInterface* parent, void** args,
                                                                 int nargs) = 0;
    /// False: a subclass may reserve names by rule rather than by table.
    virtual bool isPropertyNameReservedByThisClass(const char* name);
    /// Throws IllegalPropertyNameException* unless `name` is an ASCII letter
    /// followed by ASCII letters, digits and "_".
    virtual void validatePropertyName(const char* name);
    /// Destroys the class node with its containers and descriptors (unless the
    /// node is what is destroying the class), then the tables and vectors.
    virtual ~KaClass();
    /// True; a hook for the host.
    virtual bool throwErrorOnGetOfAllProperties();
    virtual bool canOtherClassContainThisClass(KaClass* other) = 0;
    virtual bool canThisClassContainOtherClass(KaClass* other) = 0;
    /// True; createObject refuses when it is false.
    virtual bool canBeConstructed(KaDatabaseClient* client);
    /// Hooks for the host; they do nothing.
    virtual void prepareForPropertyChanges(KaInterface* instance);
    virtual void respondToPropertyChanges(KaInterface* instance);
    virtual void respondToMethodAddedFromTARSEL(KaMethodInfo* method);
    /// True; consulted before an instance is destroyed.
    virtual bool isOkToDestroy(KaDatabaseClient* client, KaInterface* instance);
    /// Releases the class-specific object of an instance whose internals are destroyed.
    virtual void destroyObject(KaInterface* instance) = 0;
    /// Called when an instance leaves its link ring; does nothing.
    virtual void unlink(KaInterface* instance);
    /// The node of the property `name` names (exactly or by unique prefix,
    /// ignoring case), or null. Throws AmbiguousPropertyException* for a
    /// prefix several names share. On a warning class a name that differs
    /// from the property's own issues the inexact-name warning, unless
    /// `noWarning`.
    virtual KaInterface* getProperty(const char* name, bool noWarning);
    /// The node a dotted name such as "a.b.c" designates: the first segment
    /// among the instance's own properties (when an instance is given) or the
    /// class's, each further one in the sub-property class of the one before.
    /// `indirect` becomes true for instance properties and dotted names.
    virtual KaInterface* getCompoundProperty(KaInterface* instance, const char* name,
                                             bool* indirect);
    /// Exact, case-sensitive lookup in the method table; null when absent.
    virtual KaInterface* getMethod(const char* name);
    /// Lookup in the event table like getProperty, without warning; throws
    /// AmbiguousEventException* for a shared prefix.
    virtual KaInterface* getEvent(const char* name);
    /// The first node in the container, or null.
    virtual KaInterface* getProperties();
    virtual KaInterface* getMethods();
    virtual KaInterface* getEvents();
    virtual int getNumberOfRuntimeProperties();
    /// "package.class" for a non-global class in a named package, otherwise
    /// the class name; computed once and kept until setGlobal.
    virtual const char* getFullName();
    virtual const char* getDescription();
    virtual void setDescription(const char* description);
    /// Returns `e`: a hook for the host to substitute the error of a failed
    /// property access.
    [[nodiscard]] virtual Exception* filterPropAccessException(Exception* e, KaInterface* instance,
                                                               KaPropInfo* prop, const char* text);
    /// The class's id in the current host object system, registering it first if needed.
    virtual int getDispatcherClassID();
    /// The superclass's answer; false for a root class.
    virtual bool doesInexactPropertyNameIssueWarning();

    // ---- Construction and naming -----------------------------------------------

    /// Frees the old name if owned; stores a copy (owned) when `copy`, else
    /// the pointer. Throws OutOfMemoryException*, keeping the old name.
    void setName(const char* newName, bool copy);
    const char* getName() const { return name; }
    /// Leaves or joins the global class list and discards the full name.
    void setGlobal(bool global, bool hostGlobal);
    bool isGlobal() const { return global; }
    bool isHostGlobal() const { return hostGlobal; }
    KaClass* getSuperClass() const { return superClass; }
    /// Sets the superclass once (later calls do nothing) and inherits its
    /// properties and events through link nodes, in its order.
    void setSuperClass(KaClass* super);
    /// Whether live instances or subclasses depend on the class (or one of
    /// its notifications is running): such a class is never freed under them.
    bool isInUse() const { return instanceCount > 0 || subclassCount > 0 || pins > 0; }
    /// Called when what owns the class gives it up (its node is destroyed, or
    /// its package goes): an unused class is deleted at once; a class in use
    /// leaves its package and lives on by itself, and deletes itself when its
    /// last instance or subclass is gone. Never throws.
    static void dispose(KaClass* cls) noexcept;
    /// True for a class that dispose() left living on by itself.
    bool isOrphaned() const { return orphaned; }
    /// Called when the class's node is about to be destroyed. A class in use
    /// keeps its descriptors: its containers move to a fresh node of the
    /// class (getInterface() answers it from then on), so that the old
    /// node's destruction does not take them.
    void classNodeBeingDestroyed() noexcept;
    /// True while the read-only flag is set or the class has live instances or subclasses.
    bool isReadOnly() const { return readOnly || instanceCount > 0 || subclassCount > 0; }
    void setReadOnly(bool on) { readOnly = on; }
    /// The class node; it takes its meta-class on the first call.
    KaInterface* getInterface();
    /// Creates the three containers and their removal listeners once.
    void initChildren();

    // ---- Properties ------------------------------------------------------------------

    /// Adds `p` as the last property; a property whose name equals p's
    /// ignoring case is replaced. Throws ReservedPropertyException* when an
    /// ancestor reserves the name, IllegalPropertyNameException* when it
    /// breaks the rule.
    void addProperty(KaPropInfo* p);
    void addProperties(KaPropInfo** list, int n);
    /// Adds an inherited property through a new link node to p's node; an
    /// entry of the same name is replaced in place.
    void addExistingProperty(KaPropInfo* p);
    /// Removes p's node from the table and the container; others are untouched.
    void removeProperty(KaPropInfo* p);
    /// Reserves `name` (ignoring case) for the subclasses of this class.
    void addReservedPropertyName(const char* name);
    /// The nearest ancestor (not this class) that reserves `name`, or null.
    KaClass* isReservedPropertyName(const char* name);

    // ---- Events -----------------------------------------------------------------------

    void addEvent(KaEventInfo* e);
    void addEvents(KaEventInfo** list, int n);
    void addExistingEvent(KaEventInfo* e);
    void removeEvent(KaEventInfo* e);

    // ---- Methods ----------------------------------------------------------------------

    void addMethod(KaMethodInfo* m);
    void addMethods(KaMethodInfo** list, int n);
    void removeMethod(KaMethodInfo* m);
    /// This class's method whatever its access level, else the protected walk from the superclass.
    KaInterface* getAnyMethod(const char* name);
    /// Walks up from this class for a method of access level 0 (public) or up
    /// to 1 (protected); at the root the root's own method is returned as found.
    KaInterface* getAnyPublicMethod(const char* name);
    KaInterface* getAnyProtectedMethod(const char* name);

    // ---- Other descriptive data -----------------------------------------------------

    Vector* getConstructorSignatures() const { return constructorSignatures; }
    /// Appends; the class takes ownership.
    void addConstructorSignature(KaMethodSignature* signature);
    void addAccessFlag(const char* flag);
    void removeAccessFlag(const char* flag);
    /// Removes every flag, then adds each of `flags` in order.
    void setAccessFlags(StringVector* flags);
    StringVector* getAccessFlags() const { return accessFlags; }
    /// Replaces the stored vector by a copy of `interfaces` (null: none).
    void setJavaInterfaces(StringVector* interfaces);
    StringVector* getJavaInterfaces() const { return javaInterfaces; }
    /// Replace the names by copies of the elements; null leaves the list empty.
    void setSuperiorClasses(StringVector* names);
    void setInferiorClasses(StringVector* names);
    const StringVector& getSuperiorClasses() const { return superiorClasses; }
    const StringVector& getInferiorClasses() const { return inferiorClasses; }
    /// The class of the access-flag sub-objects of this class's property
    /// descriptors, created on the first call; null while the meta layer
    /// provides none.
    KaClass* getAccessFlagsClass();

    using CreateJavaInterfaceFcn = void (*)(KaClass* cls, const char* first, const char* second);
    /// Stores the function, replacing any earlier one.
    static void registerCreateJavaInterfaceFcn(CreateJavaInterfaceFcn fcn);
    /// Calls the stored function; nothing when none is stored.
    static void createJavaInterface(KaClass* cls, const char* first, const char* second);

    // ---- Instances ----------------------------------------------------------------------

    /// Creates an instance below `parent`: applies the factory values,
    /// activates it and sends "ClassInstanceCreated" to its database's
    /// listeners, then to those of this class and each ancestor. The caller
    /// receives the creation reference. Throws InvalidHandleObjectException*
    /// for a destroyed parent and ErrorIdException*
    /// "TARSEL:class:CannotConstruct" when canBeConstructed refuses; null
    /// when the class creates no object. When anything fails after the
    /// instance was made (a listener throws, memory runs out), the instance
    /// is destroyed and taken out of the parent before the failure passes on.
    [[nodiscard]] KaInterface* createObject(KaDatabaseClient* client, KaInterface* parent);
    /// The same with constructor arguments; `signature` is not used.
    [[nodiscard]] KaInterface* createObject(KaDatabaseClient* client, KaInterface* parent,
                                            void** args, int nargs, KaMethodSignature* signature);
    /// As createObject, for the copy of an instance: the factory values are
    /// applied as a copy applies them (run-time properties stored directly).
    [[nodiscard]] KaInterface* createObjectForCopy(KaDatabaseClient* client, KaInterface* parent);
    /// Sends "ClassInstanceBeingDestroyed" to this class and each ancestor,
    /// then to the instance's database.
    void notifyInstanceBeingDestroyed(KaDatabaseClient* client, KaInterface* instance);

    // ---- Class-instance events (created at load, never destroyed) ---------------------

    static KaEventInfo* classInstanceCreatedEvent();
    static KaEventInfo* classInstanceBeingDestroyedEvent();
    static KaEventInfo* classInstancePostReadEvent();
    static KaEventInfo* classInstancePreWriteEvent();
    static KaEventInfo* classInstanceReadErrorEvent();
    /// One of the five by exact name, or null.
    static KaEventInfo* getInternalEvent(const char* eventName);

    // ---- Counts and flags -------------------------------------------------------------

    int getNumberOfProperties() const { return propertyCount; }
    /// Changes whenever a node joins or leaves the properties container, so
    /// that what is worked out from the properties can tell it is out of date.
    std::uint32_t getPropertiesVersion() const { return propertiesVersion; }
    int getNumberOfMethods() const { return methodCount; }
    int getNumberOfEvents() const { return eventCount; }
    int getInstanceCount() const { return instanceCount; }
    /// Adds `delta` to the instance count of this class and every ancestor.
    /// An orphaned class whose last instance goes deletes itself.
    void countInstance(int delta) {
        for (KaClass* c = this; c; c = c->superClass) c->instanceCount += delta;
        // Ancestors still have this class as subclass: only this one can be free.
        if (delta < 0 && orphaned) deleteIfAbandoned();
    }
    int getSubclassCount() const { return subclassCount; }
    KaApplication* getPackage() const { return package; }
    /// Set by the package that takes the class in.
    void setPackage(KaApplication* p) { package = p; }
    bool isHandle() const { return handle; }
    void setHandle(bool on) { handle = on; }
    bool isBuiltIn() const { return builtIn; }
    void setBuiltIn(bool on) { builtIn = on; }
    bool isInstanceCheckExempt() const { return instanceCheckExempt; }
    void setInstanceCheckExempt(bool on) { instanceCheckExempt = on; }
    DispatcherClassInfo* getDispatcherInfo() const { return dispatcherInfo; }
    /// Registers the class in the current host object system unless it is
    /// registered there: first its superclass, then its superclass, superior
    /// and inferior relations. A class without package that is not global
    /// becomes global (and host global) first. Throws OutOfMemoryException*.
    void installDispatcherNotification();

protected:
    const char* name = nullptr;                     // owned when nameOwned
    KaPartialMatchNameSpaceManager* propertyTable;  // name -> property node
    KaPartialMatchNameSpaceManager* eventTable;     // name -> event node
    char* fullName = nullptr;                       // owned; null until getFullName
    KaExactNameSpaceManager* methodTable;           // name -> method node, case-sensitive
    KaExactNameSpaceManager* reservedNames;         // name -> this class, ignoring case
    StringVector* accessFlags;                      // owned
    Vector* constructorSignatures;                  // owned KaMethodSignature*
    StringVector* javaInterfaces = nullptr;         // owned; null until set
    KaClass* superClass = nullptr;                  // set at most once
    KaApplication* package = nullptr;               // set by the package
    NodeRef accessFlagsClassNode;                   // empty until first asked
    NodeRef classNode;                              // its creation reference
    KaInterface* propertiesContainer = nullptr;     // below the class node; null until initChildren
    KaInterface* eventsContainer = nullptr;
    KaInterface* methodsContainer = nullptr;
    PropRemovedListener* propRemovedListener = nullptr;      // on the properties container
    EventRemovedListener* eventRemovedListener = nullptr;    // on the events container
    MethodRemovedListener* methodRemovedListener = nullptr;  // on the methods container
    StringVector superiorClasses;
    StringVector inferiorClasses;
    bool readOnly = true;  // cleared by classes defined from host code
    bool global = false;
    bool hostGlobal = false;  // handed to the host object system
    bool handle = true;
    bool builtIn = true;               // never destroyed by its package
    bool instanceCheckExempt = false;  // the package does not report its live instances
    bool nameOwned = false;
    std::int32_t propertyCount = 0;         // names in the property table
    std::int32_t runtimePropertyCount = 0;  // run-time properties, inherited ones included
    std::int32_t methodCount = 0;
    std::int32_t eventCount = 0;
    std::int32_t instanceCount = 0;  // live instances of this class and its subclasses
    std::int32_t subclassCount = 0;  // direct and indirect subclasses
    DispatcherClassInfo* dispatcherInfo = nullptr;  // null until registered with the host
    StringVector reservedNameCopies;  // the keys of reservedNames, which the table only borrows
    bool orphaned = false;      // given up by its owner while in use: deletes itself when unused
    NodeRef keptContainers[3];  // the containers taken from a destroyed node while in use
    std::int32_t pins = 0;      // notifications about instances running; they keep the class
    std::uint32_t propertiesVersion = 0;  // see getPropertiesVersion

private:
    friend class EventRemovedListener;
    friend class MethodRemovedListener;
    friend class PropRemovedListener;
    friend class TableRemovedListener;
    enum class Table { kProperties, kEvents, kMethods };

    KaNameSpaceManager* tableOf(Table table) const;
    KaInterface* containerOf(Table table) const;
    std::int32_t& countOf(Table table);
    /// The name of the descriptor behind a node of `table`'s container.
    static const char* entryName(Table table, KaInterface* node);
    KaInterface* makeContainer(KaListener* listener);
    /// The node of `table` that is registered under exactly `descriptorName`
    /// and stands for `descriptor`, or null.
    KaInterface* findOwnEntry(Table table, const char* descriptorName, void* descriptor);
    /// Forgets the name of a node that leaves its container; nothing when its
    /// name has left the table already.
    void forgetEntry(Table table, KaInterface* node);
    /// Takes a found entry out of the table and its node out of the container.
    void removeEntry(Table table, KaInterface* node);
    /// Registers `node`, which already sits in `table`'s container.
    void registerEntry(Table table, KaInterface* node, const char* descriptorName);
    /// A new link node that shares the object of `descriptorNode`, placed
    /// where `existing` is (or last), which is then removed.
    KaInterface* addLinkNode(Table table, KaInterface* descriptorNode, KaInterface* existing);
    KaInterface* createInstance(KaDatabaseClient* client, KaInterface* parent, void** args,
                                int nargs, bool withArgs, bool forCopy);
    void notifyClassChain(KaDatabaseClient* client, KaEventInfo* info, KaEvent* event);
    void disposeClassNode() noexcept;
    /// Deletes an orphaned class that nothing uses any more.
    void deleteIfAbandoned() noexcept;
    /// Keeps the class while a notification about one of its instances runs
    /// listeners, which may destroy that instance and the class's node.
    class Pin;
};

}  // namespace kad
