// RecordingHost.hpp - a test host that records what KaD asks of it.
//
// Constructing a RecordingHost installs its services in place of KaD's
// defaults; destroying it restores them. It records warnings and the calls
// made to the class-object system (as readable lines, in order), and counts
// the blocks taken from and given back to the host allocator, so that a test
// can see that an operation returned all the memory it took.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kad/host/Allocator.hpp"
#include "kad/host/ClassObjectSystem.hpp"
#include "kad/host/Warnings.hpp"

namespace kad::test {

class RecordingHost {
public:
    RecordingHost();
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    /// Warnings issued while this host was installed, oldest first.
    const std::vector<Warning>& warnings() const { return warnings_.entries; }
    std::size_t warningCount(const std::string& id) const;

    /// Calls made to the object system, e.g. "register pkg.cls global=1".
    const std::vector<std::string>& objectSystemCalls() const { return objectSystem_.calls; }
    vesh::ObjectSystem& objectSystem() { return objectSystem_; }
    /// Simulates the object system going away: tells its deletion listeners.
    void deleteObjectSystem();

    /// Blocks taken from the host allocator and not yet released.
    long liveBlocks() const { return allocator_.live; }

private:
    struct RecordingWarnings final : WarningService {
        void warning(const MessageId& id) noexcept override;
        std::vector<Warning> entries;
    };
    struct RecordingObjectSystem final : vesh::ObjectSystem {
        void registerClass(const char* name, bool hostGlobal) override;
        void setHostGlobalFlag(const char* name, bool hostGlobal) override;
        void unregisterClass(const char* name) override;
        void addDeletionListener(vesh::DeletionListener* listener) override;
        void removeDeletionListener(vesh::DeletionListener* listener) override;
        void declareSuperclass(const char* className, const char* superclassName) override;
        int registeredClassId(const char* name) override;
        int classId(const char* name) override;
        void declareSuperior(int classId, int superiorId) override;
        void declareInferior(int classId, int inferiorId) override;

        std::vector<std::string> calls;
        std::map<std::string, int> ids;
        std::set<vesh::DeletionListener*> listeners;
    };
    struct CountingAllocator final : Allocator {
        void* allocate(std::size_t size) noexcept override;
        void* allocateZeroed(std::size_t size) noexcept override;
        void* reallocate(void* p, std::size_t size) noexcept override;
        void release(void* p) noexcept override;
        long live = 0;
    };

    RecordingWarnings warnings_;
    RecordingObjectSystem objectSystem_;
    CountingAllocator allocator_;
};

}  // namespace kad::test
