// KaErrorStatus.cpp - the error accumulator and its C functions.
#include "kad/foundation/KaErrorStatus.hpp"

#include <memory>

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/kad.h"

namespace kad {

KaErrorStatus::~KaErrorStatus() {
    if (!errors_) return;
    for (int i = 0; i < errors_->count; ++i) delete static_cast<Exception*>(errors_->elementData[i]);
    delete errors_;
}

int KaErrorStatus::getNumberOfErrors() { return errors_ ? errors_->count : 0; }

Exception* KaErrorStatus::getError(int index) {
    if (index < 0 || index >= getNumberOfErrors()) return nullptr;
    return static_cast<Exception*>(errors_->elementData[index]);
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
    // The status owns `e` from here on, even when recording it fails.
    std::unique_ptr<Exception> owned(e);
    if (!errors_) errors_ = new Vector;
    errors_->addElement(owned.get());
    static_cast<void>(owned.release());  // the status owns the error now
}

Exception* KaErrorStatus::removeError(int index) {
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
    try {
        status->setLastError(e);  // owns `e` even when it fails
    } catch (Exception* failure) {
        delete failure;
    }
}

}  // namespace kad

extern "C" {

KAD_C_API KaErrorStatus* kaErrorStatusCreate(void) { return new kad::KaErrorStatus; }

KAD_C_API void kaErrorStatusDestroy(KaErrorStatus* status) { delete status; }

KAD_C_API const char* kaErrorStatusGetLastMessage(KaErrorStatus* status) {
    kad::Exception* e = status->getLastError();
    return e ? e->getTempStaticMessage() : nullptr;
}

KAD_C_API bool kaErrorStatusIsError(KaErrorStatus* status) {
    return status->getNumberOfErrors() > 0;
}

}  // extern "C"
