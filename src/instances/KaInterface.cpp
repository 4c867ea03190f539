// KaInterface.cpp - nodes: allocation, references, tree, attachments, links and destruction.
#include "kad/instances/KaInterface.hpp"

#include <strings.h>

#include <cassert>
#include <cstring>
#include <memory>

#include "instances/NodeUpcalls.hpp"
#include "kad/classmodel/KaDefaultsManager.hpp"
#include "kad/events/InternalEventInfo.hpp"
#include "kad/events/KaChildEvent.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaParentEvent.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/WeakKaInterfaceRef.hpp"
#include "kad/kad.h"

namespace kad {

std::int32_t KaInterface::sInterfaceCount = 0;
std::int32_t KaInterface::sNextUniqueAttachmentKey = 0;
bool (*KaInterface::isUserVisibleForQvInterface)(KaInterface*) = nullptr;
void (*KaInterface::destroyTreeForQvInterface)(KaInterface*) = nullptr;

namespace {

// The reserved attachment keys, 0 until first used.
int gLinkKey = 0;
int gWeakRefKey = 0;
int gInstancePropsKey = 0;

bool isReservedKey(int key) {
    return key != 0 && (key == gLinkKey || key == gWeakRefKey || key == gInstancePropsKey);
}

const char* orEmpty(const char* s) {
    return s ? s : "";
}

const char* propertyNameOf(KaInterface* propNode) {
    auto name = nodeUpcalls().propertyName;
    void* prop = propNode ? propNode->getObject() : nullptr;
    return prop && name ? name(static_cast<KaPropInfo*>(prop)) : nullptr;
}

// Runs the steps of a destruction one after the other: a step that throws
// does not stop the others, and the first exception is kept for the end.
class FirstFailure {
public:
    template <typename Step>
    void run(Step&& step) {
        try {
            step();
        } catch (Exception* e) {
            if (first_)
                delete e;
            else
                first_.reset(e);
        }
    }
    void rethrow() {
        if (first_) throw first_.release();
    }

private:
    std::unique_ptr<Exception> first_;
};

ErrorIdException* classError(const char* key) {
    return new ErrorIdException(makeMessageId(kClassComponent, key));
}

}  // namespace

// ---- Allocation and references --------------------------------------------------

void* KaInterface::operator new(std::size_t size) {
    assert(size == sizeof(KaInterface) && "nodes have no subclasses");
    (void)size;
    void* block = hostAllocateZeroed(kRefManagerOffset + sizeof(KaInterfaceRefManager));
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
    hostRelease(block);
    --sInterfaceCount;
}

void KaInterface::freeBlock() noexcept {
    getRefManager()->~KaInterfaceRefManager();
    this->~KaInterface();
    hostRelease(this);
    --sInterfaceCount;
}

KaInterface::KaInterface(int nodeType, SubTypeEnum st)
    : KaEventSource(kNodeSource),
      object(nullptr),
      cls(nullptr),
      database(nullptr),
      flags(static_cast<std::uint8_t>(nodeType & kNodeTypeMask)),
      subtype(st) {
    commonInit();
}

KaInterface::KaInterface(void* o, KaClass* c, KaDatabase* db, SubTypeEnum st)
    : KaInterface(o, c, db, kOrdinaryNode, st) {}

KaInterface::KaInterface(void* o, KaClass* c, KaDatabase* db, int nodeType, SubTypeEnum st)
    : KaEventSource(kNodeSource),
      object(o),
      cls(nullptr),
      database(db),
      flags(static_cast<std::uint8_t>(nodeType & kNodeTypeMask)),
      subtype(st) {
    commonInit();
    setDatabaseClass(c);
}

void KaInterface::commonInit() {
    up = down = left = right = nullptr;
    attachments = nullptr;
    lockCount = 0;
    flags = static_cast<std::uint8_t>((flags & kNodeTypeMask) | kUserVisible);
}

void KaInterface::internalToExternal() noexcept {
    getRefManager()->internalToExternal();
}

void KaInterface::externalToInternal() noexcept {
    getRefManager()->externalToInternal();
}

bool KaInterface::isThereAnExternalParent() {
    using RM = KaInterfaceRefManager;
    for (KaInterface* a = up; a; a = a->up) {
        RM* rm = a->getRefManager();
        if (!(rm->cycleWord & RM::kCollectorExternal) && rm->externalCount > 0) return true;
        if (rm->cycleWord & RM::kNoCycleDetection) return true;
        if (!(rm->cycleWord & RM::kCollectorManaged) && rm->isRooted()) return true;
    }
    return false;
}

void KaInterface::setNoCycleDetectionFlag(bool on) {
    KaInterfaceRefManager* rm = getRefManager();
    rm->cycleWord =
        static_cast<std::uint16_t>(on ? rm->cycleWord | KaInterfaceRefManager::kNoCycleDetection
                                      : rm->cycleWord & ~KaInterfaceRefManager::kNoCycleDetection);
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

// ---- Visible navigation -------------------------------------------------------------

KaInterface* KaInterface::getVisibleUp(bool visibleOnly) const {
    KaInterface* n = up;
    while (visibleOnly && n && !n->isUserVisible()) n = n->up;
    return n;
}

KaInterface* KaInterface::getVisibleDown(bool visibleOnly) const {
    // The stop node is visible and ends the walk round the ring.
    KaInterface* n = down;
    while (visibleOnly && n && !n->isStopNode() && !n->isUserVisible()) n = n->right;
    return n;
}

KaInterface* KaInterface::getFirstVisibleDown(bool visibleOnly) const {
    KaInterface* n = getFirstDown();
    while (visibleOnly && n && !n->isUserVisible()) n = n->getRight();
    return n;
}

KaInterface* KaInterface::getLastVisibleDown(bool visibleOnly) const {
    KaInterface* n = getLastDown();
    while (visibleOnly && n && !n->isUserVisible()) n = n->getLeft();
    return n;
}

KaInterface* KaInterface::getVisibleLeft(bool visibleOnly) const {
    KaInterface* n = getLeft();
    while (visibleOnly && n && !n->isUserVisible()) n = n->getLeft();
    return n;
}

KaInterface* KaInterface::getVisibleRight(bool visibleOnly) const {
    KaInterface* n = getRight();
    while (visibleOnly && n && !n->isUserVisible()) n = n->getRight();
    return n;
}

void KaInterface::setUserVisible(bool visible) {
    flags = static_cast<std::uint8_t>(visible ? flags | kUserVisible : flags & ~kUserVisible);
}

// ---- Structure changes --------------------------------------------------------------

void KaInterface::addBelow(KaInterface* parent) {
    addBelowParent(parent, false);
}

void KaInterface::addFirstBelow(KaInterface* parent) {
    addBelowParent(parent, true);
}

void KaInterface::addLeft(KaInterface* sibling) {
    insertNextTo(sibling, true);
}

void KaInterface::addRight(KaInterface* sibling) {
    insertNextTo(sibling, false);
}

bool KaInterface::wouldBeBelowItself(const KaInterface* parent) const {
    for (const KaInterface* n = parent; n; n = n->up)
        if (n == this) return true;
    return false;
}

void KaInterface::addBelowParent(KaInterface* parent, bool first) {
    if (!parent) {
        detach();
        return;
    }
    if (wouldBeBelowItself(parent)) throw classError("ConnectToDescendant");
    ExternalRefHold holdThis(this);
    ExternalRefHold holdParent(parent);
    if (!parent->down) {
        // The parent keeps the stop node's creation reference.
        auto* stop = new KaInterface(kStopNode, kSubTypeLibrary);
        stop->left = stop->right = stop;
        stop->up = parent;
        parent->down = stop;
    }
    if (first)
        addRight(parent->down);
    else
        addLeft(parent->down);
    // A destroyed node is not inserted: do not leave an empty ring behind.
    parent->removeStopNodeIfEmpty();
}

void KaInterface::insertNextTo(KaInterface* sibling, bool before) {
    if (!sibling) throw classError(before ? "ConnectLeftEmpty" : "ConnectRightEmpty");
    if (!sibling->up) throw classError("ConnectRequireParent");
    if (sibling == this) return;  // already where it is asked to go
    if (wouldBeBelowItself(sibling->up)) throw classError("ConnectToDescendant");

    KaInterface* oldParent = up;
    ExternalRefHold holdThis(this);
    ExternalRefHold holdSibling(sibling);
    ExternalRefHold holdOldParent(oldParent);
    if (sibling->up != oldParent) notifyChildRemoved();
    disconnectFromSiblings();
    // Re-read: a listener of the removal may have moved the sibling.
    KaInterface* parent = sibling->up;
    if (!parent || sibling->isDestroyed() || isDestroyed()) {
        // Taken out of its ring but not inserted; its parent link stays.
        if (oldParent) oldParent->removeStopNodeIfEmpty();
        return;
    }
    if (before) {
        right = sibling;
        left = sibling->left;
        if (left) left->right = this;
        sibling->left = this;
    } else {
        left = sibling;
        right = sibling->right;
        if (right) right->left = this;
        sibling->right = this;
    }
    if (oldParent && oldParent != parent) oldParent->removeStopNodeIfEmpty();
    up = parent;
    notifyChildAddedAndParentChanged(oldParent);
}

void KaInterface::detach() {
    KaInterface* parent = up;
    ExternalRefHold holdThis(this);
    ExternalRefHold holdParent(parent);
    if (parent) notifyChildRemoved();
    disconnectFromSiblings();
    if (parent) parent->removeStopNodeIfEmpty();
    if (!isDestroyed()) up = nullptr;  // a node whose destruction is done keeps its up
    notifyChildAddedAndParentChanged(parent);
}

void KaInterface::disconnectFromSiblings() {
    // Nothing here runs listeners or releases references, so nothing needs holding.
    if (left && left->right == this) left->right = right;
    if (right && right->left == this) right->left = left;
    left = right = nullptr;
}

void KaInterface::removeStopNode() {
    KaInterface* stop = down;
    if (!stop) return;
    stop->left = stop->right = stop->up = nullptr;
    down = nullptr;
    releaseReference(stop);
}

void KaInterface::removeStopNodeIfEmpty() {
    if (down && down->right == down) removeStopNode();
}

void KaInterface::notifyChildRemoved() {
    KaInterface* parent = up;
    if (!parent || getState() == kConstructed || isStopNode() || isDestroyed() ||
        parent->isDestroyed())
        return;
    if (!parent->getListenerManager()) return;  // nobody listens: build no event
    KaEventInfo* info = objectChildRemovedEvent();
    KaChildEvent event(parent, this, info);
    parent->notifyEvent(internalClient(), parent, info, &event);
}

void KaInterface::notifyChildAddedAndParentChanged(KaInterface* oldParent) {
    if (up == oldParent || getState() == kConstructed) return;
    ExternalRefHold holdThis;
    if (KaInterface* parent = up; parent && !parent->isDestroyed()) {
        if (isDestroyed() || isStopNode()) return;
        if (parent->getListenerManager()) {
            holdThis.reset(this);  // a listener may drop the last reference to this node
            KaEventInfo* info = objectChildAddedEvent();
            KaChildEvent event(parent, this, info);
            parent->notifyEvent(internalClient(), parent, info, &event);
        }
    }
    if (getState() == kActive && !isStopNode() && getListenerManager()) {
        KaEventInfo* info = objectParentChangedEvent();
        KaParentEvent event(this, oldParent, up, info);
        notifyEvent(internalClient(), this, info, &event);
    }
}

// ---- Destruction -----------------------------------------------------------------------

bool KaInterface::wouldBeDestroyed(KaDatabaseClient* client) {
    if (getState() > kActive || isLocked()) return false;
    if (cls) {
        auto isOkToDestroy = nodeUpcalls().isOkToDestroy;
        if (isOkToDestroy && !isOkToDestroy(cls, client, this)) return false;
    }
    return true;
}

void KaInterface::destroy(KaDatabaseClient* client) {
    ExternalRefHold hold(this);
    if (wouldBeDestroyed(client)) destroyUnconditional(client);
}

void KaInterface::destroyUnconditional(KaDatabaseClient* client) {
    if (getState() >= kBeingDestroyed || isLocked()) return;
    const int oldState = getState();
    setState(kBeingDestroyed);
    ExternalRefHold hold(this);
    FirstFailure failure;
    if (!isStopNode()) {
        // destroyTree() announces inner nodes before their children go.
        if (!(flags & kAnnounced)) failure.run([&] { announceDestruction(client); });
        failure.run([&] { destroyTree(); });
        if (oldState != kConstructed) failure.run([&] { notifyChildRemoved(); });
        // A delete operation that retains the node for undo keeps its internals.
        if (getState() == kRetainedByDelete)
            setState(kDestroyedButRetained);
        else
            failure.run([&] { destroyInternals(); });
    }
    failure.run([&] { disconnect(); });
    failure.rethrow();
}

void KaInterface::announceDestruction(KaDatabaseClient* client) {
    flags = static_cast<std::uint8_t>(flags | kAnnounced);
    ExternalRefHold hold(this);
    FirstFailure failure;
    if (getListenerManager()) {
        failure.run([&] {
            KaEventInfo* info = objectBeingDestroyedEvent();
            KaEvent event(this, info);
            notifyEvent(client, this, info, &event);
        });
    }
    if (cls && getState() < kDestroyed) {
        if (auto notifyClass = nodeUpcalls().notifyInstanceBeingDestroyed)
            failure.run([&] { notifyClass(cls, client, this); });
    }
    failure.rethrow();
}

void KaInterface::destroyTree() {
    if (subtype == kSubTypeHost && destroyTreeForQvInterface) {
        destroyTreeForQvInterface(this);
        return;
    }
    // Each pass walks the descendants in pre-order and destroys the nodes
    // that have no children; the successor is fixed before a node is touched.
    // A child that refuses destruction is still disconnected, so passes end.
    KaDatabaseClient* client = internalClient();
    while (KaInterface* first = getFirstDown()) {
        ExternalRefHold current;
        ExternalRefHold next(first);
        while (KaInterface* n = next.get()) {
            current.reset(n);
            KaInterface* successor = n->getFirstDown();
            for (KaInterface* c = n; !successor;) {
                successor = c->getRight();
                if (successor) break;
                c = c->up;
                if (!c || c == this) break;
            }
            next.reset(successor);
            if (!n->getFirstDown()) {
                n->destroy(client);
                n->disconnect();
            } else if (!(n->flags & kAnnounced) && !n->isStopNode() && n->wouldBeDestroyed(client)) {
                // An inner node goes once its children have gone, but hears
                // that it is being destroyed before they go.
                n->announceDestruction(client);
            }
        }
    }
}

void KaInterface::destroyInternals() {
    if (getState() == kDestroyed) return;
    if (!isLinked() && cls) {
        // Linked nodes share their object and never destroy it.
        if (auto destroyObject = nodeUpcalls().destroyObject) destroyObject(cls, this);
    }
    setState(kDestroyed);
    unlink();
    object = nullptr;
    removeInstancePropertyData();
    removeWeakReferenceData();
    // Attachments are borrowed, but for the defaults manager: the node owns it.
    if (attachments && KaDefaultsManager::anyExist())
        KaDefaultsManager::discard(static_cast<KaDefaultsManager*>(attachments->get(KaDefaultsManager::kAttachmentKey)));
    delete attachments;
    attachments = nullptr;
    if (cls) setDatabaseClass(nullptr);
    setListenerManager(nullptr);
}

void KaInterface::disconnect() {
    KaInterface* parent = up;
    if (!parent) return;
    ExternalRefHold holdThis(this);
    ExternalRefHold holdParent(parent);
    ExternalRefHold holdStop(down);
    notifyChildRemoved();
    disconnectFromSiblings();
    if (parent->down == this)
        parent->down = nullptr;  // this is the parent's stop node
    else
        parent->removeStopNodeIfEmpty();
    up = nullptr;
    // A stop node left without children goes with its reference; one that
    // still closes a ring of children keeps them.
    removeStopNodeIfEmpty();
}

void KaInterface::removeWeakReferenceData() {
    if (!attachments || !gWeakRefKey) return;
    auto* ref = static_cast<WeakKaInterfaceRef*>(attachments->get(gWeakRefKey));
    while (ref) {
        WeakKaInterfaceRef* next = ref->getNext();  // clearing may run callbacks
        ref->clearReference();
        ref = next;
    }
    attachments->put(gWeakRefKey, nullptr);
}

// ---- Attachments -------------------------------------------------------------------------

void KaInterface::setAttachment(const char* key, void* value) {
    if (!attachments) attachments = new Hashtable(3);
    attachments->put(key, value);
}

void KaInterface::setAttachment(int key, void* value) {
    if (!attachments) attachments = new Hashtable(3);
    attachments->put(key, value);
}

void* KaInterface::getAttachment(const char* key) const {
    void* found = attachments ? attachments->get(key) : nullptr;
    if (found || !isLinked()) return found;
    for (KaInterface* n = getLink(); n && n != this; n = n->getLink()) {
        if (n->attachments)
            if (void* v = n->attachments->get(key)) return v;
    }
    return nullptr;
}

void* KaInterface::getAttachment(int key) const {
    void* found = attachments ? attachments->get(key) : nullptr;
    if (found || !isLinked()) return found;
    if (isReservedKey(key)) return nullptr;  // never inherited through links
    for (KaInterface* n = getLink(); n && n != this; n = n->getLink()) {
        if (n->attachments)
            if (void* v = n->attachments->get(key)) return v;
    }
    return nullptr;
}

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
    return attachments && gLinkKey ? static_cast<KaInterface*>(attachments->get(gLinkKey))
                                   : nullptr;
}

void KaInterface::setLink(KaInterface* other) {
    if (!other && !attachments) return;
    setAttachment(getLinkKey(), other);
}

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
    if (cls) {
        if (auto unlinkInstance = nodeUpcalls().unlinkInstance) unlinkInstance(cls, this);
    }
    if (!isLinked()) return;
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
    return attachments && gInstancePropsKey
               ? static_cast<KaInterface*>(attachments->get(gInstancePropsKey))
               : nullptr;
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
        container = new KaInterface(nullptr, nullptr, nullptr, kSubTypeLibrary);
        container->setNoCycleDetectionFlag(true);
        try {
            setAttachment(getRuntimeInstancePropsKey(), container);
        } catch (...) {
            releaseReference(container);
            throw;
        }
    }
    KaInterface* propNode = u.propertyNode ? u.propertyNode(prop) : nullptr;
    if (!propNode) return;
    ExternalRefHold hold(propNode);
    propNode->addBelow(container);
    propNode->setNoCycleDetectionFlag(true);
    releaseReference(propNode);  // the container's tree owns it now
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
    attachments->put(gInstancePropsKey, nullptr);
    releaseReference(container);
}

