// PropertyAccess.cpp - reading and writing properties through a node: access
// checks, AbortSet, locks, the pre- and post-access events, initial values,
// and sending events from a node.
//
// Listeners may destroy the node, remove the descriptor from its class or
// destroy the database. Every path that runs them holds the nodes it looks
// at afterwards: the instance, the descriptor's node (unless the descriptor's
// class is read-only, which keeps the descriptor in place) and the
// database's node. Without listeners a property event costs one null test
// per level (instance, class, database) and is never built.
#include <memory>
#include <new>
#include <utility>

#include "classmodel/ClassModelUpcalls.hpp"
#include "foundation/Precondition.hpp"
#include "instances/CoreLoad.hpp"
#include "instances/InstanceUpcalls.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/KaEventInfo.hpp"
#include "kad/events/KaListenerList.hpp"
#include "kad/events/KaListenerManager.hpp"
#include "kad/events/KaPropertyEvent.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/host/MessageCatalog.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaIndexedPropInfo.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/types/KaDataType.hpp"

namespace kad {

namespace {

/// The descriptor is still in its class (state constructed or active).
bool isAlive(KaInterface* descriptorNode) {
    return descriptorNode->getState() <= KaInterface::kActive;
}

/// Whether the descriptor's class keeps it in place while listeners run:
/// a read-only class cannot lose its properties. Asked of the class the
/// access already found, not through the descriptor, which would look it up
/// again.
inline bool keepsDescriptor(KaClass* declaring) { return declaring && declaring->isReadOnly(); }

/// Whether anybody could hear a property event on `node` of a property
/// declared by `declaring` (null for an instance property).
inline bool hasPropertyListeners(KaInterface* node, KaClass* declaring) {
    if (node->getListenerManager()) return true;
    if (declaring && declaring->getListenerManager()) return true;
    KaDatabase* db = node->getDatabase();
    return db && db->getListenerManager();
}

/// Whether `host` has listeners for (source, info).
inline bool hasList(KaListenerManagerHost* host, const KaEventSource* source,
                    const KaEventInfo* info) {
    KaListenerManager* manager = host ? host->getListenerManager() : nullptr;
    return manager && manager->getList(source, info);
}

/// Whether anybody hears `info` about `prop` on `node`: the instance's
/// listeners, the declaring class's (null for an instance property) or the
/// database's. A manager left empty by removed listeners, or one with
/// listeners for other events only, does not count.
inline bool hasEventListeners(KaInterface* node, KaPropInfo* prop, KaClass* declaring,
                              const KaEventInfo* info) {
    return hasList(node, prop, info) || (declaring && hasList(declaring, prop, info)) ||
           hasList(node->getDatabase(), nullptr, info);
}

/// Builds and delivers a get event, with `index` when it is not null. Out
/// of line, so that the common case of nobody listening stays a few tests
/// in the caller.
[[gnu::noinline]] void deliverGetEvent(KaInterface* node, KaDatabaseClient* client,
                                       KaPropInfo* prop, KaEventInfo* info, const int* index) {
    if (index) {
        KaPropertyEvent event(prop, node, info, *index);
        node->notifyPropEvent(client, prop, info, &event);
    } else {
        KaPropertyEvent event(prop, node, info);
        node->notifyPropEvent(client, prop, info, &event);
    }
}

/// A set event of one write: the writer keeps the slot, so that the pre-
/// and post-set deliveries share one event object, unless a listener asked
/// it for its node, which goes with the delivery it was made in.
///
/// The slot starts empty without touching the event's storage. An event that
/// still borrows (no listener asked for its node) has taken nothing and its
/// destructor would only clear pointers, so the slot ends its life without
/// running it; any other event is destroyed properly.
class SetEventSlot {
public:
    SetEventSlot() noexcept {}
    ~SetEventSlot() {
        if (live_ && !event_.isBorrowing()) event_.~KaPropertySetEvent();
    }
    SetEventSlot(const SetEventSlot&) = delete;
    SetEventSlot& operator=(const SetEventSlot&) = delete;

    KaPropertySetEvent* get() { return live_ ? &event_ : nullptr; }
    KaPropertySetEvent* emplace(KaInterface* source, KaInterface* node, KaEventInfo* info,
                                void* value, const int* index) noexcept {
        new (&event_) KaPropertySetEvent(KaEvent::Borrowing{}, source, node, info, value, index);
        live_ = true;
        return &event_;
    }
    void reset() noexcept {
        if (!live_) return;
        live_ = false;
        event_.~KaPropertySetEvent();
    }

