// ClassObjectSystem.cpp - KaD's stand-in for the host's class-object system.
//
// The stand-in object system records registrations and relations and hands
// out ids consistently (one id per name, in order of first use), so that
// class registration can be exercised without a host.
#include "kad/host/ClassObjectSystem.hpp"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vesh {

DeletionListener::~DeletionListener() = default;
ObjectSystem::~ObjectSystem() = default;
CycleInfo::~CycleInfo() = default;
ExtCycleInfo::~ExtCycleInfo() = default;
RefManager::~RefManager() { StandInCollector::forget(this); }

bool RefManager::sInhibitCycleClear = false;

RecordingObjectSystem::~RecordingObjectSystem() {
    // Listeners forget this system; take a copy, as each may remove itself.
    std::set<DeletionListener*> listeners;
    listeners.swap(listeners_);
    for (DeletionListener* listener : listeners) listener->objectSystemDeleted(this);
}

void RecordingObjectSystem::registerClass(const char* name, bool hostGlobal) {
    registered_[name] = hostGlobal;
    classId(name);
    calls_.push_back(std::string("register ") + name + " global=" + (hostGlobal ? "1" : "0"));
}

void RecordingObjectSystem::setHostGlobalFlag(const char* name, bool hostGlobal) {
    auto it = registered_.find(name);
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

int RecordingObjectSystem::registeredClassId(const char* name) {
    return classId(name);
}

int RecordingObjectSystem::classId(const char* name) {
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
    auto it = ids_.find(name);
    return it == ids_.end() ? 0 : it->second;
}

namespace {

ObjectSystem* gObjectSystem = nullptr;  // null: the stand-in
KaDCycleInfoFcn gCycleInfoFcn = nullptr;

}  // namespace

ObjectSystem* getObjectSystem() {
    if (gObjectSystem) return gObjectSystem;
    static RecordingObjectSystem* standIn = new RecordingObjectSystem;  // lives until exit
    return standIn;
}

void setObjectSystem(ObjectSystem* system) { gObjectSystem = system; }

namespace {
bool gUsingUSM = false;
}  // namespace

bool omGetVeshUsingUSM() { return gUsingUSM; }

void omSetVeshUsingUSM(bool on) { gUsingUSM = on; }

// ---- The stand-in collector ----------------------------------------------------------

namespace {

// The state of a collection in progress.
struct Collection {
    std::unordered_set<RefManager*> garbage;  // members not yet freed
    RefManager* confirming = nullptr;         // the object areAllRefsInACycle() answers for
    int freed = 0;
};
Collection* gCollection = nullptr;  // null while no collection runs

struct Walked {
    int referencesFromWalk = 0;      // internal references the walk found
    std::vector<RefManager*> edges;  // objects reached from this one
    bool walked = false;             // its own references have been followed
    bool kept = false;
};

}  // namespace

bool RefManager::areAllRefsInACycle() {
    // Answering true only for the object being confirmed keeps a release
    // during the group's destruction from deleting an object twice.
    return gCollection && gCollection->confirming == this;
}

void StandInCollector::forget(RefManager* rm) noexcept {
    if (gCollection && gCollection->garbage.erase(rm)) ++gCollection->freed;
}

int StandInCollector::collect(RefManager* const* roots, int count) {
    if (gCollection) return 0;  // a destruction during collection asked again

    // Walk: every object reachable from the roots, with the references found.
    std::unordered_map<RefManager*, Walked> graph;
    std::deque<RefManager*> toWalk(roots, roots + count);
    std::vector<RefManager*> order;
    while (!toWalk.empty()) {
        RefManager* rm = toWalk.front();
        toWalk.pop_front();
        if (!rm || graph[rm].walked) continue;
        graph[rm].walked = true;
        order.push_back(rm);
        CycleInfo* info = rm->createCycleInfo(nullptr);
        if (!info) continue;
        while (CycleInfo* child = info->nextReference()) {
            RefManager* target = child->getRefManager();
            graph[rm].edges.push_back(target);
            if (child->isRootInfo()) ++graph[target].referencesFromWalk;
            toWalk.push_back(target);
            child->destroyAndReturnParent();
        }
        delete info;
    }

    // Keep what may be held from outside, and whatever that reaches.
    std::deque<RefManager*> kept;
    for (auto& [rm, w] : graph) {
        RefManager* parent = rm->hasParent() ? rm->getParentRefManager() : nullptr;
        bool outsideParent = rm->hasParent() && (!parent || !graph.count(parent));
        if (rm->externalCount != 0 || rm->internalCount > w.referencesFromWalk ||
            rm->isRooted() || rm->hasExternalParent() || outsideParent) {
            w.kept = true;
            kept.push_back(rm);
        }
    }
    while (!kept.empty()) {
        RefManager* rm = kept.front();
        kept.pop_front();
        for (RefManager* target : graph[rm].edges) {
            Walked& t = graph[target];
            if (!t.kept) {
                t.kept = true;
                kept.push_back(target);
            }
        }
    }

    // Free the groups: confirm and delete each top-level member that the
    // destruction of the others has not freed already.
    Collection collection;
    for (auto& [rm, w] : graph)
        if (!w.kept) collection.garbage.insert(rm);
    if (collection.garbage.empty()) return 0;
    gCollection = &collection;
    for (RefManager* rm : order) {
        if (!collection.garbage.count(rm) || rm->hasParent()) continue;
        collection.confirming = rm;
        bool ok = rm->okToDelete(false);
        collection.confirming = nullptr;
        if (ok) rm->deleteObject();
    }
    gCollection = nullptr;
    return collection.freed;
}

void veshRegisterKaDCycleInfoFcn(KaDCycleInfoFcn fcn) { gCycleInfoFcn = fcn; }
KaDCycleInfoFcn veshGetKaDCycleInfoFcn() { return gCycleInfoFcn; }

}  // namespace vesh
