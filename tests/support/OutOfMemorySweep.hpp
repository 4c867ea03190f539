// OutOfMemorySweep.hpp - runs a scenario with each of its allocations failing in turn.
//
// A sweep first runs the scenario once with memory to spare (which also makes
// whatever process-wide objects it needs on first use), then, for n = 1, 2,
// ..., runs it with the n-th host allocation failing, once (Nth) or for good
// (AllAfter), until a run completes without reaching the failure. After every
// failing run it checks that
//   - the scenario ended with KaD's out-of-memory error, or completed with an
//     error it noticed itself (an E status showing an error, see Sweep::noticed);
//     anything else (another KaD error, a foreign exception) is a fault;
//   - the node count and the host blocks in use are back where they started;
//   - a run with memory to spare then succeeds: nothing was left half-made.
// Scenarios create everything they use and free it before they return, and
// check their own results with gtest assertions.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>

#include "kad/foundation/Exception.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/kad.h"
#include "testing/AllocationFailure.hpp"

namespace kad::test {

/// What a scenario is told about the run it is in.
class Sweep {
public:
    /// True while an allocation failure is being injected.
    bool injecting() const { return injecting_; }
    /// The scenario saw a failure itself (an E operation's status showing an
    /// error, a null result the operation documents) and carried on.
    void noticed() { noticed_ = true; }
    bool wasNoticed() const { return noticed_; }

private:
    friend class OutOfMemorySweep;
    bool injecting_ = false;
    bool noticed_ = false;
};

/// One public scenario; adding a scenario to a sweep is one entry of this kind.
struct OutOfMemoryScenario {
    const char* name;
    std::function<void(Sweep&)> run;
    const char* knownFault = nullptr;  // while set, the sweep is skipped with this reason
};

/// Names a scenario in test listings.
inline void PrintTo(const OutOfMemoryScenario& scenario, std::ostream* os) { *os << scenario.name; }

/// Counts the host blocks in use while it is installed; the default
/// allocator below it does the work and the failure injection.
class BlockCountingAllocator final : public Allocator {
public:
    BlockCountingAllocator() { setAllocator(this); }
    ~BlockCountingAllocator() override { setAllocator(nullptr); }
    BlockCountingAllocator(const BlockCountingAllocator&) = delete;
    BlockCountingAllocator& operator=(const BlockCountingAllocator&) = delete;

    void* allocate(std::size_t size) noexcept override {
        return counted(defaultAllocator().allocate(size));
    }
    void* allocateZeroed(std::size_t size) noexcept override {
        return counted(defaultAllocator().allocateZeroed(size));
    }
    void* reallocate(void* p, std::size_t size) noexcept override {
        void* q = defaultAllocator().reallocate(p, size);
        if (!p && q) ++live_;
        if (p && size == 0) --live_;
        return q;
    }
    void release(void* p) noexcept override {
        if (p) --live_;
        defaultAllocator().release(p);
    }
    long live() const { return live_; }

private:
    void* counted(void* p) {
        if (p) ++live_;
        return p;
    }
    long live_ = 0;
};

class OutOfMemorySweep {
public:
    /// The most failure points a sweep tries before it reports the scenario
    /// as never completing.
    static constexpr long kMaxFailurePoints = 20000;

    enum class Mode { Once, Forever };

    /// Sweeps `scenario` in both modes. Returns the failure points tried.
    static long run(const OutOfMemoryScenario& scenario) {
        long points = 0;
        for (Mode mode : {Mode::Once, Mode::Forever}) points += run(scenario, mode);
        return points;
    }

    /// Failing points reported per mode; the sweep goes on past each so that
    /// one fault does not hide the next.
    static constexpr int kMaxReports = 3;

