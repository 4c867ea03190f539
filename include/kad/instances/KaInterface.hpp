// KaInterface.hpp - the node that stands for every object of the system.
//
// Instances, packages, classes, descriptors, databases, transactions and the
// library's internal containers are all nodes. A node points at the native
// object it stands for, its class and its database, and sits in a tree: a
// parent (up), a ring of children closed by one stop node (down), and left and
// right siblings. It carries the instance-level listeners, attachments under
// integer and string keys, a lock count and its state.
//
// A node is one block from the host allocator that also holds its reference
// manager. `delete node` releases one internal reference; the block is freed
// only when nothing refers to the node any more (see KaInterfaceRefManager).
// Structure changes and destruction send events, so they can run listeners,
// which may destroy anything: they hold the nodes they use while they do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "kad/Export.hpp"
#include "kad/events/KaEventSource.hpp"
#include "kad/events/KaListenerManagerHost.hpp"
#include "kad/instances/KaInterfaceRefManager.hpp"

namespace kad {

class Hashtable;
class KaClass;
class KaDatabase;
class KaDatabaseClient;
class KaErrorStatus;
class KaEvent;
class KaEventInfo;
class KaIndexedPropInfo;
class KaPropInfo;

enum SubTypeEnum : std::uint8_t {
    kSubTypeNone = 0,
    kSubTypeLibrary = 1,  // every node the library creates itself
    kSubTypeHost = 2,     // visibility and subtree destruction decided by host hooks
};

class KAD_API KaInterface : public KaListenerManagerHost, public KaEventSource {
public:
    enum NodeType : int { kOrdinaryNode = 0, kStopNode = 1 };
    enum State : int {
        kConstructed = 0,
        kActive = 1,
        kBeingDestroyed = 2,
        kRetainedByDelete = 3,
        kDestroyed = 4,  // this and the next count as destroyed
        kDestroyedButRetained = 5,
    };

    // ---- Allocation and references ----------------------------------------

    /// Allocates the zero-filled block of the node and its reference manager
    /// (internal count 1, external 0) and counts the node. Throws
    /// OutOfMemoryException* when the host allocator has no memory.
    static void* operator new(std::size_t size);
    /// Releases one internal reference; the node is not necessarily freed.
    void operator delete(KaInterface* node, std::destroying_delete_t) noexcept;
    /// Frees the block of a node whose constructor failed (new-expressions only).
    static void operator delete(void* block) noexcept;

    KaInterface(int nodeType, SubTypeEnum subtype);
    KaInterface(void* object, KaClass* cls, KaDatabase* db, SubTypeEnum subtype);
    KaInterface(void* object, KaClass* cls, KaDatabase* db, int nodeType, SubTypeEnum subtype);

    /// Internal count + 1; returns the node.
    inline KaInterface* getReference() noexcept;
    /// Internal count - 1; may destroy and free the node. Null is ignored.
    static inline void releaseReference(KaInterface* node) noexcept;
    KaInterface* getExternalReference() noexcept;
    /// External count - 1; may destroy and free the node.
    void releaseExternalReference() noexcept;
    void internalToExternal() noexcept;
    void externalToInternal() noexcept;
    /// Whether an ancestor keeps the node from outside: one with an external
    /// reference (unless the host collector flagged it with bit 13), one
    /// without cycle detection, or an unmanaged rooted one. Answers are
    /// remembered along the path asked about until a reference, flag or
    /// tree change could alter any of them, so a walk down a tree asks in
    /// constant time per node.
    bool isThereAnExternalParent();
    void setNoCycleDetectionFlag(bool on);
    /// A host that sets or clears bit 13 of a node's cycle word directly
    /// calls this afterwards (a collection's walk from a root does it itself):
    /// remembered external-parent answers are dropped.
    static void externalParentsChanged() noexcept { ++sAncestryEpoch; }

    KaInterfaceRefManager* getRefManager() const;
    static KaInterface* fromRefManager(const KaInterfaceRefManager* rm);

    /// The number of node blocks currently allocated.
    static std::int32_t getInterfaceCount() { return sInterfaceCount; }

    // ---- Accessors ----------------------------------------------------------

