// KaRuntimeOperation.cpp - operations whose steps are the methods "apply" and "invert" of their class.
#include "kad/transactions/KaRuntimeOperation.hpp"

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

namespace {

int sRuntimeOperationTypeIndex = 0;  // 0 until the first getTypeIndex()

/// The method `name` of the node's class or its nearest superclass that has it.
KaMethodInfo* findMethod(KaInterface* n, const char* name) {
    if (!n || n->isDestroyed()) return nullptr;
    for (KaClass* cls = n->getDatabaseClass(); cls; cls = cls->getSuperClass()) {
        if (KaInterface* method = cls->getMethod(name))
            return static_cast<KaMethodInfo*>(method->getObject());
    }
    return nullptr;
}

void invoke(KaInterface* n, const char* name, KaErrorStatus* status) {
    ExternalRefHold hold(n);
    FirstFailure failure;
    failure.run([&] {
        if (KaMethodInfo* method = findMethod(n, name)) {
            int nOut = 0;
            method->invokeMethodE(nullptr, &nOut, nullptr, 0, nullptr, status);
        }
    });
    failure.record(status);
}

}  // namespace

void KaRuntimeOperation::apply(KaErrorStatus* status) { invoke(node, "apply", status); }

void KaRuntimeOperation::applyInverse(KaErrorStatus* status) { invoke(node, "invert", status); }

int KaRuntimeOperation::getTypeIndex() {
    if (sRuntimeOperationTypeIndex == 0) sRuntimeOperationTypeIndex = getNextTypeIndex();
    return sRuntimeOperationTypeIndex;
}

bool KaRuntimeOperation::isReversible() { return findMethod(node, "invert") != nullptr; }

}  // namespace kad
