// ExecutionFrame.cpp - the out-of-line parts of the host's frame interfaces.
#include "kad/host/ExecutionFrame.hpp"

namespace kad {

ExecutionFrameVisitor::~ExecutionFrameVisitor() = default;
IExecutionFrame::~IExecutionFrame() = default;
ExecutionFrameGuard::~ExecutionFrameGuard() = default;

AutoPushingExecutionFrame::~AutoPushingExecutionFrame() { delete guard_; }

}  // namespace kad
