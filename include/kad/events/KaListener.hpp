// KaListener.hpp - the base of everything that reacts to events.
//
// A listener knows the lists it is registered in, so that destroying it takes
// it out of all of them. It is registered at most once per list.
#pragma once

#include <cstdint>

#include "kad/Export.hpp"
#include "kad/foundation/Vector.hpp"

namespace kad {

class KaEvent;
struct KaListenerList;

class KAD_API KaListener {
public:
    KaListener() = default;
    /// Removes the listener from every list it is in; a list left without
    /// live listeners is destroyed. Safe while a delivery runs on those lists.
    virtual ~KaListener();
    KaListener(const KaListener&) = delete;
    KaListener& operator=(const KaListener&) = delete;

    /// The listener's reaction. May add and remove listeners, send events and
    /// destroy anything, this listener included. The library's listeners
    /// return true.
    virtual bool handleEvent(KaEvent* event) = 0;

    void addListenerContainer(KaListenerList* list);
    /// Forgets `list` unless the listener is being destroyed.
    void removeListenerContainer(KaListenerList* list);

    /// The deepest nested delivery on one list that still calls the listener:
    /// 0 means only the outermost delivery does.
    std::int16_t getRecursionAllowance() const { return recursionAllowance; }
    /// The lists the listener is in (not owned).
    const Vector& getContainers() const { return containers; }

protected:
    Vector containers;                    // KaListenerList* the listener is in
    std::int16_t recursionAllowance = 0;  // set by subclasses
    bool destroying = false;              // set by the destructor
};

}  // namespace kad
