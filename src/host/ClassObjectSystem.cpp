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
CycleCollectorHooks gCollectorHooks;  // none: no collector runs
}  // namespace

DeletionListener::~DeletionListener() = default;
ObjectSystem::~ObjectSystem() = default;
CycleInfo::~CycleInfo() = default;
ExtCycleInfo::~ExtCycleInfo() = default;
RefManager::~RefManager() {
    if (gCollectorHooks.forget) gCollectorHooks.forget(this);
}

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

// ---- The collector's hooks ----------------------------------------------------------

void setCycleCollectorHooks(const CycleCollectorHooks& hooks) { gCollectorHooks = hooks; }

bool RefManager::areAllRefsInACycle() {
    return gCollectorHooks.allRefsInACycle && gCollectorHooks.allRefsInACycle(this);
}

void veshRegisterKaDCycleInfoFcn(KaDCycleInfoFcn fcn) { gCycleInfoFcn = fcn; }
KaDCycleInfoFcn veshGetKaDCycleInfoFcn() { return gCycleInfoFcn; }

}  // namespace vesh
