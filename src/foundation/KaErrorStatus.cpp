// KaErrorStatus.cpp - the error accumulator and its C functions.
#include "kad/foundation/KaErrorStatus.hpp"

#include <memory>
#include <new>

#include "foundation/FoundationLoad.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/kad.h"

namespace kad {

KaErrorStatus::~KaErrorStatus() {
    if (!errors_) return;
    for (int i = 0; i < errors_->count; ++i)
        delete static_cast<Exception*>(errors_->elementData[i]);
    delete errors_;
}

namespace {

/// What a status shows for the errors it lost: one object for every status,
/// never destroyed, made before anything can run out of memory.
Exception* lostErrorRecord() noexcept {
    static OutOfMemoryException record;
    return &record;
}

}  // namespace

// Made at load time, so that showing a lost error never needs memory.
void loading::createLostErrorRecord() { lostErrorRecord(); }

int KaErrorStatus::storedErrors() const { return errors_ ? errors_->count : 0; }

int KaErrorStatus::getNumberOfErrors() { return storedErrors() + (lostErrors_ ? 1 : 0); }

Exception* KaErrorStatus::getError(int index) {
    const int stored = storedErrors();
    if (index >= 0 && index < stored) return static_cast<Exception*>(errors_->elementData[index]);
    return lostErrors_ && index == stored ? lostErrorRecord() : nullptr;
}

Exception* KaErrorStatus::getLastError() { return getError(getNumberOfErrors() - 1); }

const char* KaErrorStatus::getMessage(int index) {
    Exception* e = getError(index);
    return e ? e->getMessage() : nullptr;
}

const char* KaErrorStatus::getLastMessage() {
    int n = getNumberOfErrors();
    return n > 0 ? getMessage(n - 1) : nullptr;
}

void KaErrorStatus::setLastError(Exception* e) {
    FirstFailure failure;
    failure.run([&] {
        if (!errors_) errors_ = new Vector;
        errors_->addElement(e);
    });
    if (!failure.failed()) return;
    delete failure.release();  // the lack of memory is what the status shows now
    delete e;
    lostErrors_ = true;
}

Exception* KaErrorStatus::removeError(int index) {
    const int stored = storedErrors();
    if (lostErrors_ && index == stored) {
        // The caller gets an exception of its own; without memory for one
        // the lost error stays shown.
        Exception* e = new (std::nothrow) OutOfMemoryException;
        if (e) lostErrors_ = false;
        return e;
    }
    Exception* e = getError(index);
    if (!e) return nullptr;
    errors_->removeElementAt(index);
    return e;
}

Exception* KaErrorStatus::removeLastError() {
    int n = getNumberOfErrors();
    return n > 0 ? removeError(n - 1) : nullptr;
}

void recordError(KaErrorStatus* status, Exception* e) noexcept {
    if (!status) {
        delete e;
        return;
    }
    if (!e) {
        status->setOutOfMemory();
        return;
    }
    FirstFailure failure;
    failure.run([&] { status->setLastError(e); });  // owns `e` even when it fails
    if (failure.failed()) {
        delete failure.release();
        status->setOutOfMemory();
    }
}

}  // namespace kad

extern "C" {

KAD_C_API KaErrorStatus* kaErrorStatusCreate(void) { return new (std::nothrow) kad::KaErrorStatus; }

KAD_C_API void kaErrorStatusDestroy(KaErrorStatus* status) { delete status; }

KAD_C_API const char* kaErrorStatusGetLastMessage(KaErrorStatus* status) {
    kad::Exception* e = status ? status->getLastError() : nullptr;
    return e ? e->getTempStaticMessage() : nullptr;
}

KAD_C_API bool kaErrorStatusIsError(KaErrorStatus* status) {
    return status && status->getNumberOfErrors() > 0;
}

}  // extern "C"
