// ClassObjectSystem.hpp - the host's class-object system, as KaD sees it.
//
// The host dispatcher knows classes by name and by integer id, and its
// cycle collector walks objects through reference managers and cycle infos.
// These declarations keep the host's own names (namespace vesh). KaD ships a
// stand-in: an object system that records registrations and answers
// consistently, and the reference-manager base that KaD's nodes derive from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kad/Export.hpp"

namespace kad {
struct HostArray;
}

namespace vesh {

class ObjectSystem;

/// Told when an object system goes away before those registered in it.
class KAD_API DeletionListener {
public:
    virtual ~DeletionListener();
    virtual void objectSystemDeleted(ObjectSystem* system) = 0;
};

/// The host dispatcher's registry of classes.
class KAD_API ObjectSystem {
public:
    virtual ~ObjectSystem();
    virtual void registerClass(const char* name, bool hostGlobal) = 0;
    virtual void setHostGlobalFlag(const char* name, bool hostGlobal) = 0;
    virtual void unregisterClass(const char* name) = 0;
    virtual void addDeletionListener(DeletionListener* listener) = 0;
    virtual void removeDeletionListener(DeletionListener* listener) = 0;
    virtual void declareSuperclass(const char* className, const char* superclassName) = 0;
    /// The id of a registered name.
    virtual int registeredClassId(const char* name) = 0;
    /// The id of any name, registered or not.
    virtual int classId(const char* name) = 0;
    virtual void declareSuperior(int classId, int superiorId) = 0;
    virtual void declareInferior(int classId, int inferiorId) = 0;
};

/// KaD's stand-in object system: it records every call it receives, in
/// order, and hands out ids consistently (one per name, in order of first
/// use, from 1). Destroying it tells its deletion listeners first, as a
/// host's object system does when it goes away.
class KAD_API RecordingObjectSystem : public ObjectSystem {
public:
    RecordingObjectSystem() = default;
    ~RecordingObjectSystem() override;
    RecordingObjectSystem(const RecordingObjectSystem&) = delete;
    RecordingObjectSystem& operator=(const RecordingObjectSystem&) = delete;

    void registerClass(const char* name, bool hostGlobal) override;
    void setHostGlobalFlag(const char* name, bool hostGlobal) override;
    void unregisterClass(const char* name) override;
    void addDeletionListener(DeletionListener* listener) override;
    void removeDeletionListener(DeletionListener* listener) override;
    void declareSuperclass(const char* className, const char* superclassName) override;
    int registeredClassId(const char* name) override;
    int classId(const char* name) override;
    void declareSuperior(int classId, int superiorId) override;
    void declareInferior(int classId, int inferiorId) override;

