// KaInterface.cpp - nodes: allocation, references and the class they count in.
//
// The tree, the instance events, destruction and attachments live in the
// KaInterface*.cpp files beside this one.
#include "kad/instances/KaInterface.hpp"

#include <cassert>

#include "instances/NodeUpcalls.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/kad.h"

namespace kad {

std::int32_t KaInterface::sInterfaceCount = 0;
std::uint64_t KaInterface::sAncestryEpoch = 1;  // a zero memo never holds

// ---- Allocation and references --------------------------------------------------

void* KaInterface::operator new(std::size_t size) {
    assert(size == sizeof(KaInterface) && "nodes have no subclasses");
    (void)size;
    // The constructors set every field of the node and its reference
    // manager, so the block needs no zeroing.
    static_assert(kRefManagerOffset + sizeof(KaInterfaceRefManager) <= kNodeBlockMaxSize);
    void* block = hostAllocateNodeBlock(kRefManagerOffset + sizeof(KaInterfaceRefManager));
    OutOfMemoryException::check(block == nullptr);
    ::new (static_cast<char*>(block) + kRefManagerOffset) KaInterfaceRefManager();
    ++sInterfaceCount;
    return block;
}

void KaInterface::operator delete(KaInterface* node, std::destroying_delete_t) noexcept {
    releaseReference(node);
}

void KaInterface::operator delete(void* block) noexcept {
    if (!block) return;
    reinterpret_cast<KaInterfaceRefManager*>(static_cast<char*>(block) + kRefManagerOffset)
        ->~KaInterfaceRefManager();
    hostReleaseNodeBlock(block);
    --sInterfaceCount;
}

void KaInterface::freeBlock() noexcept {
    // Destruction empties the table, but a caller may still attach to the
    // destroyed node while it holds a reference: the table goes with the block.
    if (sideFlags & kHasAttachments) dropAttachmentTable();
    getRefManager()->~KaInterfaceRefManager();
    this->~KaInterface();
    hostReleaseNodeBlock(this);
    --sInterfaceCount;
}

KaInterface::KaInterface(int nodeType, SubTypeEnum st)
    : KaEventSource(kNodeSource),
      flags(static_cast<std::uint8_t>(nodeType & kNodeTypeMask)),
      subtype(st),
      object(nullptr),
      cls(nullptr),
      database(nullptr) {
    commonInit();
}

KaInterface::KaInterface(void* o, KaClass* c, KaDatabase* db, SubTypeEnum st)
    : KaInterface(o, c, db, kOrdinaryNode, st) {}

KaInterface::KaInterface(void* o, KaClass* c, KaDatabase* db, int nodeType, SubTypeEnum st)
    : KaEventSource(kNodeSource),
      flags(static_cast<std::uint8_t>(nodeType & kNodeTypeMask)),
      subtype(st),
      object(o),
      cls(nullptr),
      database(db) {
    commonInit();
    setDatabaseClass(c);
}

void KaInterface::commonInit() {
    up = down = left = right = nullptr;
    sideFlags = 0;
    externalParentMemo = 0;
    lockCount = 0;
    flags = static_cast<std::uint8_t>((flags & kNodeTypeMask) | kUserVisible);
}

void KaInterface::internalToExternal() noexcept { getRefManager()->internalToExternal(); }

void KaInterface::externalToInternal() noexcept { getRefManager()->externalToInternal(); }

namespace {

/// Whether `a` keeps every node below it from outside.
bool keepsDescendants(KaInterface* a) {
    using RM = KaInterfaceRefManager;
    RM* rm = a->getRefManager();
    if (!(rm->cycleWord & RM::kCollectorExternal) && rm->externalCount > 0) return true;
    if (rm->cycleWord & RM::kNoCycleDetection) return true;
    return !(rm->cycleWord & RM::kCollectorManaged) && rm->isRooted();
}

}  // namespace

bool KaInterface::isThereAnExternalParent() {
    // Climb until an ancestor that keeps its descendants, one whose answer
    // still holds, or the top. Every node passed has the answer of where the
    // climb stopped, so remember it for all of them: asking again, or asking
    // for a child next, costs one step.
    const std::uint64_t current = sAncestryEpoch << 1;
    if ((externalParentMemo & ~std::uint64_t{1}) == current) return (externalParentMemo & 1) != 0;
    bool answer = false;
    KaInterface* end = nullptr;
    for (KaInterface* a = up; a; a = a->up) {
        if (keepsDescendants(a)) {
            answer = true;
            end = a;
            break;
        }
        if ((a->externalParentMemo & ~std::uint64_t{1}) == current) {
            answer = (a->externalParentMemo & 1) != 0;
            end = a;
            break;
        }
    }
    const std::uint64_t memo = current | (answer ? 1 : 0);
    for (KaInterface* n = this; n != end; n = n->up) n->externalParentMemo = memo;
    return answer;
}

void KaInterface::setNoCycleDetectionFlag(bool on) {
    KaInterfaceRefManager* rm = getRefManager();
    rm->cycleWord =
        static_cast<std::uint16_t>(on ? rm->cycleWord | KaInterfaceRefManager::kNoCycleDetection
                                      : rm->cycleWord & ~KaInterfaceRefManager::kNoCycleDetection);
    externalParentsChanged();
}

// ---- Class ------------------------------------------------------------------------

void KaInterface::setDatabaseClass(KaClass* c) {
    NodeUpcalls& u = nodeUpcalls();
    if (cls) {
        if (u.countInstance) u.countInstance(cls, -1);
        // A database that outlived its node goes with its last instance.
        if (database && !KaDatabase::forgetInstance(database, this)) database = nullptr;
    }
    cls = c;
    if (!c) return;
    if (u.countInstance) u.countInstance(c, +1);
    if (!database && u.defaultDatabase) database = u.defaultDatabase(c);
    if (database) KaDatabase::countInstance(database, this);
}

void KaInterface::setDatabase(KaDatabase* db) {
    if (db == database) return;
    // An instance (a node with a class) counts in the database it belongs to.
    if (cls && database && !KaDatabase::forgetInstance(database, this)) database = nullptr;
    database = db;
    if (cls && database) KaDatabase::countInstance(database, this);
}

}  // namespace kad

// ---- C interface -----------------------------------------------------------------------------

extern "C" {

KAD_C_API int kaGetInterfaceCount(void) { return kad::KaInterface::getInterfaceCount(); }

KAD_C_API int kaiGetNextUniqueAttachmentKey(void) {
    return kad::KaInterface::nextUniqueAttachmentKey();
}

}  // extern "C"
