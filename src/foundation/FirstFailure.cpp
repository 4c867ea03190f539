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
        // Kept as thrown, so that a rethrow still matches a handler of the
        // exception's own class, not only of Exception*.
        const bool first = !failed_;
        keep(e);
        if (first) thrown_ = p;
    } catch (...) {
        if (failed_) {
            // A later foreign failure: nobody will see it, say so.
            dropFailure(convert(p));
            return;
        }
        foreign_ = p;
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
    if (!e && foreign_) e = convert(foreign_);
    kad_ = nullptr;
    thrown_ = nullptr;
    foreign_ = nullptr;
    failed_ = false;
    return e;
}

void FirstFailure::rethrow() {
    if (!failed_) return;
    if (foreign_) {
        std::exception_ptr p = std::move(foreign_);
        foreign_ = nullptr;
        failed_ = false;
        std::rethrow_exception(p);
    }
    Exception* e = kad_;
    std::exception_ptr thrown = std::move(thrown_);
    kad_ = nullptr;
    thrown_ = nullptr;
    failed_ = false;
    if (e && thrown) std::rethrow_exception(thrown);
    // A failure whose object was lost to lack of memory is reported as such.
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
