// KaErrorStatus.hpp - the error accumulator of the E operations.
//
// Operations whose names end in E record failures in a caller's status
// instead of throwing. The status owns every exception recorded in it until
// it is destroyed or the exception is removed again; it never clears itself.
//
// A status always has room to show that something failed: an error that
// cannot be stored for lack of memory (or whose exception could not even be
// made) is counted as one "Out of memory" error after the stored ones, so an
// E operation that failed never looks like a success.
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
    /// Appends `e`; the status takes ownership. Never throws: when `e`
    /// cannot be stored it is destroyed and the status shows out of memory.
    virtual void setLastError(Exception* e);
    virtual int getNumberOfErrors();

    /// Takes the error at `index` out; the caller owns it. Null for an index
    /// out of range or a null entry (which stays in place).
    Exception* removeError(int index);
    Exception* removeLastError();

    /// Counts an error that could not be stored as "Out of memory". Never
    /// throws, needs no memory.
    void setOutOfMemory() noexcept { lostErrors_ = true; }

private:
    int storedErrors() const;

    Vector* errors_ = nullptr;  // of Exception*, created on the first error
    bool lostErrors_ = false;   // an error was lost for lack of memory
};

/// Hands `e` to `status`, or destroys it when there is no status: what every
/// E operation does with a failure. Never throws. A null `e` stands for a
/// failure whose exception could not be made: the status shows out of memory,
/// as it does when it cannot store `e`.
KAD_API void recordError(KaErrorStatus* status, Exception* e) noexcept;

}  // namespace kad
