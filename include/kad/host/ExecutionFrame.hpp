// ExecutionFrame.hpp - the host's execution-frame stack, as KaD sees it.
//
// The host keeps a stack of frames for the code it is running. A frame that
// pushes itself holds a guard from the host's stack; destroying the guard
// takes the frame off the stack again. Visitors walk the frames.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class IExecutionFrame;

/// Walks the host's frames: called once per frame visited.
class KAD_API ExecutionFrameVisitor {
public:
    virtual ~ExecutionFrameVisitor();
    virtual void visit(const IExecutionFrame& frame) = 0;
};

/// One frame of the host's execution-frame stack.
class KAD_API IExecutionFrame {
public:
    virtual ~IExecutionFrame();
    virtual void accept(ExecutionFrameVisitor& visitor) const = 0;
};

/// What the host's stack hands a frame that pushed itself; destroying it pops the frame.
class KAD_API ExecutionFrameGuard {
public:
    virtual ~ExecutionFrameGuard();
};

/// A frame that owns the guard of its place on the stack: the frame leaves
/// the stack when it is destroyed.
class KAD_API AutoPushingExecutionFrame : public IExecutionFrame {
public:
    /// Takes ownership of `guard` (may be null: a frame that was never pushed).
    explicit AutoPushingExecutionFrame(ExecutionFrameGuard* guard) : guard_(guard) {}
    ~AutoPushingExecutionFrame() override;
    AutoPushingExecutionFrame(const AutoPushingExecutionFrame&) = delete;
    AutoPushingExecutionFrame& operator=(const AutoPushingExecutionFrame&) = delete;

private:
    ExecutionFrameGuard* guard_;  // owned; destroyed through its own virtual destructor
};

}  // namespace kad