KaInterface* KaInterface::getProperty(const char* name, bool noWarning) {
    if (KaInterface* own = getInstanceProperty(name)) return own;
    auto findClassProperty = nodeUpcalls().findClassProperty;
    return cls && findClassProperty ? findClassProperty(cls, name, noWarning) : nullptr;
}

// ---- Instance events ------------------------------------------------------------------------

KaEventInfo* KaInterface::objectBeingDestroyedEvent() {
    static KaEventInfo* info = new InternalEventInfo("ObjectBeingDestroyed");
    return info;
}

KaEventInfo* KaInterface::objectChildAddedEvent() {
    static KaEventInfo* info = new InternalEventInfo("ObjectChildAdded");
    return info;
}

KaEventInfo* KaInterface::objectChildRemovedEvent() {
    static KaEventInfo* info = new InternalEventInfo("ObjectChildRemoved");
    return info;
}

KaEventInfo* KaInterface::objectParentChangedEvent() {
    static KaEventInfo* info = new InternalEventInfo("ObjectParentChanged");
    return info;
}

KaEventInfo* KaInterface::getInternalEvent(const char* name) {
    static Hashtable* events = [] {
        auto* table = new Hashtable(50);
        for (KaEventInfo* info : {objectBeingDestroyedEvent(), objectChildAddedEvent(),
                                  objectChildRemovedEvent(), objectParentChangedEvent()})
            table->put(info->getDisplayName(), info);
        return table;
    }();
    return name ? static_cast<KaEventInfo*>(events->get(name)) : nullptr;
}

}  // namespace kad

// ---- C interface -----------------------------------------------------------------------------

extern "C" {

KAD_C_API int kaGetInterfaceCount(void) {
    return kad::KaInterface::getInterfaceCount();
}

KAD_C_API int kaiGetNextUniqueAttachmentKey(void) {
    return kad::KaInterface::nextUniqueAttachmentKey();
}

}  // extern "C"
