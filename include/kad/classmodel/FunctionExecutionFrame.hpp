// FunctionExecutionFrame.hpp - the frame of a function call on the host's frame stack.
//
// The host builds these for the functions it runs; KaD defines only how the
// frame goes (its guard takes it off the stack) and how a visitor sees it.
#pragma once

#include "kad/Export.hpp"
#include "kad/host/ExecutionFrame.hpp"

namespace kad {

class KAD_API FunctionExecutionFrame final : public AutoPushingExecutionFrame {
public:
    /// Owns `guard`; `function` is the host's record of the running function, borrowed.
    FunctionExecutionFrame(ExecutionFrameGuard* guard, void* function)
        : AutoPushingExecutionFrame(guard),
          function_(function) {}
    ~FunctionExecutionFrame() override;
    /// Calls the visitor's visit with this frame.
    void accept(ExecutionFrameVisitor& visitor) const override;
    void* getFunction() const { return function_; }

private:
    void* function_;  // the host's, not owned
};

}  // namespace kad