    ExternalRefHold descriptor;  // the descriptor's node while the writer does not hold it

private:
    union {
        KaPropertySetEvent event_;  // destroyed before `descriptor`, which it may borrow
    };
    bool live_ = false;
};

/// Delivers a pre- or post-set event to the instance's listeners (`own`,
/// the instance's list for the event, or null), the class's, then the
/// database's; stops once a listener removed the descriptor. The writer has
/// worked out once what every event of the write needs: the descriptor's
/// class (null for an instance property) and the descriptor's node, null
/// when its class is read-only and keeps it in place (otherwise the writer
/// holds it). Inlined into the writer's out-of-line part that runs when
/// somebody listens.
[[gnu::always_inline]] inline void deliverSetEventTo(SetEventSlot& slot, KaListenerList* own,
                                                     KaInterface* node, KaDatabaseClient* client,
                                                     KaPropInfo* prop, KaClass* declaring,
                                                     KaInterface* descriptorNode, KaEventInfo* info,
                                                     void* value, const int* index) {
    // The event borrows the instance and the descriptor's node: the writer
    // holds the instance, and the descriptor's node unless its class is
    // read-only, when the slot does (listeners may still take the class
    // apart). Both outlive the event.
    KaPropertySetEvent* event = slot.get();
    if (event) {
        event->reuseFor(info, value);
    } else {
        KaInterface* source = descriptorNode ? descriptorNode : prop->getInterface();
        if (!descriptorNode && !slot.descriptor.get()) slot.descriptor.reset(source);
        event = slot.emplace(source, node, info, value, index);
    }
    const auto descriptorGone = [&] { return descriptorNode && !isAlive(descriptorNode); };
    {
        // A listener may destroy the database; its node tells.
        KaDatabase* db = node->getDatabase();
        ExternalRefHold databaseHold(db && db->getListenerManager() ? db->getInterface() : nullptr);
        // The instance's list was looked up just now, with no foreign code
        // run since.
        if (own) {
            event->setClient(client);
            own->deliver(event);
        }
        if (!descriptorGone()) {
            if (declaring) declaring->notifyEvent(client, prop, info, event);
            KaInterface* dbNode = databaseHold.get();
            if (!descriptorGone() && dbNode && !dbNode->isDestroyed())
                db->notifyEvent(client, nullptr, info, event);
        }
    }
    if (event->hasEventInterface()) slot.reset();
}

/// deliverSetEventTo when anybody hears `info`: listeners of the other
/// event of the write, or of other properties, make no event of this one.
[[gnu::always_inline]] inline void deliverSetEvent(SetEventSlot& slot, KaInterface* node,
                                                   KaDatabaseClient* client, KaPropInfo* prop,
                                                   KaClass* declaring, KaInterface* descriptorNode,
                                                   KaEventInfo* info, void* value,
                                                   const int* index) {
    KaListenerManager* manager = node->getListenerManager();
    KaListenerList* own = manager ? manager->getList(prop, info) : nullptr;
    if (own || (declaring && hasList(declaring, prop, info)) ||
        hasList(node->getDatabase(), nullptr, info))
        deliverSetEventTo(slot, own, node, client, prop, declaring, descriptorNode, info, value,
                          index);
}

/// The post-set event of a write that had no listeners when it began: the
/// descriptor's own code made one. Out of line, so that the common case of
/// nobody listening stays a few tests in the caller.
[[gnu::noinline]] void deliverLatePostSetEvent(KaInterface* node, KaDatabaseClient* client,
                                               KaPropInfo* prop, KaClass* declaring,
                                               KaInterface* descriptorNode, void* value,
                                               const int* index) {
    SetEventSlot event;
    deliverSetEvent(event, node, client, prop, declaring, descriptorNode,
                    KaPropInfo::propertyPostSetEvent(), value, index);
}

/// Equality for AbortSet; values of an unknown type never compare equal.
bool isSameValue(KaDataType* type, void* a, void* b) { return type && type->isEqual(a, b); }

/// Destroys a zero value made for an initial value, also when the write throws.
struct ZeroValue {
    KaDataType* type;
    void* value;
    ~ZeroValue() { type->destroy(value); }
};

}  // namespace

// Classes apply factory values through this.
void loading::installPropertyAccessAnswers() {
    classModelUpcalls().initValues = [](KaInterface* node, bool reset, bool copying) {
        node->initValues(reset, copying);
    };
}

// ---- Access checks -------------------------------------------------------------------------

namespace {

// Inline, so that the accesses ask the descriptor's flags without a call.
inline bool getAllowed(KaDatabaseClient* client, KaPropInfo* prop) {
    if (prop->isExternalGetAccess()) return true;
    if (!prop->isInternalGetAccess()) return false;
    return client && client->isInternalClient(prop->getClass());
}

inline bool setAllowed(KaDatabaseClient* client, KaPropInfo* prop) {
    if (prop->isExternalSetAccess()) return true;
    if (!prop->isInternalSetAccess()) return false;
    return client && client->isInternalClient(prop->getClass());
}

}  // namespace

bool KaInterface::isGetAllowed(KaDatabaseClient* client, KaPropInfo* prop) {
    return getAllowed(client, prop);
}

bool KaInterface::isSetAllowed(KaDatabaseClient* client, KaPropInfo* prop) {
    return setAllowed(client, prop);
}

// ---- Events --------------------------------------------------------------------------------

void KaInterface::notifyPropEvent(KaDatabaseClient* client, KaPropInfo* prop,
                                  const KaEventInfo* info, KaEvent* event) {
    KaClass* cls = prop->getClass();
    // A listener may destroy the database; its node tells.
    ExternalRefHold databaseHold(
        database && database->getListenerManager() ? database->getInterface() : nullptr);
    const auto notifyDatabase = [&] {
        KaInterface* dbNode = databaseHold.get();
        if (dbNode && !dbNode->isDestroyed()) database->notifyEvent(client, nullptr, info, event);
    };
    if (prop->isReadOnly()) {
        notifyEvent(client, prop, info, event);
        if (cls) cls->notifyEvent(client, prop, info, event);
        notifyDatabase();
        return;
    }
    // The descriptor can be removed by a listener: stop once it is.
    KaInterface* descriptorNode = prop->getInterface();
    ExternalRefHold descriptorHold(descriptorNode);
    notifyEvent(client, prop, info, event);
    if (!isAlive(descriptorNode)) return;
    if (cls) cls->notifyEvent(client, prop, info, event);
    if (!isAlive(descriptorNode)) return;
    notifyDatabase();
}

// ---- The access core -----------------------------------------------------------------------
//
// get/getE/getI/getIE and set/setE/setI/setIE are one read and one write,
// run with an error policy: the plain operations throw their failures, the E
// operations record them. An indexed access is the same access with an index
// (its descriptor is a KaIndexedPropInfo); without one it is null.

namespace {

KaIndexedPropInfo* indexedOf(KaPropInfo* prop) { return static_cast<KaIndexedPropInfo*>(prop); }

/// Failures are thrown; the descriptor's throwing get and set are used.
struct Throwing {
    static constexpr bool kRecording = false;

