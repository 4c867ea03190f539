// KaNewOp.hpp - the operation that records the creation of an instance.
//
// Undoing a creation destroys the instance through a delete operation that
// keeps it (the operation's inverse); redoing it undoes that delete
// operation, which brings the same instance back where it was.
#pragma once

#include <memory>

#include "kad/Export.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/transactions/KaOperation.hpp"
#include "kad/transactions/RecordedClient.hpp"

namespace kad {

class KaDeleteOp;

class KAD_API KaNewOp : public KaOperation {
public:
    /// Throws OutOfMemoryException*.
    KaNewOp(KaDatabaseClient* client, KaInterface* instance);
    ~KaNewOp() override;

    /// Brings back the instance an undo destroyed; nothing otherwise.
    void apply(KaErrorStatus* status) override;
    /// Destroys the instance, keeping it for a later redo.
    void applyInverse(KaErrorStatus* status) override;
    int getTypeIndex() override;
    bool isReversible() override { return true; }

    KaInterface* getInstance() const { return instance.get(); }
    /// The delete operation of the last undo, until the following redo.
    KaDeleteOp* getInverse() const;

private:
    RecordedClient client;  // copy of the creator's client
    NodeRef instance;
    NodeRef inverse;  // the inverse's node (which owns it), or empty
};

}  // namespace kad