    static long run(const OutOfMemoryScenario& scenario, Mode mode) {
        SCOPED_TRACE(std::string(scenario.name) +
                     (mode == Mode::Once ? ", failing once" : ", failing for good"));
        BlockCountingAllocator blocks;
        if (!runClean(scenario, "the first run")) return 0;
        int reports = 0;
        for (long n = 1; n <= kMaxFailurePoints && reports < kMaxReports; ++n) {
            const int nodesBefore = kaGetInterfaceCount();
            const long blocksBefore = blocks.live();
            const long failuresBefore = AllocationFailures::failureCount();
            SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
            Sweep sweep;
            sweep.injecting_ = true;
            std::string outcome = runOnce(scenario, sweep, mode, n);
            const bool failed = AllocationFailures::failureCount() != failuresBefore;
            if (!failed) {
                EXPECT_EQ(outcome, "")
                    << "allocation " << n << " was not refused, yet the scenario failed";
                return n;
            }
            const std::string at = "with allocation " + std::to_string(n) + " failing";
            if (outcome != "" && outcome != "out of memory") {
                ADD_FAILURE() << scenario.name << " " << at << " ended with " << outcome;
                ++reports;
            }
            if (kaGetInterfaceCount() != nodesBefore || blocks.live() != blocksBefore) {
                ADD_FAILURE() << scenario.name << " " << at << " left "
                              << kaGetInterfaceCount() - nodesBefore << " nodes and "
                              << blocks.live() - blocksBefore << " host blocks behind";
                ++reports;
            }
            if (!runClean(scenario, "the run after one " + at)) ++reports;
        }
        if (reports < kMaxReports)
            ADD_FAILURE() << scenario.name << " did not complete within " << kMaxFailurePoints
                          << " allocations";
        return kMaxFailurePoints;
    }

private:
    /// Runs the scenario with failures injected; "" when it completed, "out
    /// of memory" for KaD's out-of-memory error, else a description.
    static std::string runOnce(const OutOfMemoryScenario& scenario, Sweep& sweep, Mode mode,
                               long n) {
        // To chase one failure point in a debugger: KAD_SWEEP_BREAK=n stops
        // here (SIGTRAP) before the run in which allocation n fails.
        if (const char* stop = std::getenv("KAD_SWEEP_BREAK"); stop && std::atol(stop) == n)
            std::raise(SIGTRAP);
        AllocationFailureScope failing(mode == Mode::Once ? AllocationFailureScope::Kind::Nth
                                                          : AllocationFailureScope::Kind::AllAfter,
                                       mode == Mode::Once ? n : n - 1);
        try {
            scenario.run(sweep);
        } catch (OutOfMemoryException* e) {
            delete e;
            return "out of memory";
        } catch (Exception* e) {
            // Rethrown through a boundary that keeps failures as Exception*.
            std::unique_ptr<Exception> owned(e);
            if (dynamic_cast<OutOfMemoryException*>(e)) return "out of memory";
            const char* text = e->getMessage();
            return std::string("the KaD error \"") + (text ? text : "") + "\" (" +
                   typeid(*e).name() + ")";
        } catch (const std::exception& e) {
            return std::string("the foreign exception \"") + e.what() + "\"";
        } catch (...) {
            return "an exception of unknown type";
        }
        return "";
    }

    static bool runClean(const OutOfMemoryScenario& scenario, const std::string& which) {
        const int nodesBefore = kaGetInterfaceCount();
        Sweep sweep;
        bool ok = false;
        try {
            scenario.run(sweep);
            ok = !::testing::Test::HasFatalFailure();
        } catch (Exception* e) {
            std::unique_ptr<Exception> owned(e);
            ADD_FAILURE() << scenario.name << ": " << which << " with memory to spare threw \""
                          << (e->getMessage() ? e->getMessage() : "") << "\"";
        } catch (...) {
            ADD_FAILURE() << scenario.name << ": " << which << " with memory to spare threw";
        }
        if (ok && sweep.wasNoticed()) {
            ADD_FAILURE() << scenario.name << ": " << which << " with memory to spare saw an error";
            ok = false;
        }
        if (kaGetInterfaceCount() != nodesBefore) {
            ADD_FAILURE() << scenario.name << ": " << which << " changed the node count by "
                          << kaGetInterfaceCount() - nodesBefore;
            ok = false;
        }
        return ok;
    }
};

}  // namespace kad::test