    [[noreturn]] static void fail(Exception* e) { throw e; }
    template <typename Make>
    [[noreturn]] static void refuse(Make make) {
        throw make();
    }
    static void* read(KaPropInfo* prop, KaDatabaseClient* client, KaInterface* node,
                      const int* index) {
        return index ? indexedOf(prop)->getValueI(client, node, *index)
                     : prop->getValue(client, node);
    }
    /// Whether the write went through (a failed one has thrown).
    static bool write(KaPropInfo* prop, KaDatabaseClient* client, KaInterface* node, void* value,
                      const int* index) {
        if (index)
            indexedOf(prop)->setValueI(client, node, value, *index);
        else
            prop->setValue(client, node, value);
        return true;
    }
};

/// Failures are recorded in `status` (or dropped without one); the
/// descriptor's recording get and set are used.
struct Recording {
    static constexpr bool kRecording = true;
    KaErrorStatus* status;

    void fail(Exception* e) const noexcept { recordError(status, e); }
    /// Without a status the failure is not even made.
    template <typename Make>
    void refuse(Make make) const {
        if (status) recordError(status, make());
    }
    void* read(KaPropInfo* prop, KaDatabaseClient* client, KaInterface* node,
               const int* index) const {
        return index ? indexedOf(prop)->getValueIE(client, node, *index, status)
                     : prop->getValueE(client, node, status);
    }
    /// Whether the write went through: no error was added. Without a status
    /// nothing tells, and the write counts as done.
    bool write(KaPropInfo* prop, KaDatabaseClient* client, KaInterface* node, void* value,
               const int* index) const {
        const int errorsBefore = status ? status->getNumberOfErrors() : 0;
        if (index)
            indexedOf(prop)->setValueIE(client, node, value, *index, status);
        else
            prop->setValueE(client, node, value, status);
        return !status || status->getNumberOfErrors() == errorsBefore;
    }
};

void releaseValue(KaPropInfo* prop, KaDatabaseClient* client, KaInterface* node, void* value,
                  const int* index) {
    if (index)
        indexedOf(prop)->releaseValueI(client, node, value, *index);
    else
        prop->releaseValue(client, node, value);
}

/// The type that checks and compares a written value: the element type of
/// an indexed access.
KaDataType* valueTypeOf(KaInterface* node, KaPropInfo* prop, const int* index) {
    return index ? indexedOf(prop)->getIndexedDataType() : prop->getDataType(node);
}

InvalidHandleObjectException* invalidHandle() { return new InvalidHandleObjectException; }

/// Runs one E operation: whatever escapes it (a listener's or a
/// descriptor's exception of any kind) goes to `status`.
template <typename Access>
void recordingAll(KaErrorStatus* status, Access&& access) noexcept {
    FirstFailure failure;
    failure.run(std::forward<Access>(access));
    failure.record(status);
}

}  // namespace

struct KaInterface::PropertyAccessCore {
    /// Whether `prop` is a property of `node`: declared by its class or a
    /// superclass, one of its own instance properties, or a field of one of those.
    static bool describes(KaInterface* node, KaPropInfo* prop, KaClass* declaring) {
        if (declaring == node->cls && declaring) [[likely]]
            return true;
        return describesInherited(node, prop, declaring);
    }
    [[gnu::noinline]] static bool describesInherited(KaInterface* node, KaPropInfo* prop,
                                                     KaClass* declaring) {
        // The mirror of a field describes the instances its owner property describes.
        if (KaPropInfo* owner = prop->getSuperProperty())
            return describes(node, owner, owner->getClass());
        if (declaring) {
            for (KaClass* c = node->cls; c; c = c->getSuperClass())
                if (c == declaring) return true;
            return false;
        }
        KaInterface* container = node->instancePropertyContainer();
        return container && prop->getInterface()->getUp() == container;
    }

