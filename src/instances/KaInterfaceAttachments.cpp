// KaInterfaceAttachments.cpp - nodes: attachments, link rings, weak-reference lists and instance properties.
//
// Attachments live in one small table per node, made on first use and found
// through a side table keyed by node (most nodes have none); the link,
// the weak-reference list and the instance-property container are stored in
// it under three reserved integer keys that links never pass on.
#include "kad/instances/KaInterface.hpp"

#include <strings.h>

#include <cstring>

#include "instances/KaInterfaceErrors.hpp"
#include "instances/NodeUpcalls.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/instances/WeakKaInterfaceRef.hpp"

namespace kad {

std::int32_t KaInterface::sNextUniqueAttachmentKey = 0;

namespace {

// The reserved attachment keys, 0 until first used.
int gLinkKey = 0;
int gWeakRefKey = 0;
int gInstancePropsKey = 0;

bool isReservedKey(int key) {
    return key != 0 && (key == gLinkKey || key == gWeakRefKey || key == gInstancePropsKey);
}

// The nodes' attachment tables by node: open addressing with linear probing,
// at most half full, emptied slots closed up by shifting entries back (no
// markers). Its memory goes with the last table.
struct SideTable {
    struct Slot {
        const KaInterface* node;
        Hashtable* table;
    };
    Slot* slots = nullptr;
    std::size_t capacity = 0;  // a power of two, or 0
    std::size_t used = 0;
    int shift = 64;  // 64 - log2(capacity)

    std::size_t home(const KaInterface* n) const {
        return static_cast<std::size_t>(
            (reinterpret_cast<std::uintptr_t>(n) * 0x9E3779B97F4A7C15ull) >> shift);
    }
    /// The slot of `n`, or the empty slot where it would go.
    std::size_t indexOf(const KaInterface* n) const {
        const std::size_t mask = capacity - 1;
        for (std::size_t i = home(n);; i = (i + 1) & mask)
            if (slots[i].node == n || !slots[i].node) return i;
    }
    Hashtable* find(const KaInterface* n) const { return slots[indexOf(n)].table; }

