// Connection.hpp - listeners made of callables, registered for as long as a handle lives.
//
// connect() wraps a callable in a listener and registers it with a
// listener-manager host (a node, a class or a database) for one (source,
// event) pair. The Connection it returns owns the registration: destroying
// or disconnecting it takes the listener out of its lists. A Blocker
// suspends a connection's delivery for its own lifetime.
//
// The listener is shared by its Connection, its Blockers and the deliveries
// running it, and is freed when the last of them lets go: a connection
// destroyed inside its own callback, or a blocker that outlives its
// connection, never touches freed memory. Delivery allocates nothing.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "kad/events/KaEvent.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/events/KaListenerManagerHost.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"

namespace kad {

namespace cpp_detail {

/// The listener behind a Connection: shared, blockable, detachable.
class KAD_API SharedListener : public KaListener {
public:
    void retain() noexcept { ++uses_; }
    /// Frees the listener when the last user lets go.
    void dropUse() noexcept {
        if (--uses_ == 0) delete this;
    }
    /// Takes the listener out of every list it is in; it hears nothing more.
    void detach() noexcept;
    bool detached() const noexcept { return detached_; }
    void block() noexcept { ++blocks_; }
    void unblock() noexcept { --blocks_; }
    bool blocked() const noexcept { return blocks_ != 0; }

protected:
    SharedListener() = default;
    ~SharedListener() override = default;

    /// Keeps the listener alive while its callable runs.
    class CallScope {
    public:
        explicit CallScope(SharedListener* l) noexcept : l_(l) { l_->retain(); }
        ~CallScope() { l_->dropUse(); }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        SharedListener* l_;
    };

private:
    std::int32_t uses_ = 1;    // the connection, its blockers and the running calls
    std::int32_t blocks_ = 0;  // live blockers: delivery is suspended while positive
    bool detached_ = false;    // disconnected: no list holds the listener any more
};

/// Turns the raw event into the View the callable takes; an event the View
/// is not valid for (an event of another kind) is skipped.
template <typename View, typename F>
class FunctionListener final : public SharedListener {
public:
    explicit FunctionListener(F&& f) : f_(std::move(f)) {}
    explicit FunctionListener(const F& f) : f_(f) {}

    bool handleEvent(KaEvent* event) override {
        if (blocked() || detached()) return true;
        const View view(event);
        if (!view.valid()) return true;
        CallScope scope(this);  // the callable may disconnect and so free us
        if constexpr (std::is_same_v<std::invoke_result_t<F&, const View&>, bool>)
            return f_(view);
        else
            f_(view);
        return true;
    }

private:
    F f_;
};

}  // namespace cpp_detail

/// One registered callable. Move-only; disconnects when it dies.
class [[nodiscard]] Connection {
public:
    Connection() = default;
    ~Connection() { disconnect(); }
    Connection(Connection&& other) noexcept : l_(std::exchange(other.l_, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            disconnect();
            l_ = std::exchange(other.l_, nullptr);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Stops delivery for good. Safe inside the connection's own callback.
    void disconnect() noexcept {
        if (auto* l = std::exchange(l_, nullptr)) {
            l->detach();
            l->dropUse();
        }
    }
    /// Still registered: neither disconnected nor dropped by its source's end.
    bool connected() const noexcept {
        return l_ && !l_->detached() && l_->getContainers().count > 0;
    }
    bool blocked() const noexcept { return l_ && l_->blocked(); }
    /// The underlying listener, e.g. to register it for a further event.
    KaListener* listener() const noexcept { return l_; }

    /// Registers `l` (which the Connection owns from here on) with `host`.
    /// Throws what addListener throws; the listener is freed then.
    static Connection attach(cpp_detail::SharedListener* l, KaListenerManagerHost* host,
                             const KaEventSource* source, const KaEventInfo* info) {
        Connection c(l);
        host->addListener(l, source, info);
        return c;
    }

private:
    friend class Blocker;
    explicit Connection(cpp_detail::SharedListener* l) : l_(l) {}
    cpp_detail::SharedListener* l_ = nullptr;  // one use of the listener, or null
};

/// Suspends a connection's delivery while it lives; may outlive the connection.
class [[nodiscard]] Blocker {
public:
    explicit Blocker(const Connection& c) noexcept : l_(c.l_) {
        if (l_) {
            l_->retain();
            l_->block();
        }
    }
    ~Blocker() { unblock(); }
    Blocker(Blocker&& other) noexcept : l_(std::exchange(other.l_, nullptr)) {}
    Blocker(const Blocker&) = delete;
    Blocker& operator=(const Blocker&) = delete;
    Blocker& operator=(Blocker&&) = delete;

    /// Resumes delivery before the blocker dies.
    void unblock() noexcept {
        if (auto* l = std::exchange(l_, nullptr)) {
            l->unblock();
            l->dropUse();
        }
    }

private:
    cpp_detail::SharedListener* l_;
};

/// Registers `f`, called with a View of each event (source, info) sends on `host`.
template <typename View, typename F>
Connection connect(KaListenerManagerHost* host, const KaEventSource* source,
                   const KaEventInfo* info, F&& f) {
    using L = cpp_detail::FunctionListener<View, std::decay_t<F>>;
    L* l;
    try {
        l = new L(std::forward<F>(f));
    } catch (...) {
        throw currentFailureAsException();  // no std::bad_alloc leaves KaD
    }
    return Connection::attach(l, host, source, info);
}

}  // namespace kad