    void* getObject() const { return object; }
    void setObject(void* o) { object = o; }
    KaDatabase* getDatabase() const { return database; }
    /// Moves an instance's count from its old database to `db`.
    void setDatabase(KaDatabase* db);
    KaClass* getDatabaseClass() const { return cls; }
    /// Moves the node's instance count from its old class (and superclasses)
    /// to `c`; a node without database takes the default database of the
    /// class's package.
    void setDatabaseClass(KaClass* c);
    int getNodeType() const { return flags & kNodeTypeMask; }
    bool isStopNode() const { return getNodeType() == kStopNode; }
    SubTypeEnum getSubType() const { return subtype; }

    int getState() const { return (flags & kStateMask) >> kStateShift; }
    /// Only destruction, delete operations and activation change the state.
    /// A node that becomes active again (an undone delete) may be announced
    /// as being destroyed once more.
    void setState(int state) {
        std::uint8_t kept =
            state <= kActive ? flags & ~(kStateMask | kAnnounced) : flags & ~kStateMask;
        flags = static_cast<std::uint8_t>(kept | ((state << kStateShift) & kStateMask));
    }
    bool isDestroyed() const { return getState() >= kDestroyed; }

    // ---- Tree links ----------------------------------------------------------

    // Raw links: they only store and keep no invariant.
    KaInterface* getUp() const { return up; }
    KaInterface* getDown() const { return down; }  // the stop node, or null
    void setUp(KaInterface* n) { setParentLink(n); }
    void setDown(KaInterface* n) { down = n; }
    void setLeft(KaInterface* n) { left = n; }
    void setRight(KaInterface* n) { right = n; }

    // Links that hide the stop node.
    KaInterface* getFirstDown() const {
        return down && !down->right->isStopNode() ? down->right : nullptr;
    }
    KaInterface* getLastDown() const {
        return down && !down->left->isStopNode() ? down->left : nullptr;
    }
    KaInterface* getLeft() const { return left && !left->isStopNode() ? left : nullptr; }
    KaInterface* getRight() const { return right && !right->isStopNode() ? right : nullptr; }

    // With `visibleOnly` false the plain link; with true the walk continues
    // until a user-visible node is found, or null.
    KaInterface* getVisibleUp(bool visibleOnly) const;
    KaInterface* getVisibleDown(bool visibleOnly) const;
    KaInterface* getFirstVisibleDown(bool visibleOnly) const;
    KaInterface* getLastVisibleDown(bool visibleOnly) const;
    KaInterface* getVisibleLeft(bool visibleOnly) const;
    KaInterface* getVisibleRight(bool visibleOnly) const;

    /// For a host node (subtype 2) the host hook decides, otherwise the flag.
    bool isUserVisible() {
        if (subtype == kSubTypeHost && isUserVisibleForQvInterface)
            return isUserVisibleForQvInterface(this);
        return (flags & kUserVisible) != 0;
    }
    void setUserVisible(bool visible);

    // ---- Structure changes -----------------------------------------------------
    // Each may send "ObjectChildRemoved", "ObjectChildAdded" and
    // "ObjectParentChanged"; exceptions from listeners propagate after the
    // tree change that preceded them. A node is never put below itself or
    // one of its descendants ("TARSEL:class:ConnectToDescendant"), nor below
    // or next to a destroyed node ("TARSEL:class:InvalidHandle"); these are
    // checked before anything changes and again after the old parent's
    // "ObjectChildRemoved" listeners have run: a node those listeners have
    // left nowhere sound to go ends detached, and the refusal is thrown.

    /// Appends the node as the last child of `parent`; null detaches it.
    void addBelow(KaInterface* parent);
    /// Inserts the node as the first child of `parent`; null detaches it.
    void addFirstBelow(KaInterface* parent);
    /// Inserts the node right before `sibling`, under the sibling's parent.
    void addLeft(KaInterface* sibling);
    /// Inserts the node right after `sibling`, under the sibling's parent.
    void addRight(KaInterface* sibling);
    /// Takes the node out of its ring; parent and children are kept, no event.
    void disconnectFromSiblings();
    /// Drops the stop node of the children's ring (down becomes null).
    void removeStopNode();
    void notifyChildRemoved();
    void notifyChildAddedAndParentChanged(KaInterface* oldParent);