    /// Room for one more entry. Throws OutOfMemoryException* (nothing changed).
    void reserveOne() {
        if ((used + 1) * 2 <= capacity) return;
        const std::size_t grown = capacity ? capacity * 2 : 16;
        auto* fresh = static_cast<Slot*>(hostAllocateZeroed(grown * sizeof(Slot)));
        OutOfMemoryException::check(fresh == nullptr);
        Slot* old = slots;
        const std::size_t oldCapacity = capacity;
        slots = fresh;
        capacity = grown;
        shift = 64;
        for (std::size_t c = grown; c > 1; c >>= 1) --shift;
        for (std::size_t i = 0; i < oldCapacity; ++i)
            if (old[i].node) slots[indexOf(old[i].node)] = old[i];
        if (old) hostRelease(old);
    }
    /// Adds `n`, which is not in the table, after reserveOne().
    void insert(const KaInterface* n, Hashtable* t) {
        slots[indexOf(n)] = {n, t};
        ++used;
    }
    /// Removes `n`, which is in the table; returns its table.
    Hashtable* erase(const KaInterface* n) noexcept {
        const std::size_t mask = capacity - 1;
        std::size_t hole = indexOf(n);
        Hashtable* t = slots[hole].table;
        // Every later entry of the run whose home does not lie after the hole
        // (cyclically, up to the entry) moves into it.
        for (std::size_t j = (hole + 1) & mask; slots[j].node; j = (j + 1) & mask) {
            const std::size_t k = home(slots[j].node);
            const bool stays = hole <= j ? (hole < k && k <= j) : (hole < k || k <= j);
            if (stays) continue;
            slots[hole] = slots[j];
            hole = j;
        }
        slots[hole] = {nullptr, nullptr};
        if (--used == 0) {
            hostRelease(slots);
            *this = SideTable();
        }
        return t;
    }
};

SideTable gAttachmentTables;

const char* orEmpty(const char* s) { return s ? s : ""; }

const char* propertyNameOf(KaInterface* propNode) {
    auto name = nodeUpcalls().propertyName;
    void* prop = propNode ? propNode->getObject() : nullptr;
    return prop && name ? name(static_cast<KaPropInfo*>(prop)) : nullptr;
}

}  // namespace

// ---- Attachments -------------------------------------------------------------------------

Hashtable* KaInterface::attachmentTable() const {
    return (sideFlags & kHasAttachments) ? gAttachmentTables.find(this) : nullptr;
}

Hashtable* KaInterface::ensureAttachmentTable() {
    if (Hashtable* table = attachmentTable()) return table;
    gAttachmentTables.reserveOne();
    auto* table = new Hashtable(3);
    gAttachmentTables.insert(this, table);
    sideFlags |= kHasAttachments;
    return table;
}

void KaInterface::dropAttachmentTable() noexcept {
    if (!(sideFlags & kHasAttachments)) return;
    sideFlags &= static_cast<std::uint8_t>(~kHasAttachments);
    delete gAttachmentTables.erase(this);
}

// A null value reads as absent, so storing one removes the entry: clearing
// an attachment never needs memory.
void KaInterface::setAttachment(const char* key, void* value) {
    if (!value) {
        if (Hashtable* table = attachmentTable()) table->remove(key);
        return;
    }
    ensureAttachmentTable()->put(key, value);
}

void KaInterface::setAttachment(int key, void* value) {
    if (!value) {
        if (Hashtable* table = attachmentTable()) table->remove(key);
        return;
    }
    ensureAttachmentTable()->put(key, value);
}

void* KaInterface::getAttachment(const char* key) const {
    Hashtable* table = attachmentTable();
    void* found = table ? table->get(key) : nullptr;
    if (found || !isLinked()) return found;
    for (KaInterface* n = getLink(); n && n != this; n = n->getLink()) {
        if (Hashtable* other = n->attachmentTable())
            if (void* v = other->get(key)) return v;
    }
    return nullptr;
}

void* KaInterface::getAttachment(int key) const {
    Hashtable* table = attachmentTable();
    void* found = table ? table->get(key) : nullptr;
    if (found || !isLinked()) return found;
    if (isReservedKey(key)) return nullptr;  // never inherited through links
    for (KaInterface* n = getLink(); n && n != this; n = n->getLink()) {
        if (Hashtable* other = n->attachmentTable())
            if (void* v = other->get(key)) return v;
    }
    return nullptr;
}

bool KaInterface::isReservedAttachmentKey(int key) { return isReservedKey(key); }

int KaInterface::getLinkKey() {
    if (!gLinkKey) gLinkKey = nextUniqueAttachmentKey();
    return gLinkKey;
}

int KaInterface::getWeakRefKey() {
    if (!gWeakRefKey) gWeakRefKey = nextUniqueAttachmentKey();
    return gWeakRefKey;
}

int KaInterface::getRuntimeInstancePropsKey() {
    if (!gInstancePropsKey) gInstancePropsKey = nextUniqueAttachmentKey();
    return gInstancePropsKey;
}

// ---- Linking -------------------------------------------------------------------------------

KaInterface* KaInterface::getLink() const {
    Hashtable* table = gLinkKey ? attachmentTable() : nullptr;
    return table ? static_cast<KaInterface*>(table->get(gLinkKey)) : nullptr;
}

void KaInterface::setLink(KaInterface* other) { setAttachment(getLinkKey(), other); }

void KaInterface::link(KaInterface* other) {
    if (isLinked()) unlink();
    setLink(other);
    if (other) {
        // Close the ring: the member that points back at `other` now points here.
        KaInterface* last = other;
        if (KaInterface* n = other->getLink()) {
            while (n->getLink() && n->getLink() != other) n = n->getLink();
            last = n;
        }
        last->setLink(this);
    }
    setLinkedFlag(true);
}

void KaInterface::unlink() {
    // The node leaves its ring even when the class's hook throws.
    FirstFailure failure;
    if (cls) {
        if (auto unlinkInstance = nodeUpcalls().unlinkInstance)
            failure.run([&] { unlinkInstance(cls, this); });
    }
    if (isLinked()) leaveLinkRing();
    failure.rethrow();
}

void KaInterface::leaveLinkRing() {
    KaInterface* next = getLink();
    KaInterface* predecessor = next;
    while (predecessor && predecessor->getLink() && predecessor->getLink() != this)
        predecessor = predecessor->getLink();
    if (predecessor && predecessor->getLink() == this) {
        if (predecessor == next) {
            predecessor->setLink(nullptr);  // a ring of two falls apart
            predecessor->setLinkedFlag(false);
        } else {
            predecessor->setLink(next);
        }
    }
    setLink(nullptr);
    setLinkedFlag(false);
}

// ---- Dynamic properties ---------------------------------------------------------------------

KaInterface* KaInterface::instancePropertyContainer() const {
    Hashtable* table = gInstancePropsKey ? attachmentTable() : nullptr;
    return table ? static_cast<KaInterface*>(table->get(gInstancePropsKey)) : nullptr;
}

void KaInterface::addInstanceProperty(KaPropInfo* prop) {
    NodeUpcalls& u = nodeUpcalls();
    const char* name = u.propertyName ? u.propertyName(prop) : nullptr;
    KaInterface* existing = nullptr;
    try {
        existing = getProperty(name, true);
    } catch (Exception* e) {
        delete e;  // an ambiguous prefix is no clash
    }
    if (existing && strcasecmp(orEmpty(propertyNameOf(existing)), orEmpty(name)) == 0)
        throw classError("PropNameInUse");

    KaInterface* container = instancePropertyContainer();
    if (!container) {
        NodeRef made = NodeRef::adopt(new KaInterface(nullptr, nullptr, nullptr, kSubTypeLibrary));
        made->setNoCycleDetectionFlag(true);
        setAttachment(getRuntimeInstancePropsKey(), made.get());
        container = made.release();  // the attachment owns it now
    }
    KaInterface* propNode = u.propertyNode ? u.propertyNode(prop) : nullptr;
    if (!propNode) return;
    ExternalRefHold hold(propNode);
    // The container's tree takes over the creation reference, also when a
    // child-added listener throws after the node was linked.
    handToParent(NodeRef::adopt(propNode), container);
    propNode->setNoCycleDetectionFlag(true);
}

KaInterface* KaInterface::getInstanceProperty(const char* name) const {
    KaInterface* container = instancePropertyContainer();
    if (!container) return nullptr;
    auto caseSensitive = nodeUpcalls().isCaseSensitiveInstanceProperty;
    for (KaInterface* c = container->getFirstDown(); c; c = c->getRight()) {
        void* prop = c->getObject();
        if (!prop) continue;
        const char* own = orEmpty(propertyNameOf(c));
        bool exact = caseSensitive && caseSensitive(static_cast<KaPropInfo*>(prop));
        if ((exact ? std::strcmp(own, orEmpty(name)) : strcasecmp(own, orEmpty(name))) == 0)
            return c;
    }
    return nullptr;
}

KaInterface* KaInterface::getInstanceProperties() const {
    KaInterface* container = instancePropertyContainer();
    return container ? container->getFirstDown() : nullptr;
}

int KaInterface::getNumberOfInstanceProperties() const {
    KaInterface* container = instancePropertyContainer();
    int n = 0;
    for (KaInterface* c = container ? container->getFirstDown() : nullptr; c; c = c->getRight())
        ++n;
    return n;
}

void KaInterface::removeInstancePropertyData() {
    KaInterface* container = instancePropertyContainer();
    if (!container) return;
    attachmentTable()->remove(gInstancePropsKey);
    releaseReference(container);
}

KaInterface* KaInterface::getProperty(const char* name, bool noWarning) {
    if (KaInterface* own = getInstanceProperty(name)) return own;
    auto findClassProperty = nodeUpcalls().findClassProperty;
    return cls && findClassProperty ? findClassProperty(cls, name, noWarning) : nullptr;
}

// ---- Weak references --------------------------------------------------------------------

void KaInterface::removeWeakReferenceData() {
    Hashtable* table = gWeakRefKey ? attachmentTable() : nullptr;
    if (!table) return;
    // Each reference leaves the list before its callbacks run, so that a
    // callback destroying another reference finds a sound list. Nothing here
    // allocates: replacing and removing a table entry need no memory.
    FirstFailure failure;
    while (auto* ref = static_cast<WeakKaInterfaceRef*>(table->get(gWeakRefKey))) {
        if (ref->next)
            table->put(gWeakRefKey, ref->next);
        else
            table->remove(gWeakRefKey);
        ref->next = nullptr;
        failure.run([&] { ref->clearReference(); });
    }
    failure.rethrow();
}

}  // namespace kad
