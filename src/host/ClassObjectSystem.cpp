// ClassObjectSystem.cpp - KaD's stand-in for the host's class-object system.
//
// The stand-in object system records registrations and relations and hands
// out ids consistently (one id per name, in order of first use), so that
// class registration can be exercised without a host.
#include "kad/host/ClassObjectSystem.hpp"

#include <map>
#include <set>
#include <string>

namespace vesh {

namespace {
// Keeps a class registry in memory and logs the calls made to it. Registrations, listener changes
// and class relations append a line of text to calls_, while registered_, ids_ and listeners_ hold
// what the queries answer from. getObjectSystem() returns the system given to setObjectSystem(),
// or a recorder built on first need when none is set. The collector hooks are separate
// process-wide state that RefManager consults, and an unset hook is skipped.
CycleCollectorHooks gCollectorHooks;  // none: no collector runs
}  // namespace

DeletionListener::~DeletionListener() = default;
ObjectSystem::~ObjectSystem() = default;
CycleInfo::~CycleInfo() = default;
ExtCycleInfo::~ExtCycleInfo() = default;
RefManager::~RefManager() {
    // Lets the collector drop its pointer to this object. Parts of a derived class are already
    // destroyed by now, so the hook can rely on little more than the address.
    if (gCollectorHooks.forget) gCollectorHooks.forget(this);
}

bool RefManager::sInhibitCycleClear = false;

RecordingObjectSystem::~RecordingObjectSystem() {
    // Listeners forget this system; take a copy, as each may remove itself.
    std::set<DeletionListener*> listeners;
    // Swapping empties the member, so a listener that removes itself during the loop erases from
    // listeners_ and leaves the iterators of the local set valid.
    listeners.swap(listeners_);
    for (DeletionListener* listener : listeners) listener->objectSystemDeleted(this);
}

void RecordingObjectSystem::registerClass(const char* name, bool hostGlobal) {
    registered_[name] = hostGlobal;
    // Fixes the id at registration. unregisterClass() leaves ids_ alone, so a class registered
    // again under the same name gets its old id back.
    classId(name);
    calls_.push_back(std::string("register ") + name + " global=" + (hostGlobal ? "1" : "0"));
}

void RecordingObjectSystem::setHostGlobalFlag(const char* name, bool hostGlobal) {
    auto it = registered_.find(name);
    // An unknown name is not added to registered_, but the call is still logged.
    if (it != registered_.end()) it->second = hostGlobal;
    calls_.push_back(std::string("hostGlobal ") + name + " " + (hostGlobal ? "1" : "0"));
}

void RecordingObjectSystem::unregisterClass(const char* name) {
    registered_.erase(name);
    calls_.push_back(std::string("unregister ") + name);
}

void RecordingObjectSystem::addDeletionListener(DeletionListener* listener) {
    listeners_.insert(listener);
    calls_.push_back("addListener");
}

void RecordingObjectSystem::removeDeletionListener(DeletionListener* listener) {
    listeners_.erase(listener);
    calls_.push_back("removeListener");
}

void RecordingObjectSystem::declareSuperclass(const char* className, const char* superclassName) {
    calls_.push_back(std::string("superclass ") + className + " " + superclassName);
}

int RecordingObjectSystem::registeredClassId(const char* name) { return classId(name); }

int RecordingObjectSystem::classId(const char* name) {
    // With two names known, a third gets 2 + 1 = 3, while emplace leaves a known name's entry and
    // id untouched. Ids start at 1, which leaves 0 free for idOf() to mean unknown.
    auto [it, inserted] = ids_.emplace(name, static_cast<int>(ids_.size()) + 1);
    return it->second;
}

void RecordingObjectSystem::declareSuperior(int classId, int superiorId) {
    calls_.push_back("superior " + std::to_string(classId) + " " + std::to_string(superiorId));
}

void RecordingObjectSystem::declareInferior(int classId, int inferiorId) {
    calls_.push_back("inferior " + std::to_string(classId) + " " + std::to_string(inferiorId));
}

bool RecordingObjectSystem::hostGlobalFlag(const std::string& name) const {
    auto it = registered_.find(name);
    return it != registered_.end() && it->second;
}

int RecordingObjectSystem::idOf(const std::string& name) const {
    // Looks up without inserting, unlike classId(), so asking about a name does not use up an id.
    auto it = ids_.find(name);
    return it == ids_.end() ? 0 : it->second;
}

namespace {

ObjectSystem* gObjectSystem = nullptr;  // null: the stand-in
KaDCycleInfoFcn gCycleInfoFcn = nullptr;

}  // namespace

ObjectSystem* getObjectSystem() {
    if (gObjectSystem) return gObjectSystem;
    // Held by pointer and not deleted here, so static destruction does not run its destructor and
    // notify listeners at exit.
    static RecordingObjectSystem* standIn = new RecordingObjectSystem;  // lives until exit
    return standIn;
}

void setObjectSystem(ObjectSystem* system) { gObjectSystem = system; }

namespace {
bool gUsingUSM = false;
}  // namespace

bool omGetVeshUsingUSM() { return gUsingUSM; }

void omSetVeshUsingUSM(bool on) { gUsingUSM = on; }

// ---- The collector's hooks ----------------------------------------------------------

void setCycleCollectorHooks(const CycleCollectorHooks& hooks) { gCollectorHooks = hooks; }

bool RefManager::areAllRefsInACycle() {
    // Without a hook the answer is false: no object counts as held only by a cycle.
    return gCollectorHooks.allRefsInACycle && gCollectorHooks.allRefsInACycle(this);
}

void veshRegisterKaDCycleInfoFcn(KaDCycleInfoFcn fcn) { gCycleInfoFcn = fcn; }
KaDCycleInfoFcn veshGetKaDCycleInfoFcn() { return gCycleInfoFcn; }

}  // namespace vesh