    // ---- Destruction ---------------------------------------------------------------

    // Destruction completes whatever listeners throw (KaD exceptions or any
    // other): every step runs, and the first failure is rethrown at the end.
    // The last release of a node, which nobody can answer, drops it with the
    // warning "KAD:core:FailureDropped". Teardown needs no memory.

    /// Destroys the node unless it is already being destroyed, is locked, or
    /// its class refuses; reports nothing of its own.
    void destroy(KaDatabaseClient* client);
    /// Destroys the node unless it is being destroyed already or is locked:
    /// "ObjectBeingDestroyed", the subtree, the internals, the tree links.
    void destroyUnconditional(KaDatabaseClient* client);
    /// Destroys the descendants, leaves first; every one of them, also when
    /// a listener throws on the way.
    void destroyTree();
    /// Releases the object, attachments, instance properties, class and
    /// listeners; the node reports destroyed afterwards.
    void destroyInternals();
    /// Takes the node out of its parent's children (also when a listener of
    /// the removal throws) and drops its own stop node if no child is left.
    void disconnect();
    /// Clears every weak reference to the node (they read null afterwards).
    void removeWeakReferenceData();

    // ---- Copying -----------------------------------------------------------------------
    // A copy is a new instance of the node's class below `parent`, made as the
    // class makes instances (so listeners hear of it), with the values of the
    // properties that have copy access and duplicates of the instance
    // properties that have it. Children are not copied. `client` only decides
    // whether the class may be constructed; values are read and written with
    // the internal client, and a value that cannot be copied is skipped.

    /// The copy (the caller holds its creation reference), or null for a node
    /// without class. Throws InvalidHandleObjectException* for a destroyed
    /// node, ErrorIdException* "TARSEL:class:CannotConstruct" when the class
    /// refuses and "TARSEL:class:CannotCopyObj" when it makes no node.
    [[nodiscard]] KaInterface* copy(KaDatabaseClient* client, KaInterface* parent);
    /// A copy below the node's own parent.
    [[nodiscard]] KaInterface* copy(KaDatabaseClient* client) { return copy(client, getUp()); }
    /// As copy; a failure goes to `status` (dropped without one) and null is returned.
    [[nodiscard]] KaInterface* copyE(KaDatabaseClient* client, KaInterface* parent,
                                     KaErrorStatus* status);
    [[nodiscard]] KaInterface* copyE(KaDatabaseClient* client, KaErrorStatus* status) {
        return copyE(client, getUp(), status);
    }

    // ---- Locking -------------------------------------------------------------------

    void setLocked(bool lock) {
        lockCount = static_cast<std::uint16_t>(lock ? lockCount + 1 : lockCount - 1);
    }
    bool isLocked() const { return lockCount != 0; }

    // ---- Attachments -----------------------------------------------------------------
    // String keys are borrowed and must outlive their entries. Values are not owned.

    /// Throws OutOfMemoryException* when the table or the entry cannot be
    /// made. A null value removes the entry, which never needs memory.
    void setAttachment(const char* key, void* value);
    void setAttachment(int key, void* value);
    /// The value under `key`, looked for along the link ring when the node is
    /// linked (never for the three reserved integer keys).
    void* getAttachment(const char* key) const;
    void* getAttachment(int key) const;

    static int getLinkKey();
    static int getWeakRefKey();
    static int getRuntimeInstancePropsKey();
    /// Whether the library took `key` for one of its own attachments.
    static bool isReservedAttachmentKey(int key);
    static int nextUniqueAttachmentKey() { return ++sNextUniqueAttachmentKey; }

    // ---- Linking ------------------------------------------------------------------------

    /// Joins the ring of `other` (leaving any ring first); only this node is
    /// flagged linked and so finds the attachments of the others.
    void link(KaInterface* other);
    void unlink();
    KaInterface* getLink() const;
    void setLink(KaInterface* other);
    bool isLinked() const { return (flags & kLinked) != 0; }

    // ---- Dynamic properties ------------------------------------------------------------

