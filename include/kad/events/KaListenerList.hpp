// KaListenerList.hpp - the listeners of one (source, event descriptor) pair.
//
// A list lives in its manager's table while it holds a live listener. A
// delivery walks it by index while callbacks change it: appended listeners
// are reached in the same pass, removed ones leave a null entry that the
// outermost delivery compacts away, and a liveness token that outlives the
// list tells a delivery that a callback destroyed the list under it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kad/Export.hpp"
#include "kad/foundation/Vector.hpp"

namespace kad {

class KaDatabaseClient;
class KaEvent;
class KaEventInfo;
class KaEventSource;
class KaListener;
class KaListenerManager;

/// Shared by a list and the deliveries running on it.
struct KAD_API KaListenerLivenessToken {
    std::int32_t refCount;  // the list's reference plus one per running delivery
    bool dead;              // the list has been destroyed

    /// Drops one reference; frees the token at 0.
    static void release(KaListenerLivenessToken* token) noexcept;
};

struct KAD_API KaListenerList {
    Vector listeners;                // KaListener*, null where removed during a delivery
    KaListenerManager* manager;      // owner
    KaListenerLivenessToken* token;  // marked dead when the list is destroyed
    const KaEventSource* source;     // may be null
    const KaEventInfo* info;
    std::int32_t depth;   // deliveries currently running on this list
    std::int32_t nulled;  // null entries left by removals during deliveries

    /// Deliveries nested deeper than this on one list call nobody.
    static constexpr std::int32_t kMaxDeliveryDepth = 200;

    /// A new empty list with a fresh token. Throws OutOfMemoryException*.
    static KaListenerList* create(KaListenerManager* manager, const KaEventSource* source,
                                  const KaEventInfo* info);
    /// Unregisters every live listener, removes the list from its manager's
    /// table (deleting the table when it becomes empty), kills the token and
    /// frees the list.
    static void destroy(KaListenerList* list) noexcept;

    /// Delivers `event` to the listeners in registration order; the result of
    /// the last listener called, or true. Exceptions from listeners propagate;
    /// the list stays consistent.
    bool deliver(KaEvent* event);
    /// deliver, after recording `client` in the event (when there is one) as
    /// the delivering client.
    bool deliverFrom(KaDatabaseClient* client, KaEvent* event);

    /// Takes `listener` out: closes the gap when no delivery runs, otherwise
    /// nulls its entry. Destroys the list when no live listener is left.
    /// False when the listener was not in the list.
    static bool removeListener(KaListenerList* list, KaListener* listener);

    int liveCount() const { return listeners.count - nulled; }

    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

private:
    void compact() noexcept;
    friend class DeliveryScope;
};

/// Turns the warning about listeners skipped because of their recursion
/// allowance on or off (off at load time).
KAD_API void setListenerRecursionWarning(bool on);
KAD_API bool listenerRecursionWarning();

}  // namespace kad