    /// Refuses a missing descriptor (what a failed lookup returns) and one of
    /// another class, before anything runs; true when `prop` may be used.
    /// Sets `declaring` to the descriptor's class (null for an instance
    /// property), which the events use.
    template <typename Policy>
    static bool acceptsDescriptor(KaInterface* node, KaPropInfo* prop, const Policy& policy,
                                  KaClass*& declaring) {
        if (!prop) [[unlikely]] {
            policy.refuse([] {
                return new InvalidArgumentException(
                    messageTextUtf8(makeMessageId(kClassTextComponent, "second")).c_str(),
                    "schema.prop");
            });
            return false;
        }
        declaring = prop->getClass();
        if (!describes(node, prop, declaring)) [[unlikely]] {
            policy.refuse([&] { return new WrongObjectTypeException(declaring); });
            return false;
        }
        return true;
    }

    // Inlined into each entry point, so that the policy and the index fold away.
    template <typename Policy>
    [[gnu::always_inline]] static void* read(KaInterface* node, KaDatabaseClient* client,
                                             KaPropInfo* prop, const int* index,
                                             const Policy& policy) {
        if (node->isDestroyed()) {
            policy.refuse(invalidHandle);
            return nullptr;
        }
        KaClass* declaring;
        if (!acceptsDescriptor(node, prop, policy, declaring)) return nullptr;
        if (!getAllowed(client, prop)) {
            policy.refuse([&] { return new GetDeniedException(prop); });
            return nullptr;
        }
        void* value;
        if (!prop->isListenerAccess() || !hasPropertyListeners(node, declaring) ||
            !hasEventListeners(node, prop, declaring, KaPropInfo::propertyPreGetEvent()))
            [[likely]] {
            value = policy.read(prop, client, node, index);
        } else {
            // A pre-get listener may destroy the node or remove the descriptor
            // (unless its class is read-only).
            ExternalRefHold hold(node);
            ExternalRefHold descriptorHold(keepsDescriptor(declaring) ? nullptr
                                                                      : prop->getInterface());
            deliverGetEvent(node, client, prop, KaPropInfo::propertyPreGetEvent(), index);
            if (descriptorHold.get() && !isAlive(descriptorHold.get())) return nullptr;
            if (node->isDestroyed()) {
                policy.refuse(invalidHandle);
                return nullptr;
            }
            value = policy.read(prop, client, node, index);
        }
        if (value) node->setLocked(true);
        return value;
    }

