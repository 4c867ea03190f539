// KaFunctionOp.hpp - an operation that computes new values from the current ones.
//
// A subclass says how: applyFunction and applyInverseFunction turn the one
// value of a single-property operation into its replacement, applyFunctions
// and applyInverseFunctions the M values of one object. The operation reads
// each object's values through the descriptors, hands them to the function
// (borrowed: the operation gives them back afterwards) and writes what the
// function returns; those new values, and the array applyFunctions returns
// (allocated with allocateOrThrow), belong to the operation, which destroys
// them through the properties' data types once written.
#pragma once

#include <memory>
#include <vector>

#include "kad/Export.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/transactions/KaOperation.hpp"
#include "kad/transactions/RecordedClient.hpp"

namespace kad {

class KaPropInfo;

class KAD_API KaFunctionOp : public KaOperation {
public:
    void apply(KaErrorStatus* status) override;
    void applyInverse(KaErrorStatus* status) override;
    bool isReversible() override { return true; }

    virtual void* applyFunction(void* value) = 0;
    virtual void** applyFunctions(void** values) = 0;
    virtual void* applyInverseFunction(void* value) = 0;
    virtual void** applyInverseFunctions(void** values) = 0;

    int getObjectCount() const { return static_cast<int>(objects.size()); }
    int getPropertyCount() const { return static_cast<int>(properties.size()); }

protected:
    /// N objects and M (at least 1) properties; the arrays are copied.
    /// Throws OutOfMemoryException*.
    KaFunctionOp(KaDatabaseClient* client, KaInterface** objects, KaPropInfo** properties, int n,
                 int m);
    KaFunctionOp(KaDatabaseClient* client, KaInterface** objects, KaPropInfo* property, int n);
    ~KaFunctionOp() override;

private:
    void run(bool inverse, KaErrorStatus* status);

    RecordedClient client;            // copy of the writer's client
    std::vector<NodeRef> objects;     // N
    std::vector<NodeRef> properties;  // M descriptor nodes
};

}  // namespace kad
