// RecordedClient.cpp - clients kept by operations.
#include "kad/transactions/RecordedClient.hpp"

#include "kad/foundation/Exception.hpp"
#include "kad/instances/KaDatabaseClient.hpp"

namespace kad {

// Keeps a client for later use: the internal and external clients are kept by pointer, while any
// other is copied and the copy deleted with this object.
RecordedClient::RecordedClient(KaDatabaseClient* client) {
    if (!client) return;
    if (client == KaDatabaseClient::getInternalClient() ||
        client == KaDatabaseClient::getExternalClient()) {
        client_ = client;
        return;
    }
    client_ = client->copy();
    OutOfMemoryException::check(client_ == nullptr);
    owned_ = true;
}

RecordedClient::~RecordedClient() {
    if (owned_) delete client_;
}

// A null client reads back as the internal one.
KaDatabaseClient* RecordedClient::get() const {
    return client_ ? client_ : KaDatabaseClient::getInternalClient();
}

}  // namespace kad