    /// With `kCallerHolds` the caller holds the node and the descriptor's
    /// node for the whole write (initial values do), which saves two holds.
    template <typename Policy, bool kCallerHolds = false>
    [[gnu::always_inline]] static void write(KaInterface* node, KaDatabaseClient* client,
                                             KaPropInfo* prop, void* value, const int* index,
                                             const Policy& policy) {
        if (node->isDestroyed()) return policy.refuse(invalidHandle);
        KaClass* declaring;
        if (!acceptsDescriptor(node, prop, policy, declaring)) return;
        if (node->isLocked()) return policy.refuse([] { return new InterfaceLockedException; });
        if (!setAllowed(client, prop))
            return policy.refuse([&] { return new SetDeniedException(prop); });
        KaDataType* type = valueTypeOf(node, prop, index);
        if (type) {
            if (Exception* refused = type->checkValue(value)) return policy.fail(refused);
        }
        // The plain set announces every write; the E and indexed forms only
        // with listener access.
        const bool announced = (!Policy::kRecording && !index) || prop->isListenerAccess();
        ExternalRefHold hold(kCallerHolds ? nullptr : node);
        // A listener (or a getter) may remove a descriptor whose class is not
        // read-only; its node tells.
        KaInterface* descriptorNode = keepsDescriptor(declaring) ? nullptr : prop->getInterface();
        ExternalRefHold descriptorHold(kCallerHolds ? nullptr : descriptorNode);
        const auto descriptorGone = [&] { return descriptorNode && !isAlive(descriptorNode); };
        if (prop->isAbortSetAccess()) {
            void* old = policy.read(prop, KaDatabaseClient::getListenerClient(), node, index);
            if (descriptorGone()) {
                // The value is neither compared nor handed back to a dying
                // descriptor. The E forms stop here; the plain ones still
                // announce the write they then skip.
                if (Policy::kRecording) return;
            } else {
                const bool equal = isSameValue(type, old, value);
                releaseValue(prop, client, node, old, index);
                if (equal) return;
            }
        }
        if (!announced) {
            if (!descriptorGone()) policy.write(prop, client, node, value, index);
            return;
        }
        if (hasPropertyListeners(node, declaring)) [[unlikely]]
            return announcedWrite(node, client, prop, declaring, descriptorNode, value, index,
                                  policy);
        // Nobody hears the pre-set event, which is not built. The write can
        // still make a listener (the descriptor's own code runs), and the
        // AbortSet read may have destroyed the node.
        if (node->isDestroyed()) return policy.refuse(invalidHandle);
        if (descriptorGone()) return;
        const bool written = policy.write(prop, client, node, value, index);
        if ((descriptorNode ? isAlive(descriptorNode) : written) &&
            hasPropertyListeners(node, declaring)) [[unlikely]] {
            deliverLatePostSetEvent(node, client, prop, declaring, descriptorNode, value, index);
        }
    }

    /// The rest of a write that somebody hears: the pre-set event, the write
    /// and the post-set event, which share one event object.
    template <typename Policy>
    [[gnu::noinline]] static void announcedWrite(KaInterface* node, KaDatabaseClient* client,
                                                 KaPropInfo* prop, KaClass* declaring,
                                                 KaInterface* descriptorNode, void* value,
                                                 const int* index, const Policy& policy) {
        const auto descriptorGone = [&] { return descriptorNode && !isAlive(descriptorNode); };
        SetEventSlot event;
        deliverSetEvent(event, node, client, prop, declaring, descriptorNode,
                        KaPropInfo::propertyPreSetEvent(), value, index);
        if (node->isDestroyed()) return policy.refuse(invalidHandle);
        if (descriptorGone()) return;  // removed by a listener: no write, no post event
        const bool written = policy.write(prop, client, node, value, index);
        // A descriptor that can go is announced while it stays; one of a
        // read-only class when its write went through.
        // deliverSetEvent asks for the post-set listeners itself.
        if (descriptorNode ? isAlive(descriptorNode) : written)
            deliverSetEvent(event, node, client, prop, declaring, descriptorNode,
                            KaPropInfo::propertyPostSetEvent(), value, index);
    }

