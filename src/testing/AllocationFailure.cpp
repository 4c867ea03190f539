// AllocationFailure.cpp - failure injection through the default allocator's hook.
#include "testing/AllocationFailure.hpp"

#include "kad/host/Allocator.hpp"

namespace kad {

namespace {

// Answers the default allocator's failure hook from one global record: a mode, a countdown and two
// running totals. The AllocationFailures calls install the hook and set the record, and a scope
// object arms it when built and disarms it when destroyed. The hook stays installed after
// stopFailing(), so allocations go on being counted.
enum class Mode { Off, Nth, AllAfter };

struct Injection {
    Mode mode = Mode::Off;
    long countdown = 0;  // allocations until the failing one (Nth) or the first failure (AllAfter)
    long count = 0;      // allocations seen
    long failures = 0;   // allocations refused
};
Injection gInjection;

bool shouldFail() noexcept {
    Injection& in = gInjection;
    ++in.count;
    switch (in.mode) {
        case Mode::Off:
            return false;
        case Mode::Nth:
            // After failNth(3) the countdown runs 2, 1, 0: the third allocation fails, and the
            // switch to Off lets the later ones pass.
            if (--in.countdown == 0) {
                in.mode = Mode::Off;
                ++in.failures;
                return true;
            }
            return false;
        case Mode::AllAfter:
            // After failAllAfter(2) two allocations pass; the third finds 0 and fails, as do those
            // after it.
            if (in.countdown > 0) {
                --in.countdown;
                return false;
            }
            ++in.failures;
            return true;
    }
    return false;
}

}  // namespace

void AllocationFailures::install() { setAllocationFailureHook(shouldFail); }

void AllocationFailures::failNth(long n) {
    install();
    // Zero or less would never count down to 0, so it turns injection off.
    gInjection.mode = n > 0 ? Mode::Nth : Mode::Off;
    gInjection.countdown = n;
}

void AllocationFailures::failAllAfter(long n) {
    install();
    gInjection.mode = Mode::AllAfter;
    gInjection.countdown = n < 0 ? 0 : n;
}

void AllocationFailures::stopFailing() {
    gInjection.mode = Mode::Off;
    gInjection.countdown = 0;
}

long AllocationFailures::allocationCount() { return gInjection.count; }
long AllocationFailures::failureCount() { return gInjection.failures; }

AllocationFailureScope::AllocationFailureScope(Kind kind, long n) {
    if (kind == Kind::Nth)
        AllocationFailures::failNth(n);
    else
        AllocationFailures::failAllAfter(n);
}

AllocationFailureScope::~AllocationFailureScope() { AllocationFailures::stopFailing(); }

}  // namespace kad
