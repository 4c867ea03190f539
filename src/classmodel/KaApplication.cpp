// KaApplication.cpp - packages, their class lookup and the global class list.
#include "kad/classmodel/KaApplication.hpp"

#include <cstdio>
#include <cstring>
#include <memory>

#include "classmodel/ClassModelUpcalls.hpp"
#include "classmodel/PackagesLoad.hpp"
#include "instances/InstanceUpcalls.hpp"
#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaApplicationManager.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaClassManager.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/host/Warnings.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseManager.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/HandleTypes.hpp"

namespace kad {

KaClassManager* KaApplication::sGlobalClasses = nullptr;
KaApplication::ClassSearchFcn KaApplication::sClassSearch = nullptr;
KaApplication::AllClassSearchFcn KaApplication::sAllClassSearch = nullptr;
KaApplication::FunctionsSearchFcn KaApplication::sFunctionsSearch = nullptr;

namespace {

constexpr const char* kDefaultDatabaseSuffix = "_package_default_database";
constexpr std::size_t kMaxPackageNameLength = 1024;

char* copyOrThrow(const char* text) { return duplicateOrThrow(text ? text : ""); }

/// Frees a buffer of the host allocator.
struct HostFree {
    void operator()(char* p) const noexcept { hostRelease(p); }
};

KaClass* classOf(KaInterface* classNode) {
    return classNode ? static_cast<KaClass*>(classNode->getObject()) : nullptr;
}

/// Takes a name out of the table of running searches however the search ends.
class SearchInProgress {
public:
    SearchInProgress(Hashtable* table, const char* name, KaApplication* package)
        : table_(table),
          name_(name) {
        table_->put(name_, package);
    }
    ~SearchInProgress() { table_->remove(name_); }
    SearchInProgress(const SearchInProgress&) = delete;
    SearchInProgress& operator=(const SearchInProgress&) = delete;

private:
    Hashtable* table_;
    const char* name_;
};

}  // namespace

// The package layer answers the calls of classes and databases.
void loading::installPackageAnswers() {
    ClassModelUpcalls& cm = classModelUpcalls();
    cm.packageName = [](KaApplication* p) -> const char* { return p->getName(); };
    cm.packageDefaultDatabase = [](KaApplication* p) { return p->getDefaultDatabase(); };
    cm.removeLocalClass = [](KaApplication* p, KaClass* c) { p->removeLocalClass(c); };
    cm.addGlobalClass = KaApplication::addGlobalClass;
    cm.removeGlobalClass = KaApplication::removeGlobalClass;
    InstanceUpcalls& in = instanceUpcalls();
    in.addDatabase = [](KaApplication* p, KaDatabase* db) { p->addDatabase(db); };
    in.removeDatabase = [](KaApplication* p, KaDatabase* db) { p->removeDatabase(db); };
    in.applicationNode = [](KaApplication* p) { return p->getInterface(); };
}

// The global class list and the package registry exist before any caller arrives.
void loading::createPackageRegistries() {
    KaApplication::sGlobalClasses = new KaClassManager;
    KaApplicationManager::init();
}

// ---- Construction ------------------------------------------------------------------------------

KaApplication::KaApplication(const char* packageName, bool doSetup)
    : name(nullptr),
      localClasses(nullptr),
      defaultDatabase(nullptr),
      databases(nullptr),
      node(nullptr),
      javaPackageName(nullptr),
      keep(false),
      documented(true),
      classesBeingSearched(nullptr) {
    try {
        name = copyOrThrow(packageName);
        localClasses = new KaClassManager;
        databases = new KaDatabaseManager;
        ownNode = NodeRef::adopt(new KaInterface(this, nullptr, nullptr, kSubTypeLibrary));
        node = ownNode.get();
        classesBeingSearched = new Hashtable(50);
        if (doSetup) setup();
    } catch (...) {
        // No destructor runs for a package that was never made: take down
        // whatever exists of it, as the destructor would.
        tearDown();
        throw;
    }
}

void KaApplication::setup() {
    KaApplicationManager::addApplication(this);
    try {
        const std::size_t length = std::strlen(name) + std::strlen(kDefaultDatabaseSuffix) + 1;
        std::unique_ptr<char, HostFree> dbName(static_cast<char*>(hostAllocate(length)));
        OutOfMemoryException::check(!dbName);
        std::snprintf(dbName.get(), length, "%s%s", name, kDefaultDatabaseSuffix);
        defaultDatabase = new KaDatabase(dbName.get(), this);  // the registry keeps it
    } catch (...) {
        // A package without its default database is not registered: the name
        // stays free and no lookup finds this package. The caller hears of
        // the failure that stopped the setup.
        FirstFailure later;
        later.run([&] { KaApplicationManager::withdrawApplication(this); });
        later.drop();
        throw;
    }
}

KaApplication::~KaApplication() { tearDown(); }

void KaApplication::tearDown() noexcept {
    tearingDown = true;
    FirstFailure failure;
    // Another package holding the name leaves nothing of ours to unregister.
    if (name && node && KaApplicationManager::getApplication(name) == node)
        failure.run([&] { KaApplicationManager::removeApplication(this); });
    failure.run([&] { orphanClassesInUse(); });
    failure.run([&] { forgetDetachedClasses(); });
    delete localClasses;
    localClasses = nullptr;
    hostRelease(name);
    name = nullptr;
    hostRelease(javaPackageName);
    javaPackageName = nullptr;
    delete databases;
    databases = nullptr;
    defaultDatabase = nullptr;
    delete classesBeingSearched;
    classesBeingSearched = nullptr;
    // A node never registered is still ours; a registered one has been
    // destroyed by the registry and may be gone already.
    if (ownNode) {
        ownNode->setObject(nullptr);
        ownNode.reset();
    }
    failure.drop();  // nobody can be told
}

void* KaApplication::operator new(std::size_t size) { return allocateOrThrow(size); }

void KaApplication::operator delete(void* p) noexcept { hostRelease(p); }

// ---- Classes ------------------------------------------------------------------------------------

bool KaApplication::isDynamic() { return false; }

void KaApplication::addLocalClass(KaClass* cls) {
    cls->setPackage(this);
    localClasses->addClass(cls);
    KaInterfaceType::getType(cls);
    KaInterfaceVectorType::getType(cls);
}

void KaApplication::removeLocalClass(KaClass* cls) {
    if (!localClasses) return;  // the package is being torn down
    localClasses->removeClass(cls);
    KaInterfaceType::clearType(cls);
    KaInterfaceVectorType::clearType(cls);
}

KaInterface* KaApplication::getLocalClass(const char* className) {
    if (KaInterface* found = localClasses->getClass(className)) return found;
    if (!className || classesBeingSearched->get(className)) return nullptr;
    if (!sClassSearch) return nullptr;
    SearchInProgress searching(classesBeingSearched, className, this);
    try {
        return sClassSearch(this, className);
    } catch (Exception* e) {
        std::unique_ptr<Exception> owned(e);
        issueWarning(makeMessageId(kClassComponent, "errorParsingClass", name, className,
                                   e->getTempStaticMessage()));
        return nullptr;
    }
}

KaInterface* KaApplication::getLocalClasses() { return localClasses->getClasses(); }

KaInterface* KaApplication::getLocalClassSearchOptional(const char* className, bool search) {
    return search ? getLocalClass(className) : localClasses->getClass(className);
}

void KaApplication::destroyClasses(KaErrorStatus* status) {
    if (!localClasses) return;
    KaDatabaseClient* client = internalClient();
    for (bool destroyedSome = true; destroyedSome;) {
        destroyedSome = false;
        ExternalRefHold next(localClasses->getClasses());
        while (KaInterface* classNode = next.get()) {
            ExternalRefHold current(classNode);
            next.reset(classNode->getRight());
            KaClass* cls = classOf(classNode);
            if (!cls) continue;
            const bool wasReadOnly = cls->isReadOnly();
            const bool builtIn = cls->isBuiltIn();
            if (!builtIn) cls->setReadOnly(false);
            if (!cls->isReadOnly()) {
                classNode->destroy(client);
                if (classNode->isDestroyed()) {
                    destroyedSome = true;
                    continue;
                }
            }
            if (!builtIn) cls->setReadOnly(wasReadOnly);
        }
    }
    if (!status) return;
    for (KaInterface* c = localClasses->getClasses(); c; c = c->getRight()) {
        KaClass* cls = classOf(c);
        if (cls && !cls->isBuiltIn() && !cls->isInstanceCheckExempt() &&
            cls->getInstanceCount() > 0)
            status->setLastError(new ClassInstancesExistException(cls->getFullName()));
    }
}

void KaApplication::orphanClassesInUse() {
    if (!localClasses) return;
    // The class list destroys the class nodes it still holds when it goes;
    // instances and subclasses must not lose their class with them.
    ExternalRefHold next(localClasses->getClasses());
    while (KaInterface* classNode = next.get()) {
        ExternalRefHold current(classNode);
        next.reset(classNode->getRight());
        KaClass* cls = classOf(classNode);
        if (cls && cls->isInUse()) KaClass::dispose(cls);
    }
}

void KaApplication::forgetDetachedClasses() {
    if (!localClasses) return;
    // The list deletes only the classes whose nodes it holds. A class whose
    // node was taken out (and is kept by someone) outlives this package: it
    // leaves the package now, so that it never calls back into it.
    while (KaClass* cls = localClasses->findDetachedClass(this)) {
        removeLocalClass(cls);
        cls->setPackage(nullptr);
    }
}

void KaApplication::loadAllClasses() {
    if (sAllClassSearch) sAllClassSearch(this);
}

StringVector* KaApplication::getFunctionList() {
    return sFunctionsSearch ? sFunctionsSearch(this) : nullptr;
}

// ---- Databases and naming --------------------------------------------------------------------

void KaApplication::addDatabase(KaDatabase* db) {
    if (databases) databases->addDatabase(db);
}

void KaApplication::removeDatabase(KaDatabase* db) {
    if (databases) databases->removeDatabase(db);
}

KaDatabase* KaApplication::getDatabase(const char* dbName) {
    return databases ? databases->getDatabase(dbName) : nullptr;
}

Enumeration* KaApplication::getDatabases() {
    return databases ? databases->getDatabases() : nullptr;
}

KaDatabase* KaApplication::getDefaultDatabase() { return defaultDatabase; }

const char* KaApplication::getName() { return name; }

KaInterface* KaApplication::getInterface() {
    adoptMetaClass(node, MetaClassKind::kPackage);
    return node;
}

void KaApplication::setJavaPackageName(const char* javaName) {
    char* copy = javaName ? copyOrThrow(javaName) : nullptr;
    hostRelease(javaPackageName);
    javaPackageName = copy;
}

// ---- Global classes and search functions ----------------------------------------------------

void KaApplication::registerClassSearchFcn(ClassSearchFcn fcn) { sClassSearch = fcn; }
void KaApplication::registerAllClassSearchFcn(AllClassSearchFcn fcn) { sAllClassSearch = fcn; }
void KaApplication::registerFunctionsSearchFcn(FunctionsSearchFcn fcn) { sFunctionsSearch = fcn; }

void KaApplication::addGlobalClass(KaClass* cls) { sGlobalClasses->addClass(cls); }
void KaApplication::removeGlobalClass(KaClass* cls) { sGlobalClasses->removeClass(cls); }
KaInterface* KaApplication::getGlobalClass(const char* className) {
    return sGlobalClasses->getClass(className);
}

KaInterface* KaApplication::getClassFromFullName(const char* fullName) {
    if (!fullName) return nullptr;
    const char* dot = std::strchr(fullName, '.');
    if (!dot || static_cast<std::size_t>(dot - fullName) >= kMaxPackageNameLength)
        return getGlobalClass(fullName);
    char packageName[kMaxPackageNameLength];
    std::memcpy(packageName, fullName, static_cast<std::size_t>(dot - fullName));
    packageName[dot - fullName] = '\0';
    KaInterface* packageNode = KaApplicationManager::getApplication(packageName);
    auto* package = packageNode ? static_cast<KaApplication*>(packageNode->getObject()) : nullptr;
    return package ? package->getLocalClass(dot + 1) : nullptr;
}

// ---- KaRuntimeApplication ---------------------------------------------------------------------

// Setup runs in this constructor's body, not the base's: when it fails (the
// name is taken) the finished base is destroyed and nothing is left behind.
KaRuntimeApplication::KaRuntimeApplication(const char* packageName)
    : KaApplication(packageName, false) {
    setup();
}

KaRuntimeApplication::~KaRuntimeApplication() = default;

bool KaRuntimeApplication::isDynamic() { return true; }

KaDatabase* KaRuntimeApplication::getDefaultDatabase() {
    if (KaInterface* chosen = defaultDatabaseNode.get(); chosen && chosen->getObject())
        return static_cast<KaDatabase*>(chosen->getObject());
    return KaApplication::getDefaultDatabase();
}

void KaRuntimeApplication::setDefaultDatabaseNode(KaInterface* dbNode) {
    defaultDatabaseNode.reset(dbNode);
}

}  // namespace kad
