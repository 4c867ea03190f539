// FirstFailure.cpp - the exception boundary and the conversion of foreign failures.
#include "kad/foundation/FirstFailure.hpp"

#include <new>
#include <stdexcept>

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/host/Warnings.hpp"

namespace kad {

namespace {

// A foreign failure as a KaD exception; null only when even the small
// out-of-memory object cannot be made.
Exception* convertForeign(const char* text) noexcept {
    if (Exception* e = new (std::nothrow) GenericException(text)) return e;
    return new (std::nothrow) OutOfMemoryException;
}

// The current exception as a KaD exception, from a rethrow of it.
Exception* convert(const std::exception_ptr& p) noexcept {
    try {
        std::rethrow_exception(p);
    } catch (Exception* e) {
        return e;
    } catch (const std::bad_alloc&) {
        return new (std::nothrow) OutOfMemoryException;
    } catch (const std::exception& e) {
        return convertForeign(e.what());
    } catch (...) {
        return convertForeign("Unknown exception");
    }
}

}  // namespace

Exception* currentFailureAsException() noexcept { return convert(std::current_exception()); }

void dropFailure(Exception* e) noexcept {
    if (!e) return;
    try {
        issueWarning(makeMessageId("KAD:core", "FailureDropped", e->getMessage()));
    } catch (...) {
        // A warning that cannot be built is lost; the failure is dropped all the same.
    }
    delete e;
}

void FirstFailure::keepCurrent() noexcept {
    std::exception_ptr p = std::current_exception();
    try {
        std::rethrow_exception(p);
    } catch (Exception* e) {
        if (failed_) {
            dropFailure(e);
            return;
        }
        // The exception_ptr keeps the thrown type (OutOfMemoryException*, ...)
        // so that a rethrow can be caught as what it was; kad_ owns the object.
        kad_ = e;
        inFlight_ = p;
        failed_ = true;
    } catch (...) {
        if (failed_) {
            // A later foreign failure: nobody will see it, say so.
            dropFailure(convert(p));
            return;
        }
        inFlight_ = p;
        failed_ = true;
    }
}

void FirstFailure::keep(Exception* e) noexcept {
    if (failed_) {
        dropFailure(e);
        return;
    }
    kad_ = e;
    failed_ = true;
}

Exception* FirstFailure::release() noexcept {
    Exception* e = kad_;
    if (!e && inFlight_) e = convert(inFlight_);
    kad_ = nullptr;
    inFlight_ = nullptr;
    failed_ = false;
    return e;
}

void FirstFailure::rethrowKept() {
    std::exception_ptr p = std::move(inFlight_);
    Exception* e = kad_;
    inFlight_ = nullptr;
    kad_ = nullptr;
    failed_ = false;
    // A failure caught in flight is rethrown with its own type; the catcher
    // owns a KaD exception from here on.
    if (p) std::rethrow_exception(p);
    // One handed to keep(), or lost to lack of memory.
    throw e ? e : new OutOfMemoryException;
}

bool FirstFailure::record(KaErrorStatus* status) noexcept {
    if (!failed_) return false;
    // Null when even the exception could not be made: the status then shows
    // out of memory.
    recordError(status, release());
    return true;
}

void FirstFailure::drop() noexcept {
    if (failed_) dropFailure(release());
}

}  // namespace kad
