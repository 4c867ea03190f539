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

namespace {

class StandInObjectSystem final : public ObjectSystem {
public:
    void registerClass(const char* name, bool hostGlobal) override {
        registered_[name] = hostGlobal;
        classId(name);
    }
    void setHostGlobalFlag(const char* name, bool hostGlobal) override {
        auto it = registered_.find(name);
        if (it != registered_.end()) it->second = hostGlobal;
    }
    void unregisterClass(const char* name) override { registered_.erase(name); }
    void addDeletionListener(DeletionListener* listener) override { listeners_.insert(listener); }
    void removeDeletionListener(DeletionListener* listener) override { listeners_.erase(listener); }
    void declareSuperclass(const char*, const char*) override {}
    int registeredClassId(const char* name) override { return classId(name); }
    int classId(const char* name) override {
        auto [it, inserted] = ids_.emplace(name, static_cast<int>(ids_.size()) + 1);
        return it->second;
    }
    void declareSuperior(int, int) override {}
    void declareInferior(int, int) override {}

private:
    std::map<std::string, bool> registered_;
    std::map<std::string, int> ids_;
    std::set<DeletionListener*> listeners_;
};

ObjectSystem* gObjectSystem = nullptr;  // null: the stand-in
KaDCycleInfoFcn gCycleInfoFcn = nullptr;

}  // namespace

ObjectSystem* getObjectSystem() {
    if (gObjectSystem) return gObjectSystem;
    static StandInObjectSystem* standIn = new StandInObjectSystem;  // lives until exit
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
