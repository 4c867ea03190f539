// KaVectorSetOp.hpp - an operation that writes rows of values to several objects and properties.
//
// Code that builds its own operations uses it to replay a block of writes:
// N objects times M properties, with one row of M values per object or one
// row shared by all. The operation owns its arrays and holds its objects and
// the descriptors' nodes; the values stay the caller's and must outlive it.
// It cannot be undone.
#pragma once

#include <memory>
#include <vector>

#include "kad/Export.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/transactions/KaOperation.hpp"
#include "kad/transactions/RecordedClient.hpp"

namespace kad {

class KaPropInfo;

class KAD_API KaVectorSetOp : public KaOperation {
public:
    /// One object, M properties, one row.
    KaVectorSetOp(KaDatabaseClient* client, KaInterface* object, KaPropInfo** properties,
                  void** values, int m);
    /// N objects, one property, the one value for all.
    KaVectorSetOp(KaDatabaseClient* client, KaInterface** objects, KaPropInfo* property,
                  void* value, int n);
    /// N objects, M properties, one shared row.
    KaVectorSetOp(KaDatabaseClient* client, KaInterface** objects, KaPropInfo** properties,
                  void** values, int n, int m);
    /// N objects, M properties, one row per object.
    KaVectorSetOp(KaDatabaseClient* client, KaInterface** objects, KaPropInfo** properties,
                  void*** rows, int n, int m);
    ~KaVectorSetOp() override;

    /// Writes every row; failures go to `status` and the others go on.
    void apply(KaErrorStatus* status) override;
    /// Nothing: the old values are not kept.
    void applyInverse(KaErrorStatus*) override {}
    int getTypeIndex() override;
    bool isReversible() override { return false; }

    int getObjectCount() const { return static_cast<int>(objects.size()); }
    int getPropertyCount() const { return static_cast<int>(properties.size()); }
    bool isSharedRow() const { return sharedRow; }

private:
    KaVectorSetOp(KaDatabaseClient* client, KaInterface** objects, int n, KaPropInfo** properties,
                  int m, void*** rows, int rowCount, bool shared);

    RecordedClient client;                 // copy of the writer's client
    std::vector<NodeRef> objects;          // N
    std::vector<NodeRef> properties;       // M descriptor nodes
    std::vector<std::vector<void*>> rows;  // one, or N, rows of M values (not owned)
    bool sharedRow = false;                // row 0 serves every object
};

}  // namespace kad