    /// Adds the descriptor's node below the node's instance-property container;
    /// the container takes over the descriptor node's creation reference.
    /// Throws ErrorIdException* "TARSEL:class:PropNameInUse" when a property
    /// of the instance or its class already has the name (ignoring case).
    void addInstanceProperty(KaPropInfo* prop);
    KaInterface* getInstanceProperty(const char* name) const;
    KaInterface* getInstanceProperties() const;
    int getNumberOfInstanceProperties() const;
    void removeInstancePropertyData();
    /// The node of the property `name` designates: instance properties first,
    /// then the class's. Null when nothing matches.
    KaInterface* getProperty(const char* name, bool noWarning);

    // ---- Property access ------------------------------------------------------------------
    // Reads and writes check the node's state and lock and the descriptor's
    // access flags for the client. With listener access (always, for the
    // plain writes) they send the pre- and post-access events to the node's,
    // the declaring class's and the database's listeners, which may destroy
    // anything. A value that get, getE, getI or getIE returns (when not
    // null) locks the node until it is handed back with release or releaseI.
    // The E variants record failures in `status` and never throw; the writes
    // drop them when `status` is null.

    bool isGetAllowed(KaDatabaseClient* client, KaPropInfo* prop);
    bool isSetAllowed(KaDatabaseClient* client, KaPropInfo* prop);
    /// Throws InvalidHandleObjectException* for a destroyed node (also when a
    /// pre-get listener destroys it) and GetDeniedException* when the flags
    /// refuse the client. Null when a listener removed the descriptor. A null
    /// `prop` is refused with "TARSEL:class:InvalidArgument", a descriptor of
    /// a class the node does not belong to with "TARSEL:class:WrongObjectType",
    /// before any listener runs. The E forms record what the plain ones throw
    /// and never throw themselves: any exception of a listener or descriptor
    /// ends up in `status`.
    void* get(KaDatabaseClient* client, KaPropInfo* prop);
    void* getE(KaDatabaseClient* client, KaPropInfo* prop, KaErrorStatus* status);
    void* getI(KaDatabaseClient* client, KaIndexedPropInfo* prop, int index);
    void* getIE(KaDatabaseClient* client, KaIndexedPropInfo* prop, int index,
                KaErrorStatus* status);
    /// Throws InvalidHandleObjectException*, InterfaceLockedException*,
    /// SetDeniedException* or the data type's refusal. With AbortSet a value
    /// equal to the current one is neither written nor announced.
    void set(KaDatabaseClient* client, KaPropInfo* prop, void* value);
    void setE(KaDatabaseClient* client, KaPropInfo* prop, void* value, KaErrorStatus* status);
    void setI(KaDatabaseClient* client, KaIndexedPropInfo* prop, void* value, int index);
    void setIE(KaDatabaseClient* client, KaIndexedPropInfo* prop, void* value, int index,
               KaErrorStatus* status);
    /// Hands back a value and unlocks; then the post-get event. Nothing at all
    /// on a destroyed node; a null or foreign descriptor is refused with the
    /// warning "KAD:core:PreconditionFailed".
    void release(KaDatabaseClient* client, KaPropInfo* prop, void* value);
    void releaseI(KaDatabaseClient* client, KaIndexedPropInfo* prop, void* value, int index);
    /// Delivers a property event to the node's listeners, the declaring
    /// class's and the database's, in that order; stops when a listener
    /// removes the descriptor. The caller holds the node.
    void notifyPropEvent(KaDatabaseClient* client, KaPropInfo* prop, const KaEventInfo* info,
                         KaEvent* event);
    /// Applies the factory values (zero values where there are none) of the
    /// class's properties with the Init flag, or the Reset flag when `reset`.
    void initValues(bool reset, bool storeRuntimeDirectly);

    /// Delivers `event` to the listeners of the node's class, then to the
    /// node's own. Throws InvalidHandleObjectException* for a destroyed node.
    void send(KaDatabaseClient* client, KaEventInfo* info, KaEvent* event);
    /// As send, but never throws: a destroyed node records the error in
    /// `status` (if any) and sends nothing, and whatever a listener throws is
    /// recorded there too (dropped without a status).
    void sendE(KaDatabaseClient* client, KaEventInfo* info, KaEvent* event, KaErrorStatus* status);

    // ---- Instance events -------------------------------------------------------------------

