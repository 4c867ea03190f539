// KaRuntimeOperation.hpp - an operation whose steps are methods of its node's class.
//
// The object behind operations written in the Tarsel language: apply calls
// the method "apply" of the node's class (or the nearest superclass that has
// one), applyInverse the method "invert". Without "invert" it cannot be undone.
#pragma once

#include "kad/Export.hpp"
#include "kad/transactions/KaOperation.hpp"

namespace kad {

class KAD_API KaRuntimeOperation : public KaOperation {
public:
    /// An operation of the plain operation class; the creator gives the
    /// node its run-time class. Throws OutOfMemoryException*.
    KaRuntimeOperation() = default;

    /// Invokes "apply" without inputs; failures go to `status`.
    void apply(KaErrorStatus* status) override;
    /// Invokes "invert" the same way.
    void applyInverse(KaErrorStatus* status) override;
    int getTypeIndex() override;
    /// True when the class chain has a method "invert".
    bool isReversible() override;
};

}  // namespace kad