    /// Hands a value back; nothing at all on a destroyed node (the value is
    /// not handed back and the lock stays) or for a descriptor not of `node`.
    static void release(KaInterface* node, KaDatabaseClient* client, KaPropInfo* prop, void* value,
                        const int* index) {
        if (node->isDestroyed()) return;
        KaClass* declaring = prop ? prop->getClass() : nullptr;
        if (!kadCheck(prop && describes(node, prop, declaring), index ? "releaseI" : "release",
                      "prop describes a property of the node"))
            return;
        ExternalRefHold hold(node);
        releaseValue(prop, client, node, value, index);
        if (value && node->isLocked()) node->setLocked(false);
        if (!index && prop->isListenerAccess() && hasPropertyListeners(node, declaring) &&
            hasEventListeners(node, prop, declaring, KaPropInfo::propertyPostGetEvent()))
            deliverGetEvent(node, client, prop, KaPropInfo::propertyPostGetEvent(), nullptr);
    }
};

using Core = KaInterface::PropertyAccessCore;

// ---- Reads ---------------------------------------------------------------------------------

void* KaInterface::get(KaDatabaseClient* client, KaPropInfo* prop) {
    return Core::read(this, client, prop, nullptr, Throwing{});
}

void* KaInterface::getE(KaDatabaseClient* client, KaPropInfo* prop, KaErrorStatus* status) {
    void* value = nullptr;
    recordingAll(status,
                 [&] { value = Core::read(this, client, prop, nullptr, Recording{status}); });
    return value;
}

void* KaInterface::getI(KaDatabaseClient* client, KaIndexedPropInfo* prop, int index) {
    return Core::read(this, client, prop, &index, Throwing{});
}

void* KaInterface::getIE(KaDatabaseClient* client, KaIndexedPropInfo* prop, int index,
                         KaErrorStatus* status) {
    void* value = nullptr;
    recordingAll(status,
                 [&] { value = Core::read(this, client, prop, &index, Recording{status}); });
    return value;
}

void KaInterface::release(KaDatabaseClient* client, KaPropInfo* prop, void* value) {
    Core::release(this, client, prop, value, nullptr);
}

void KaInterface::releaseI(KaDatabaseClient* client, KaIndexedPropInfo* prop, void* value,
                           int index) {
    Core::release(this, client, prop, value, &index);
}

// ---- Writes --------------------------------------------------------------------------------

void KaInterface::set(KaDatabaseClient* client, KaPropInfo* prop, void* value) {
    Core::write(this, client, prop, value, nullptr, Throwing{});
}

void KaInterface::setE(KaDatabaseClient* client, KaPropInfo* prop, void* value,
                       KaErrorStatus* status) {
    recordingAll(status,
                 [&] { Core::write(this, client, prop, value, nullptr, Recording{status}); });
}

void KaInterface::setI(KaDatabaseClient* client, KaIndexedPropInfo* prop, void* value, int index) {
    Core::write(this, client, prop, value, &index, Throwing{});
}

void KaInterface::setIE(KaDatabaseClient* client, KaIndexedPropInfo* prop, void* value, int index,
                        KaErrorStatus* status) {
    recordingAll(status,
                 [&] { Core::write(this, client, prop, value, &index, Recording{status}); });
}

// ---- Initial values ------------------------------------------------------------------------

void KaInterface::initValues(bool reset, bool storeRuntimeDirectly) {
    if (!cls) return;
    ExternalRefHold hold(this);
    KaDatabaseClient* internal = KaDatabaseClient::getInternalClient();
    auto storeRuntime = storeRuntimeDirectly ? instanceUpcalls().storeRuntimeValue : nullptr;
    // Writes run listeners, which may change the class's properties: hold the
    // property node being applied and the next one.
    ExternalRefHold next(cls->getProperties());
    ExternalRefHold current;
    while (KaInterface* propNode = next.get()) {
        current.reset(propNode);
        next.reset(propNode->getRight());
        auto* prop = static_cast<KaPropInfo*>(propNode->getObject());
        if (!prop || !(reset ? prop->isResetAccess() : prop->isInitAccess())) continue;
        void* factory = prop->getFactoryDefault();
        KaDataType* type = prop->getDataType(this);
        const auto apply = [&](void* value) {
            if (storeRuntime && prop->isRuntime())
                storeRuntime(this, prop, value);
            else  // this node and the property's are held here
                Core::write<Throwing, true>(this, internal, prop, value, nullptr, Throwing{});
        };
        if (!factory && type && type->getStorageCategory() != kStorageObject) {
            ZeroValue zero{type, type->getZeroValue()};
            apply(zero.value);
        } else {
            apply(factory);
        }
    }
}

}  // namespace kad
