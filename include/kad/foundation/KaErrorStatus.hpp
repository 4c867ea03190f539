// KaErrorStatus.hpp - the error accumulator of the E operations.
//
// Operations whose names end in E record failures in a caller's status
// instead of throwing. The status owns every exception recorded in it until
// it is destroyed or the exception is removed again; it never clears itself.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class Exception;
class Vector;

class KAD_API KaErrorStatus {
public:
    KaErrorStatus() = default;
    virtual ~KaErrorStatus();
    KaErrorStatus(const KaErrorStatus&) = delete;
    KaErrorStatus& operator=(const KaErrorStatus&) = delete;

    /// The text of the error at `index` (0 is the oldest), or null.
    virtual const char* getMessage(int index);
    /// The text of the newest error, or null.
    virtual const char* getLastMessage();
    virtual Exception* getError(int index);
    virtual Exception* getLastError();
    /// Appends `e`; the status takes ownership (also when it throws).
    virtual void setLastError(Exception* e);
    virtual int getNumberOfErrors();

    /// Takes the error at `index` out; the caller owns it. Null for an index
    /// out of range or a null entry (which stays in place).
    Exception* removeError(int index);
    Exception* removeLastError();

private:
    Vector* errors_ = nullptr;  // of Exception*, created on the first error
};

/// Hands `e` to `status`, or destroys it when there is no status: what every
/// E operation does with a failure. Never throws (a status that cannot grow
/// has already taken ownership and destroyed `e`).
KAD_API void recordError(KaErrorStatus* status, Exception* e) noexcept;

}  // namespace kad