    /// The calls received, one line each: "register pkg.cls global=0",
    /// "hostGlobal cls 1", "unregister cls", "superclass sub super",
    /// "superior 3 4", "inferior 3 5", "addListener", "removeListener".
    /// Id queries are not recorded.
    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    bool isRegistered(const std::string& name) const { return registered_.count(name) != 0; }
    /// The host global flag a registered name was last given (false when not registered).
    bool hostGlobalFlag(const std::string& name) const;
    /// The id `name` has been given, or 0 when it has none yet.
    int idOf(const std::string& name) const;
    std::size_t deletionListenerCount() const { return listeners_.size(); }

private:
    std::map<std::string, bool> registered_;  // name -> host global flag
    std::map<std::string, int> ids_;
    std::set<DeletionListener*> listeners_;
    std::vector<std::string> calls_;
};

/// The process-wide object system (KaD's stand-in unless a host installed one).
KAD_API ObjectSystem* getObjectSystem();
/// Installs `system` (not owned); null restores the stand-in.
KAD_API void setObjectSystem(ObjectSystem* system);

class RefManager;

/// The collector's view of one object: it asks for the next object reached
/// from it until the answer is null. Each answer is a new info the collector owns.
class KAD_API CycleInfo {
public:
    virtual ~CycleInfo();
    virtual CycleInfo* nextReference() = 0;            // first collector pass
    virtual CycleInfo* nextReferenceSecondPass() = 0;  // second collector pass
    virtual RefManager* getRefManager() = 0;
    /// True unless the info was created for a descendant of another object.
    virtual bool isRootInfo() const = 0;
    /// Destroys this info and returns the parent info it was created under.
    virtual CycleInfo* destroyAndReturnParent() = 0;
};

/// The collector's view of a host array that holds objects.
class KAD_API ExtCycleInfo {
public:
    virtual ~ExtCycleInfo();
    virtual CycleInfo* nextReference() = 0;
    virtual bool hasMore() const = 0;
};

/// The reference-manager base of the host's objects. KaD's node reference
/// manager derives from it and implements the operations marked so.
class KAD_API RefManager {
public:
    virtual ~RefManager();
    virtual void setRootState(bool rooted) = 0;
    virtual bool okToDeleteWithRR() = 0;
    virtual bool isRooted() = 0;
    virtual bool hasExternalParent() = 0;
    virtual bool hasParent() = 0;
    virtual RefManager* getParentRefManager() = 0;
    virtual void deleteObject() = 0;
    virtual CycleInfo* createCycleInfo(CycleInfo* parent) = 0;
    virtual bool isHandle() const = 0;
    virtual bool doesRefHaveUnmarkedParentRoot() = 0;
    virtual void markRRForSecondPass() = 0;
    virtual void unmarkRR() = 0;
    virtual bool isDestroyed() const = 0;

    /// Provided by the host: true when every internal reference to the object
    /// comes from a cycle the collector has found. Answered by the installed
    /// collector hooks; false without them.
    bool areAllRefsInACycle();

    /// While set, releasing an internal reference keeps the cycle-check counter.
    static bool sInhibitCycleClear;

    /// Implemented by KaD: whether the object may go now (`forced` applies the
    /// collector's rules even to objects it does not manage).
    bool okToDelete(bool forced);
    /// Implemented by KaD: drops one external reference and deletes the object
    /// when nothing keeps it any more.
    void releaseRef();

    std::int32_t internalCount = 1;  // references held by KaD's own structures
    std::int32_t externalCount = 0;  // host handles and temporary holds
    std::int32_t hostCount = 0;      // maintained by the host's object system
    std::uint16_t hostWord = 0;      // used by the host collector
    std::uint16_t cycleWord = 0;     // counter (bits 0-11) and flags (bits 12-15)
};

/// Whether the host runs its alternative memory mode; the stand-in says no
/// unless told otherwise.
KAD_API bool omGetVeshUsingUSM();
/// Sets the stand-in's answer (for tests of both modes).
KAD_API void omSetVeshUsingUSM(bool on);

/// The host's cycle collector as reference managers see it. KaD's own host
/// layer has none: without hooks no reference counts as part of a cycle. The
/// stand-in collector of the test library (kad_testing) installs hooks while
/// it collects, and shows how a host drives the cycle infos.
struct CycleCollectorHooks {
    /// Whether every internal reference to `rm` comes from a cycle the collector found.
    bool (*allRefsInACycle)(RefManager* rm) noexcept = nullptr;
    /// `rm`'s memory is going (run by ~RefManager).
    void (*forget)(RefManager* rm) noexcept = nullptr;
};
/// Installs `hooks` (entries may be null).
KAD_API void setCycleCollectorHooks(const CycleCollectorHooks& hooks);

/// The function that builds the collector's view of a host array.
using KaDCycleInfoFcn = ExtCycleInfo* (*)(kad::HostArray* array);
KAD_API void veshRegisterKaDCycleInfoFcn(KaDCycleInfoFcn fcn);
KAD_API KaDCycleInfoFcn veshGetKaDCycleInfoFcn();

}  // namespace vesh
