// Precondition.hpp - preconditions of public entries, checked in every build.
//
// A precondition that protects memory (a null or foreign descriptor, a
// destroyed parent) is not an assert: a release build checks it too. Entries
// that report errors throw or record a KaD error; entries that cannot (C
// functions returning a plain value, void functions) warn through the warning
// service and refuse, as GLib's g_return_val_if_fail does:
//
//     if (!kadCheck(node != nullptr, "kaiGetParent", "node != NULL")) return nullptr;
#pragma once

#include "kad/host/Warnings.hpp"

namespace kad {

/// Issues the warning "KAD:core:PreconditionFailed" (function, condition).
/// Out of line: the cold path of every check.
[[gnu::cold, gnu::noinline]] inline void preconditionFailed(const char* function,
                                                            const char* condition) noexcept {
    try {
        issueWarning(makeMessageId("KAD:core", "PreconditionFailed", function, condition));
    } catch (...) {
        // The warning is lost; the refusal stands.
    }
}

/// `ok`, after warning when it is false.
inline bool kadCheck(bool ok, const char* function, const char* condition) noexcept {
    if (ok) [[likely]]
        return true;
    preconditionFailed(function, condition);
    return false;
}

}  // namespace kad
