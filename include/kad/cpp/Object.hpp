// Object.hpp - a light view of a node: typed and text property access, tree
// navigation, lambda listeners.
//
// An Object is a node pointer and the client its accesses run for (the
// internal client unless another is chosen). It owns nothing and is as cheap
// to copy as a pointer; Ref (Ref.hpp) is the owning handle built on it.
// Properties are named by descriptor or by name, and a name resolves as KaD
// resolves it: exactly, or by a unique prefix with a warning. Typed access is
// checked against the property's data type and never reinterprets a value.
// Accesses run listeners, which may destroy anything: a destroyed node reads
// as such (InvalidHandleObjectException) instead of crashing.
#pragma once

#include <string>
#include <string_view>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/cpp/Connection.hpp"
#include "kad/cpp/ValueRead.hpp"
#include "kad/cpp/ValueType.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

class ChildRange;
class SubtreeRange;
class AncestorRange;
struct PropertyChange;
struct ChildChange;
struct NodeEvent;

namespace cpp_detail {
/// Throws InvalidHandleObjectException* (a null or destroyed node). Cold.
[[noreturn]] KAD_API void throwInvalidHandle();
/// Throws ErrorIdException* "TARSEL:class:InvalidArgument" for a null descriptor. Cold.
[[noreturn]] KAD_API void throwNullProperty();
/// The descriptor `name` designates on `node`; throws InvalidPropertyException*.
KAD_API KaPropInfo* propertyNamed(KaInterface* node, const char* name);
/// The value of `prop` as text through its type's string conversion.
KAD_API std::string getText(KaInterface* node, KaPropInfo* prop, KaDatabaseClient* client);
KAD_API void setText(KaInterface* node, KaPropInfo* prop, const char* text,
                     KaDatabaseClient* client);
}  // namespace cpp_detail

class Object {
public:
    Object() = default;
    /// A view of `node` (may be null) whose accesses run for `client`
    /// (null: the internal client).
    Object(KaInterface* node,
           KaDatabaseClient* client = nullptr) noexcept  // NOLINT: implicit by design
        : node_(node),
          client_(client ? client : KaDatabaseClient::getInternalClient()) {}

    KaInterface* node() const noexcept { return node_; }
    KaDatabaseClient* client() const noexcept { return client_; }
    /// The same node seen by another client.
    Object as(KaDatabaseClient* client) const noexcept { return Object(node_, client); }
    explicit operator bool() const noexcept { return node_ != nullptr; }
    /// Not null and not destroyed.
    bool alive() const noexcept { return node_ && !node_->isDestroyed(); }
    friend bool operator==(const Object& a, const Object& b) noexcept { return a.node_ == b.node_; }

    KaClass* cls() const { return live()->getDatabaseClass(); }
    /// The descriptor `name` designates. Throws InvalidPropertyException*.
    KaPropInfo* property(const char* name) const { return cpp_detail::propertyNamed(live(), name); }

    // ---- Typed access -----------------------------------------------------------------------
    // T must match the data type: get<double> reads "double" properties,
    // get<std::int32_t> "int32" ones and enumerations over them, get<std::string>
    // strings. A mismatch throws ErrorIdException* "KAD:cpp:TypeMismatch"
    // before anything is read or written.

    template <typename T>
    T get(KaPropInfo* prop) const {
        KaInterface* n = live();
        if (!prop) [[unlikely]]
            cpp_detail::throwNullProperty();
        checkValueType<T>(prop, prop->getDataType(n));
        void* value = n->get(client_, prop);
        if constexpr (std::is_trivially_copyable_v<T>) {
            // The value is plain data: no guard needed between the read and the release.
            const T result = ValueTraits<T>::read(value);
            n->release(client_, prop, value);
            return result;
        } else {
            ValueReleaser releaser{n, prop, client_, value};
            T result = ValueTraits<T>::read(value);
            releaser.release();
            return result;
        }
    }
    template <typename T>
    T get(const char* name) const {
        return get<T>(property(name));
    }

    /// Writes `value`; throws what the write throws (refused access, a locked
    /// node, the data type's refusal) or the type mismatch, writing nothing.
    template <typename T>
    void set(KaPropInfo* prop, const T& value) const {
        using W = WriteType<T>;
        KaInterface* n = live();
        if (!prop) [[unlikely]]
            cpp_detail::throwNullProperty();
        checkValueType<W>(prop, prop->getDataType(n));
        typename ValueTraits<W>::Holder cell(value);
        n->set(client_, prop, cell.value());
    }
    template <typename T>
    void set(const char* name, const T& value) const {
        set(property(name), value);
    }

    /// The value as text; throws when the data type has no text form.
    std::string getText(KaPropInfo* prop) const {
        return cpp_detail::getText(live(), prop, client_);
    }
    std::string getText(const char* name) const { return getText(property(name)); }
    /// Converts `text` with the data type (an enumeration accepts any unique
    /// prefix of a name) and writes the value.
    void setText(KaPropInfo* prop, const char* text) const {
        cpp_detail::setText(live(), prop, text, client_);
    }
    void setText(const char* name, const char* text) const { setText(property(name), text); }

    /// The value itself, handed back when the returned guard dies.
    ValueRead read(KaPropInfo* prop) const { return ValueRead(live(), prop, client_); }
    ValueRead read(const char* name) const { return read(property(name)); }

    // ---- Tree --------------------------------------------------------------------------------

    Object parent() const noexcept { return Object(node_ ? node_->getUp() : nullptr, client_); }
    ChildRange children() const;
    /// The node and everything below it, depth first, with each node's depth (0 here).
    SubtreeRange subtree() const;
    /// The parent, its parent, and so on up to the root.
    AncestorRange ancestors() const;
    /// Destroys the node and its subtree for the client (listeners hear it).
    void destroy() const { live()->destroy(client_); }

    // ---- Listeners ------------------------------------------------------------------------------
    // `f` takes the event view (PropertyChange, ChildChange or NodeEvent, see
    // Events.hpp) and may return void, or bool as a KaListener does. The
    // connection is registered on this node; keep it for as long as the
    // callable should be heard.

    template <typename F>
    Connection onSet(KaPropInfo* prop, F&& f) const;
    template <typename F>
    Connection onSet(const char* name, F&& f) const {
        return onSet(property(name), std::forward<F>(f));
    }
    template <typename F>
    Connection onPreSet(KaPropInfo* prop, F&& f) const;
    template <typename F>
    Connection onPreSet(const char* name, F&& f) const {
        return onPreSet(property(name), std::forward<F>(f));
    }
    template <typename F>
    Connection onChildAdded(F&& f) const;
    template <typename F>
    Connection onChildRemoved(F&& f) const;
    template <typename F>
    Connection onBeingDestroyed(F&& f) const;

protected:
    KaInterface* live() const {
        if (!node_ || node_->isDestroyed()) [[unlikely]]
            cpp_detail::throwInvalidHandle();
        return node_;
    }

    KaInterface* node_ = nullptr;
    KaDatabaseClient* client_ = nullptr;

private:
    // Releases a value whose reading into T may throw (allocating strings).
    struct ValueReleaser {
        KaInterface* node;
        KaPropInfo* prop;
        KaDatabaseClient* client;
        void* value;
        bool done = false;
        void release() {
            done = true;
            node->release(client, prop, value);
        }
        ~ValueReleaser() {
            if (done) return;
            FirstFailure failure;
            failure.run([&] { node->release(client, prop, value); });
        }
    };
};

}  // namespace kad

// The ranges and event views complete Object's inline members.
#include "kad/cpp/Events.hpp"
#include "kad/cpp/Ranges.hpp"
