// HostHooks.cpp - the functions the host registers for what KaD cannot do itself.
//
// Three process-wide slots: the caller of constructors written in the Tarsel
// language, the package finder on the host's search path, and the caller of
// the host's built-in methods. Each wrapper has a defined result while its
// slot is empty. The host fills the slots at start-up; KaD itself does not
// call the wrappers.
#include <memory>

#include "kad/classmodel/FunctionExecutionFrame.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/kad.h"

namespace kad {

FunctionExecutionFrame::~FunctionExecutionFrame() = default;

void FunctionExecutionFrame::accept(ExecutionFrameVisitor& visitor) const { visitor.visit(*this); }

}  // namespace kad

namespace {

KaCallTarselConstructorFcn gConstructorCaller = nullptr;
KaFindPackageOnPathFcn gPackageFinder = nullptr;
KaBuiltInMethodCaller gBuiltInMethodCaller = nullptr;

}  // namespace

extern "C" {

KAD_C_API void kaSetCallTarselConstructorFcn(KaCallTarselConstructorFcn fcn) {
    gConstructorCaller = fcn;
}

KAD_C_API void* kaCallTarselConstructor(void* target, int nargs, void* args,
                                        KaErrorStatus* status) {
    if (!gConstructorCaller) return nullptr;
    if (status) return gConstructorCaller(target, nargs, args, status);
    // Without a status of the caller's, the constructor's errors go with this one.
    kad::KaErrorStatus discarded;
    return gConstructorCaller(target, nargs, args, &discarded);
}

KAD_C_API void kaSetFindPackageOnPathFcn(KaFindPackageOnPathFcn fcn) { gPackageFinder = fcn; }

KAD_C_API void* kaFindPackageOnPath(const char* name, void* context) {
    if (!gPackageFinder) return nullptr;
    try {
        return gPackageFinder(name, context);
    } catch (kad::Exception* e) {
        delete e;  // a package that cannot be found is no package
        return nullptr;
    }
}

KAD_C_API void kaSetBuiltInMethodCaller(KaBuiltInMethodCaller fcn) { gBuiltInMethodCaller = fcn; }

KAD_C_API void kaCallBuiltInMethod(const char* name, int nOut, HostArray** outputs, int nIn,
                                   const HostArray** inputs, KaErrorStatus* status) {
    if (gBuiltInMethodCaller) gBuiltInMethodCaller(name, nOut, outputs, nIn, inputs, status);
}

}  // extern "C"