    static KaEventInfo* objectBeingDestroyedEvent();
    static KaEventInfo* objectChildAddedEvent();
    static KaEventInfo* objectChildRemovedEvent();
    static KaEventInfo* objectParentChangedEvent();
    /// One of the four instance events by exact name, or null.
    static KaEventInfo* getInternalEvent(const char* name);

    // ---- Host hooks ---------------------------------------------------------------------------

    static bool (*isUserVisibleForQvInterface)(KaInterface* node);
    static void (*destroyTreeForQvInterface)(KaInterface* node);

    static std::int32_t sNextUniqueAttachmentKey;  // the last attachment key handed out

    /// The one implementation of the reads and writes above (PropertyAccess.cpp).
    struct PropertyAccessCore;

private:
    friend class KaInterfaceRefManager;

    // The flags byte.
    static constexpr std::uint8_t kNodeTypeMask = 0x03;
    static constexpr std::uint8_t kStateMask = 0x1c;
    static constexpr int kStateShift = 2;
    static constexpr std::uint8_t kUserVisible = 0x20;
    static constexpr std::uint8_t kLinked = 0x40;
    static constexpr std::uint8_t kAnnounced = 0x80;  // "ObjectBeingDestroyed" already sent
    // The side flags byte.
    static constexpr std::uint8_t kHasAttachments = 0x01;  // a table in the side table

    ~KaInterface() = default;  // run only when the block is freed

    void commonInit();
    /// Sends "ObjectBeingDestroyed" to the node and lets its class tell the
    /// class chain, once per destruction; rethrows the first listener failure.
    /// The caller holds the node while the listeners run.
    void announceDestruction(KaDatabaseClient* client);
    /// Whether destroy(client) would destroy the node now.
    bool wouldBeDestroyed(KaDatabaseClient* client);
    /// Whether `node` lies below this node.
    bool isAncestorOf(const KaInterface* node) const;
    void insertNextTo(KaInterface* sibling, bool before);
    void detach();
    void addBelowParent(KaInterface* parent, bool first);
    /// Moves the node next to `sibling` (before or after it) or, with a null
    /// sibling, to the end (`before`) or start of `parent`'s children;
    /// re-checks the place after the old parent's listeners have run.
    void moveNextTo(KaInterface* parent, KaInterface* sibling, bool before);
    /// Throws unless the node may go below `parent` (next to `sibling`):
    /// "TARSEL:class:InvalidHandle" for a destroyed parent or sibling,
    /// "TARSEL:class:ConnectRequireParent", and (walking up from `parent`,
    /// unless no node can have moved since the last check)
    /// "TARSEL:class:ConnectToDescendant".
    void checkInsertionPlace(KaInterface* parent, KaInterface* sibling,
                             bool treeMayHaveChanged) const;
    /// Gives the node the stop node of its children's ring if it has none.
    void ensureStopNode();
    bool wouldBeBelowItself(const KaInterface* parent) const;
    void removeStopNodeIfEmpty();
    /// Takes the node out of its link ring (it must be linked); the class's
    /// hook is not told.
    void leaveLinkRing();
    void setLinkedFlag(bool on) {
        flags = static_cast<std::uint8_t>(on ? flags | kLinked : flags & ~kLinked);
    }
    KaInterface* instancePropertyContainer() const;
    // Few nodes have attachments, so their tables live in one side table
    // keyed by node rather than in every node's block.
    /// The node's attachment table, or null.
    Hashtable* attachmentTable() const;
    /// The node's attachment table, made empty if missing. Throws
    /// OutOfMemoryException* (nothing changed).
    Hashtable* ensureAttachmentTable();
    /// Deletes the node's attachment table, if any.
    void dropAttachmentTable() noexcept;
    /// Sets the up link. Moving a node with children can change the answers
    /// of its whole subtree; a leaf's move changes only its own.
    void setParentLink(KaInterface* p) {
        up = p;
        if (down)
            ++sAncestryEpoch;
        else
            externalParentMemo = 0;
    }
    /// Counts an external count going 0 <-> 1: only a node with children
    /// can change other nodes' answers.
    void externalHoldersChanged() noexcept {
        if (down) ++sAncestryEpoch;
    }
    /// Frees the block: the last reference is gone and destruction is done.
    void freeBlock() noexcept;

