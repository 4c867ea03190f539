// RecordedClient.hpp - the client an operation keeps to replay its change as it was made.
//
// The shared internal and external clients live for the whole process and
// are kept as they are; any other client (the listener client included,
// whose copy is a plain internal client) is kept as a copy() of its own.
#pragma once

#include <utility>

#include "kad/Export.hpp"

namespace kad {

class KaDatabaseClient;

class KAD_API RecordedClient {
public:
    RecordedClient() = default;
    /// Keeps `client` (null keeps nothing). Throws OutOfMemoryException*.
    explicit RecordedClient(KaDatabaseClient* client);
    ~RecordedClient();
    RecordedClient(RecordedClient&& other) noexcept
        : client_(std::exchange(other.client_, nullptr)),
          owned_(std::exchange(other.owned_, false)) {}
    RecordedClient& operator=(RecordedClient&& other) noexcept {
        std::swap(client_, other.client_);
        std::swap(owned_, other.owned_);
        return *this;
    }
    RecordedClient(const RecordedClient&) = delete;
    RecordedClient& operator=(const RecordedClient&) = delete;

    /// The kept client; the internal client when none was given.
    KaDatabaseClient* get() const;

private:
    KaDatabaseClient* client_ = nullptr;
    bool owned_ = false;  // client_ is a copy of our own
};

}  // namespace kad
