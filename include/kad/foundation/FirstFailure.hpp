// FirstFailure.hpp - the exception boundary: run every step, keep the first failure.
//
// Code that must finish its job whatever a listener or host callback throws
// (destruction, teardown, E operations, C entry points, noexcept paths) runs
// each step through one FirstFailure. A step's failure is kept when it is the
// first and dropped otherwise; the later steps run all the same. At the end
// the owner decides what becomes of the kept failure:
//   rethrow()        where the caller can take it (rethrows it as it was caught);
//   record(status)   in an E operation (a foreign exception becomes a KaD error
//                    with its text);
//   drop()           where nobody can take it (a warning names it).
// A FirstFailure that still keeps a failure when it dies drops it.
#pragma once

#include <exception>
#include <utility>

#include "kad/Export.hpp"

namespace kad {

class Exception;
class KaErrorStatus;

/// Turns the exception being handled (call only inside a catch block) into a
/// KaD exception that the caller owns: a KaD exception passes unchanged,
/// std::bad_alloc becomes OutOfMemoryException, a std::exception a
/// GenericException with its what() text, anything else a GenericException
/// "Unknown exception". Never throws.
KAD_API Exception* currentFailureAsException() noexcept;

/// Issues the warning "KAD:core:FailureDropped" naming `e`'s text and
/// destroys `e`. Null is ignored. Never throws.
KAD_API void dropFailure(Exception* e) noexcept;

class KAD_API FirstFailure {
public:
    FirstFailure() = default;
    ~FirstFailure() {
        if (failed_) drop();
    }
    FirstFailure(const FirstFailure&) = delete;
    FirstFailure& operator=(const FirstFailure&) = delete;

    /// Runs `step`; keeps its failure when it is the first, drops it otherwise.
    template <typename Step>
    void run(Step&& step) noexcept {
        try {
            std::forward<Step>(step)();
        } catch (...) {
            keepCurrent();
        }
    }

    /// Keeps the exception being handled (call only inside a catch block).
    void keepCurrent() noexcept;
    /// Keeps `e` (owned from here on) when nothing is kept yet, else drops it.
    void keep(Exception* e) noexcept;

    bool failed() const noexcept { return failed_; }

    /// Rethrows the kept failure as it was caught (with its thrown type: a
    /// caught OutOfMemoryException* is caught again as one), and forgets it;
    /// nothing when there is none. A failure handed to keep() is thrown as
    /// Exception*. The test is inline: most boundaries see no failure.
    void rethrow() {
        if (failed_) rethrowKept();
    }
    /// Hands the kept failure, as a KaD exception, to `status` (destroyed
    /// when `status` is null); returns whether there was one. Never throws.
    bool record(KaErrorStatus* status) noexcept;
    /// Takes the kept failure out as a KaD exception the caller owns, or null.
    Exception* release() noexcept;
    /// Drops the kept failure with a warning.
    void drop() noexcept;

private:
    [[noreturn]] void rethrowKept();

    Exception* kad_ = nullptr;     // the first failure when it is a KaD exception (owned)
    std::exception_ptr inFlight_;  // the first failure as caught, with its thrown type
    bool failed_ = false;          // a failure is kept (its object may be lost to lack of memory)
};

}  // namespace kad
