// ValueRead.hpp - a property value read from a node, handed back when the read ends.
//
// A get locks its node until the value is released; a ValueRead releases it
// (and so unlocks the node and sends the post-get event) when it goes out of
// scope or when release() is called. It holds the node with an external
// reference meanwhile, since a post-get listener may drop the last one.
#pragma once

#include <utility>

#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/cpp/ValueType.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

class KaDatabaseClient;

class [[nodiscard]] ValueRead {
public:
    /// Reads `prop` of `node` for `client`; throws what the get throws.
    ValueRead(KaInterface* node, KaPropInfo* prop, KaDatabaseClient* client)
        : hold_(node),
          prop_(prop),
          client_(client),
          value_(node->get(client, prop)),
          live_(true) {}
    /// Releases the value; a failure of a post-get listener is dropped with a warning.
    ~ValueRead() {
        if (!live_) return;
        FirstFailure failure;
        failure.run([&] { releaseNow(); });
    }
    ValueRead(ValueRead&& other) noexcept
        : prop_(other.prop_),
          client_(other.client_),
          value_(other.value_),
          live_(std::exchange(other.live_, false)) {
        hold_.swap(other.hold_);
    }
    ValueRead(const ValueRead&) = delete;
    ValueRead& operator=(const ValueRead&) = delete;
    ValueRead& operator=(ValueRead&&) = delete;

    /// The value as the data type holds it (borrowed until the release).
    void* get() const { return value_; }
    /// The value as T, checked against the property's data type.
    template <typename T>
    T as() const {
        checkValueType<T>(prop_, prop_->getDataType(hold_.get()));
        return ValueTraits<T>::read(value_);
    }
    KaPropInfo* property() const { return prop_; }

    /// Hands the value back now; throws what a post-get listener throws.
    void release() {
        if (std::exchange(live_, false)) releaseNow();
    }

private:
    void releaseNow() {
        live_ = false;
        hold_.get()->release(client_, prop_, value_);
    }

    ExternalRefHold hold_;
    KaPropInfo* prop_;
    KaDatabaseClient* client_;
    void* value_;
    bool live_;  // the value still has to be handed back
};

}  // namespace kad
