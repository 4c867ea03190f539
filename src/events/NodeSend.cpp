// NodeSend.cpp - sending an event from a node through its descriptor.
#include "kad/events/KaEventInfo.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

void KaInterface::send(KaDatabaseClient* client, KaEventInfo* info, KaEvent* event) {
    if (isDestroyed()) throw new InvalidHandleObjectException;
    info->send(client, this, event);
}

void KaInterface::sendE(KaDatabaseClient* client, KaEventInfo* info, KaEvent* event,
                        KaErrorStatus* status) {
    // Whatever a listener throws ends up in the status, like the failures
    // the send finds itself.
    FirstFailure failure;
    failure.run([&] {
        if (isDestroyed()) {
            if (status) status->setLastError(new InvalidHandleObjectException);
            return;
        }
        info->send(client, this, event);
    });
    failure.record(status);
}

}  // namespace kad
