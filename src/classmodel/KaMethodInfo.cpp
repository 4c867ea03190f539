// KaMethodInfo.cpp - method descriptors and the error-recording call.
#include "kad/classmodel/KaMethodInfo.hpp"

#include <memory>

#include "classmodel/ClassModelUpcalls.hpp"
#include "classmodel/DescriptorNode.hpp"
#include "foundation/OwnedName.hpp"
#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"

namespace kad {

// Describes one method by its name, its owned signatures and a library node that represents it in
// the tree. The declaring class is not stored but looked up through the node, and the read-only
// state follows from that class. Calls made through invokeMethodE turn a thrown failure into an
// entry in the caller's status.
KaMethodInfo::KaMethodInfo(bool isStatic)
    : node(nullptr),
      signatures(new Vector),
      staticMethod(isStatic) {
    // The destructor does not run when a constructor throws, so the vector made in the initialiser
    // list has to be freed here.
    try {
        node = new KaInterface(this, nullptr, nullptr, kSubTypeLibrary);
    } catch (...) {
        delete signatures;
        throw;
    }
}

KaMethodInfo::~KaMethodInfo() {
    releaseDescriptorNode(node);
    for (int i = 0; i < signatures->count; ++i)
        delete static_cast<KaMethodSignature*>(signatures->elementData[i]);
    delete signatures;
    releaseName(name, nameOwned);
}

KaClass* KaMethodInfo::getClass() { return declaringClassOf(node); }

bool KaMethodInfo::isReadOnly() {
    KaClass* cls = getClass();
    // A method without a declaring class counts as writable.
    return cls && cls->isReadOnly();
}

Vector* KaMethodInfo::getMethodSignatures() { return signatures; }

void KaMethodInfo::invokeMethodE(KaMethodSignature* signature, int* nOut, void** outputs, int nIn,
                                 void** inputs, KaErrorStatus* status) {
    FirstFailure failure;
    failure.run([&] { invokeMethod(signature, nOut, outputs, nIn, inputs); });
    failure.record(status);
}

KaInterface* KaMethodInfo::getInterface() {
    adoptMetaClass(node, MetaClassKind::kMethod);
    return node;
}

void KaMethodInfo::setName(const char* newName, bool copy) {
    assignName(name, nameOwned, newName, copy);
}

void KaMethodInfo::addMethodSignature(KaMethodSignature* signature) {
    // The destructor deletes each signature in this list, so the caller must not delete one after
    // adding it.
    signatures->addElement(signature);
}

}  // namespace kad