    static std::int32_t sInterfaceCount;
    // Bumped by every change that can alter some node's external-parent
    // answer: an external count going 0 <-> 1 or a cycle flag changing on a
    // node with children, a node with children moving. Remembered answers
    // carry the value they were computed at.
    static std::uint64_t sAncestryEpoch;
    // Counts nodes moved or detached other than by their destruction. Code
    // that ran listeners and sees it unchanged knows that no node moved, and
    // skips re-checking its place in the tree (a walk up to the root).
    static std::uint32_t sMoves;

    // The small fields fill the word the one-byte event-source base starts.
    std::uint8_t flags;  // node type, state, user visible, linked
    SubTypeEnum subtype;
    std::uint8_t sideFlags;   // kHasAttachments
    std::uint16_t lockCount;  // gotten values outstanding
    KaInterface* up;          // parent, or null
    KaInterface* down;        // stop node of the children's ring, or null
    KaInterface* left;        // previous in the parent's ring (may be the stop node)
    KaInterface* right;       // next in the parent's ring (may be the stop node)
    void* object;             // the native object; may be null
    KaClass* cls;             // may be null
    KaDatabase* database;     // may be null
    // The last isThereAnExternalParent() answer, (epoch << 1) | answer; it
    // holds while sAncestryEpoch has not moved on. 0: none.
    std::uint64_t externalParentMemo;
};

/// Where the reference manager sits in a node's block.
inline constexpr std::size_t kRefManagerOffset =
    (sizeof(KaInterface) + alignof(KaInterfaceRefManager) - 1) / alignof(KaInterfaceRefManager) *
    alignof(KaInterfaceRefManager);

inline KaInterfaceRefManager* KaInterface::getRefManager() const {
    return reinterpret_cast<KaInterfaceRefManager*>(
        reinterpret_cast<char*>(const_cast<KaInterface*>(this)) + kRefManagerOffset);
}

inline KaInterface* KaInterface::fromRefManager(const KaInterfaceRefManager* rm) {
    return reinterpret_cast<KaInterface*>(
        reinterpret_cast<char*>(const_cast<KaInterfaceRefManager*>(rm)) - kRefManagerOffset);
}

inline KaInterface* KaInterfaceRefManager::getNode() const {
    return KaInterface::fromRefManager(this);
}

inline void KaInterfaceRefManager::getExternalReference() noexcept {
    // setRootState(true) does nothing for nodes.
    if (++externalCount == 1) {
        KaInterface* node = getNode();
        node->externalHoldersChanged();
        // The first external reference on an unowned, parentless node does
        // not count as a possible cycle member (the parent is asked first:
        // most holds are on nodes below a parent).
        if (!node->getUp() && internalCount == 0) return;  // the sole owner: not counted
    }
    // Below saturation the counter's increment cannot carry into the flags.
    if ((cycleWord & kCounterMask) != kCounterMask) ++cycleWord;
}

inline void KaInterfaceRefManager::releaseExternalReference() noexcept {
    // setRootState(false) does nothing for nodes. A node that still has an
    // external reference is never ok to delete, and neither is a
    // collector-managed node that something else holds while its cycle
    // counter runs, whether something holds it or it hangs below a parent
    // (a walk steps through such nodes): okToDeleteNode() is asked only in
    // the other cases.
    if (--externalCount == 0) {
        KaInterface* node = getNode();
        node->externalHoldersChanged();
        const bool heldOrLinked = (cycleWord & kCollectorManaged) != 0 &&
                                  (cycleWord & (kCounterMask | kNoCycleDetection)) != 0 &&
                                  (node->getUp() || internalCount != 0);
        if (!heldOrLinked) {
            dropUnheld();
            return;
        }
    }
    if ((cycleWord & kCounterMask) != 0) --cycleWord;
}

inline KaInterface* KaInterface::getReference() noexcept {
    ++getRefManager()->internalCount;
    return this;
}

inline void KaInterface::releaseReference(KaInterface* node) noexcept {
    if (node) node->getRefManager()->releaseInternalReference();
}

inline KaInterface* KaInterface::getExternalReference() noexcept {
    getRefManager()->getExternalReference();
    return this;
}

inline void KaInterface::releaseExternalReference() noexcept {
    getRefManager()->releaseExternalReference();
}

}  // namespace kad
