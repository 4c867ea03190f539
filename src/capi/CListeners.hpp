// CListeners.hpp - the listeners that C callers create through kad.h.
//
// Each forwards one kind of event to a plain function with the caller's data
// pointer. The caller owns the listener and deletes it with
// kaiDestroyListener, which takes it out of every list it is in; a callback
// may do so from inside its own call, so handleEvent touches no member after
// calling out.
#pragma once

#include "kad/events/KaListener.hpp"
#include "kad/kad.h"

namespace kad {

/// Calls back with the source of "ObjectBeingDestroyed".
class CDestroyListener final : public KaListener {
public:
    CDestroyListener(KaiDestroyCallback callback, void* data) : callback_(callback), data_(data) {}
    bool handleEvent(KaEvent* event) override;

private:
    KaiDestroyCallback callback_;
    void* data_;  // the caller's, passed through
};

/// Calls back with the instance and descriptor of a property event.
class CPropertyListener final : public KaListener {
public:
    CPropertyListener(KaiPropertyCallback callback, void* data)
        : callback_(callback),
          data_(data) {}
    bool handleEvent(KaEvent* event) override;

private:
    KaiPropertyCallback callback_;
    void* data_;  // the caller's, passed through
};

}  // namespace kad
