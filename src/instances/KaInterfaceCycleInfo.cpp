// KaInterfaceCycleInfo.cpp - the walk over a node's subtree and property values for the cycle collector.
#include "kad/instances/KaInterfaceCycleInfo.hpp"

#include <memory>

#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaInstancePropInfo.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/classmodel/KaRuntimePropInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/kad.h"
#include "kad/types/KaDataType.hpp"
#include "kad/types/KaGetFunction.hpp"
#include "kad/types/KaSetFunction.hpp"

namespace kad {

namespace {

using RM = KaInterfaceRefManager;

/// Whether a pass reports `n` as a possible member of a cycle. The first pass
/// leaves out nodes that something outside the collector's reach keeps.
bool isReported(KaInterface* n, bool secondPass) {
    RM* rm = n->getRefManager();
    const bool flagged = (rm->cycleWord & RM::kCollectorExternal) != 0;
    // The second pass goes by the collector's flag alone; the count, root and parent tests below
    // belong to the first pass.
    if (secondPass) return flagged;
    // A node already flagged passes whatever its external count is, but the flag does not override
    // the other three conditions: disabled cycle detection, a rooted node or an external parent
    // still keeps it out.
    return (flagged || rm->externalCount == 0) && !(rm->cycleWord & RM::kNoCycleDetection) &&
           !rm->isRooted() && !n->isThereAnExternalParent();
}

/// The node after `d` in a depth-first walk of the subtree below `top`.
KaInterface* successorBelow(KaInterface* top, KaInterface* d) {
    // Children come first, then the nearest right sibling found while climbing. For a top with
    // children A and B, where A has a child A1, the order is A, A1, B, null.
    if (KaInterface* first = d->getFirstDown()) return first;
    // The climb stops at top before reading its right sibling, so the walk cannot leak into nodes
    // beside the subtree.
    for (KaInterface* c = d; c && c != top; c = c->getUp())
        if (KaInterface* right = c->getRight()) return right;
    return nullptr;
}

}  // namespace

// ---- KaInterfaceCycleInfo -----------------------------------------------------------

KaInterfaceCycleInfo::KaInterfaceCycleInfo(KaInterface* n, vesh::CycleInfo* p, bool descendant)
    : node(n),
      nextDescendant(n->getFirstDown()),
      nextProperty(nullptr),
      parent(p),
      forDescendant(descendant) {}

KaInterfaceCycleInfo::~KaInterfaceCycleInfo() = default;

vesh::CycleInfo* KaInterfaceCycleInfo::nextReference() { return next(false); }

vesh::CycleInfo* KaInterfaceCycleInfo::nextReferenceSecondPass() { return next(true); }

vesh::RefManager* KaInterfaceCycleInfo::getRefManager() { return node->getRefManager(); }

// The parent is read into a local because the member is gone after the delete. The object must
// have come from new, and the caller may use only the returned pointer afterwards.
vesh::CycleInfo* KaInterfaceCycleInfo::destroyAndReturnParent() {
    vesh::CycleInfo* p = parent;
    delete this;
    return p;
}

// A resumable walk: the phase and cursors live in the object, so each call continues where the
// last one returned. Queued values are drained before the walk moves on, which means at most one
// property's values are waiting at a time. The cursors are never rewound, so one object serves one
// walk.
vesh::CycleInfo* KaInterfaceCycleInfo::next(bool secondPass) {
    for (;;) {
        if (vesh::CycleInfo* pending = nextPending(secondPass)) return pending;
        switch (phase) {
            case kSubtree: {
                KaInterface* d = nextDescendant;
                if (!d) {
                    // A node without a class gets a null cursor here, which takes the next round
                    // straight to the instance properties.
                    KaClass* cls = node->getDatabaseClass();
                    nextProperty = cls ? cls->getProperties() : nullptr;
                    phase = kClassProperties;
                    break;
                }
                // The cursor advances before d is tested, so the next call resumes behind it. The
                // descendants of d are visited even when d itself is not reported.
                nextDescendant = successorBelow(node, d);
                if (!secondPass) {
                    RM* rm = d->getRefManager();
                    // Only the counter bits are cleared; the flag bits must survive because
                    // isReported reads them just below. The cast narrows the int that the bitwise
                    // operators produce.
                    rm->cycleWord = static_cast<std::uint16_t>(rm->cycleWord & ~RM::kCounterMask);
                    if (!(rm->cycleWord & RM::kCollectorExternal)) rm->hostWord = 0;
                }
                if (isReported(d, secondPass)) return new KaInterfaceCycleInfo(d, this, true);
                break;
            }
            case kClassProperties:
            case kInstanceProperties: {
                KaInterface* propNode = nextProperty;
                if (!propNode) {
                    if (phase == kClassProperties) {
                        nextProperty = node->getInstanceProperties();
                        phase = kInstanceProperties;
                    } else {
                        phase = kDone;
                    }
                    break;
                }
                nextProperty = propNode->getRight();
                // A property node without a descriptor contributes nothing. Otherwise its values
                // are only queued here, and the next round of the loop hands them out.
                if (auto* prop = static_cast<KaPropInfo*>(propNode->getObject()))
                    collectFromProperty(prop, phase == kInstanceProperties);
                break;
            }
            case kDone:
                return nullptr;
        }
    }
}

vesh::CycleInfo* KaInterfaceCycleInfo::nextPending(bool secondPass) {
    // One index runs over both lists, nodes first. With 2 nodes and 3 host objects, indices 0 and
    // 1 read nodes, and 2 to 4 read host objects 0 to 2.
    while (pendingIndex < pendingNodes.count) {
        auto* n = static_cast<KaInterface*>(pendingNodes.elementData[pendingIndex++]);
        if (n && isReported(n, secondPass)) return new KaInterfaceCycleInfo(n, this, false);
    }
    while (pendingIndex < pendingNodes.count + pendingHostObjects.count) {
        auto* rm = static_cast<vesh::RefManager*>(
            pendingHostObjects.elementData[pendingIndex++ - pendingNodes.count]);
        // Host objects are not filtered by isReported; one that yields no cycle info is passed
        // over.
        if (rm)
            if (vesh::CycleInfo* info = rm->createCycleInfo(this)) return info;
    }
    // The lists and the index must be reset together: a leftover index of 5 would skip the first
    // five entries queued by the next property.
    pendingNodes.removeAllElements();
    pendingHostObjects.removeAllElements();
    pendingIndex = 0;
    return nullptr;
}

void KaInterfaceCycleInfo::collectFromProperty(KaPropInfo* prop, bool instanceProperty) {
    // This exit also skips the host objects of the get and set functions further down.
    if (!prop->canContainKaInterfaces(node)) return;
    KaDataType* type = prop->getDataType(node);
    auto* own = instanceProperty ? dynamic_cast<KaInstancePropInfo*>(prop) : nullptr;
    // A run-time property's stored value is read as it is: a collection runs
    // no get function.
    KaRuntimePropInfo* runtime = own ? nullptr : prop->asRuntimeProperty();
    if (own) {
        collectFromValue(type, own->getStoredValue());
    } else if (runtime) {
        collectFromValue(type, runtime->getRawValue(internalClient(), node));
    } else {
        KaDatabaseClient* client = internalClient();
        KaErrorStatus status;
        void* value = prop->getValueE(client, node, &status);
        // After an error there is no value to collect from or to release.
        if (status.getNumberOfErrors() == 0) {
            // Queuing may throw, and the fetched value must go back to its property in that case
            // too.
            try {
                collectFromValue(type, value);
            } catch (...) {
                prop->releaseValue(client, node, value);
                throw;
            }
            prop->releaseValue(client, node, value);
        }
    }
    // The accessor functions can hold host objects of their own, so they are asked however the
    // value was read, even if reading it failed.
    if (KaGetFunction* get = prop->getGetFunction()) collectHostObjects(get->getVeshInterfaces());
    if (KaSetFunction* set = prop->getSetFunction()) collectHostObjects(set->getVeshInterfaces());
}

void KaInterfaceCycleInfo::collectFromValue(KaDataType* type, void* value) {
    if (!type || !value) return;
    // The enumeration belongs to this method and is deleted even if queuing throws. Its nodes are
    // filtered later, in nextPending.
    if (Enumeration* nodes = type->getKaInterfaces(value)) {
        std::unique_ptr<Enumeration> owned(nodes);
        while (nodes->hasMoreElements()) pendingNodes.addElement(nodes->nextElement());
    }
    collectHostObjects(type->getVeshInterfaces(value));
}

// Takes ownership of the enumeration; null means there is nothing to collect.
void KaInterfaceCycleInfo::collectHostObjects(Enumeration* objects) {
    if (!objects) return;
    std::unique_ptr<Enumeration> owned(objects);
    while (objects->hasMoreElements()) pendingHostObjects.addElement(objects->nextElement());
}

// Storage comes from the host allocator, so this operator and the matching delete must be changed
// together.
void* KaInterfaceCycleInfo::operator new(std::size_t size) { return allocateOrThrow(size); }

void KaInterfaceCycleInfo::operator delete(void* p) noexcept { hostRelease(p); }

// ---- KaDCycleInfoForVESH ----------------------------------------------------------------

KaDCycleInfoForVESH::GetInterfacesFromArrayFcn KaDCycleInfoForVESH::sGetInterfacesFromArray =
    nullptr;

// With no array or no registered function the walk is simply empty. The enumeration is owned and
// deleted by the destructor.
KaDCycleInfoForVESH::KaDCycleInfoForVESH(HostArray* array)
    : nodes(array && sGetInterfacesFromArray
                ? static_cast<Enumeration*>(sGetInterfacesFromArray(array))
                : nullptr) {
    // A walk from a host array may follow cycle flags the collector set meanwhile.
    KaInterface::externalParentsChanged();
}

KaDCycleInfoForVESH::~KaDCycleInfoForVESH() { delete nodes; }

vesh::CycleInfo* KaDCycleInfoForVESH::nextReference() {
    while (nodes && nodes->hasMoreElements()) {
        // Null elements are skipped, and the nodes are handed out without the isReported test.
        // They get no parent, so destroyAndReturnParent on them gives null.
        if (auto* n = static_cast<KaInterface*>(nodes->nextElement()))
            return new KaInterfaceCycleInfo(n, nullptr, false);
    }
    return nullptr;
}

// This can be true while only null elements remain, so nextReference may still return null
// afterwards.
bool KaDCycleInfoForVESH::hasMore() const { return nodes && nodes->hasMoreElements(); }

void* KaDCycleInfoForVESH::operator new(std::size_t size) { return allocateOrThrow(size); }

void KaDCycleInfoForVESH::operator delete(void* p) noexcept { hostRelease(p); }

// ---- CombinationEnum -------------------------------------------------------------------------

CombinationEnum::~CombinationEnum() {
    // Both enumerations are owned; either may be null.
    delete first_;
    delete second_;
}

bool CombinationEnum::hasMoreElements() {
    return (first_ && first_->hasMoreElements()) || (second_ && second_->hasMoreElements());
}

void* CombinationEnum::nextElement() {
    // The second enumeration is not touched until the first has run out.
    if (first_ && first_->hasMoreElements()) return first_->nextElement();
    return second_ ? second_->nextElement() : nullptr;
}

}  // namespace kad

// ---- C interface ---------------------------------------------------------------------------------

namespace {

vesh::ExtCycleInfo* makeArrayCycleInfo(kad::HostArray* array) {
    return new kad::KaDCycleInfoForVESH(array);
}

}  // namespace

extern "C" {

KAD_C_API void kaRegisterVESHKaDInterface(void) {
    vesh::veshRegisterKaDCycleInfoFcn(makeArrayCycleInfo);
}

// The function is looked up each time an array walk is created, so a change affects later walks
// only.
KAD_C_API void kaSetGetInterfacesFromArrayFcn(void* (*fcn)(void*)) {
    kad::KaDCycleInfoForVESH::sGetInterfacesFromArray = fcn;
}

KAD_C_API int kaiGetCycleCount(void) { return 0; }

}  // extern "C"
