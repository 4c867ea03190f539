// KaListener.cpp - listeners, listener lists and their delivery.
#include "kad/events/KaListener.hpp"

#include "kad/events/KaEvent.hpp"
#include "kad/events/KaListenerList.hpp"
#include "kad/events/KaListenerManager.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/host/MessageId.hpp"
#include "kad/host/Warnings.hpp"

namespace kad {

namespace {
bool gRecursionWarning = false;  // warn about listeners skipped for their allowance
}  // namespace

void setListenerRecursionWarning(bool on) { gRecursionWarning = on; }
bool listenerRecursionWarning() { return gRecursionWarning; }

// ---- KaListener ----------------------------------------------------------------

KaListener::~KaListener() {
    // With `destroying` set the lists leave `containers` alone while we walk it.
    destroying = true;
    for (int i = 0; i < containers.count; ++i)
        KaListenerList::removeListener(static_cast<KaListenerList*>(containers.elementData[i]),
                                       this);
}

void KaListener::addListenerContainer(KaListenerList* list) { containers.addElement(list); }

void KaListener::removeListenerContainer(KaListenerList* list) {
    if (!destroying) containers.removeElement(list);
}

// ---- Liveness token ------------------------------------------------------------

void KaListenerLivenessToken::release(KaListenerLivenessToken* token) noexcept {
    if (--token->refCount == 0) hostRelease(token);
}

// ---- KaListenerList ------------------------------------------------------------

void* KaListenerList::operator new(std::size_t size) { return allocateZeroedOrThrow(size); }

void KaListenerList::operator delete(void* p) noexcept { hostRelease(p); }

KaListenerList* KaListenerList::create(KaListenerManager* manager, const KaEventSource* source,
                                       const KaEventInfo* info) {
    auto* token =
        static_cast<KaListenerLivenessToken*>(hostAllocate(sizeof(KaListenerLivenessToken)));
    OutOfMemoryException::check(token == nullptr);
    token->refCount = 1;
    token->dead = false;
    KaListenerList* list;
    try {
        list = new KaListenerList{};
    } catch (...) {
        hostRelease(token);
        throw;
    }
    list->manager = manager;
    list->token = token;
    list->source = source;
    list->info = info;
    list->depth = 0;
    list->nulled = 0;
    return list;
}

void KaListenerList::destroy(KaListenerList* list) noexcept {
    for (int i = 0; i < list->listeners.count; ++i) {
        if (auto* l = static_cast<KaListener*>(list->listeners.elementData[i]))
            l->removeListenerContainer(list);
    }
    list->manager->removeList(list);
    // Deliveries still running on the list see the dead token and stop.
    list->token->dead = true;
    KaListenerLivenessToken::release(list->token);
    delete list;
}

bool KaListenerList::removeListener(KaListenerList* list, KaListener* listener) {
    int index = list->listeners.indexOf(listener, 0);
    if (index < 0) return false;
    if (list->depth < 1) {
        list->listeners.removeElementAt(index);
    } else {
        // A delivery walks the entries by index: leave a hole, compacted later.
        list->listeners.elementData[index] = nullptr;
        ++list->nulled;
    }
    listener->removeListenerContainer(list);
    if (list->listeners.count == list->nulled) destroy(list);
    return true;
}

void KaListenerList::compact() noexcept {
    for (int i = listeners.count - 1; i >= 0 && nulled > 0; --i) {
        if (!listeners.elementData[i]) {
            listeners.removeElementAt(i);
            --nulled;
        }
    }
}

// One delivery on a list: it holds the list's token and counts itself in the
// list's depth. On the way out, normal or by a listener's exception, it gives
// the depth back and, as the outermost delivery, compacts the list, unless a
// callback destroyed the list, in which case it touches only the token.
class DeliveryScope {
public:
    explicit DeliveryScope(KaListenerList* list) noexcept
        : list_(list),
          token_(list->token),
          outerDepth_(list->depth) {
        ++token_->refCount;
        list_->depth = outerDepth_ + 1;
    }
    ~DeliveryScope() {
        if (!token_->dead) {
            list_->depth = outerDepth_;
            if (outerDepth_ == 0 && list_->nulled > 0) list_->compact();
        }
        KaListenerLivenessToken::release(token_);
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

    bool listDestroyed() const { return token_->dead; }
    /// The nesting depth of this delivery: 0 for the outermost one.
    int depth() const { return outerDepth_; }

private:
    KaListenerList* list_;
    KaListenerLivenessToken* token_;
    int outerDepth_;  // the list's depth when this delivery started
};

bool KaListenerList::deliverFrom(KaDatabaseClient* client, KaEvent* event) {
    if (event) event->setClient(client);
    return deliver(event);
}

namespace {

// The warnings of a delivery, out of line: the messages they build would
// otherwise weigh on every delivery's frame.
[[gnu::noinline, gnu::cold]] void warnMaximumRecursion() {
    issueWarning(makeMessageId("TARSEL:listener", "MaximumRecursion"));
}

[[gnu::noinline, gnu::cold]] void warnRecursionLimitExceeded(int allowance) {
    issueWarning(makeMessageId("TARSEL:listener", "RecursionLimitExceeded", allowance));
}

}  // namespace

bool KaListenerList::deliver(KaEvent* event) {
    if (depth >= kMaxDeliveryDepth) {
        warnMaximumRecursion();
        return true;
    }
    DeliveryScope scope(this);
    bool result = true;
    // Re-read the count after every call: listeners appended meanwhile are
    // reached in this same pass.
    for (int i = 0; i < listeners.count; ++i) {
        auto* l = static_cast<KaListener*>(listeners.elementData[i]);
        if (!l) continue;
        if (l->getRecursionAllowance() >= scope.depth()) {
            result = l->handleEvent(event);
            if (scope.listDestroyed()) return result;
        } else if (gRecursionWarning) {
            warnRecursionLimitExceeded(static_cast<int>(l->getRecursionAllowance()));
        }
    }
    return result;
}

// ---- KaListenerManager -----------------------------------------------------------

void* KaListenerManager::operator new(std::size_t size) { return allocateOrThrow(size); }

void KaListenerManager::operator delete(void* p) noexcept { hostRelease(p); }

KaListenerManager::~KaListenerManager() {
    // Destroying a list forgets it here; the last one deletes the table.
    if (single) KaListenerList::destroy(single);
    while (table) {
        HashtableEnum lists(table);
        KaListenerList::destroy(static_cast<KaListenerList*>(lists.nextElement()));
    }
}

KaListenerList* KaListenerManager::findInTable(const KaEventSource* source,
                                               const KaEventInfo* info) const {
    return static_cast<KaListenerList*>(table->get(source, info));
}

KaListenerList* KaListenerManager::checkList(const KaEventSource* source, const KaEventInfo* info) {
    if (KaListenerList* list = getList(source, info)) return list;
    if (!single && !table) {
        single = KaListenerList::create(this, source, info);
        return single;
    }
    // A second pair: move to the table.
    bool newTable = false;
    if (!table) {
        table = new Hashtable(kBucketCount);
        newTable = true;
    }
    KaListenerList* list = nullptr;
    try {
        if (single) {
            table->put(single->source, single->info, single);
            single = nullptr;
        }
        list = KaListenerList::create(this, source, info);
        table->put(source, info, list);
    } catch (...) {
        if (list) {
            KaListenerLivenessToken::release(list->token);
            delete list;
        }
        if (newTable) {
            // Back to the list on its own, if it had moved.
            if (table->getCount() > 0) {
                HashtableEnum lists(table);
                single = static_cast<KaListenerList*>(lists.nextElement());
            }
            delete table;
            table = nullptr;
        }
        throw;
    }
    return list;
}

void KaListenerManager::removeList(KaListenerList* list) noexcept {
    if (list == single) {
        single = nullptr;
        return;
    }
    if (!table) return;
    table->remove(list->source, list->info);
    if (table->getCount() == 0) {
        delete table;
        table = nullptr;
    }
}

bool KaListenerManager::isEmpty() const { return !single && (!table || table->getCount() == 0); }

}  // namespace kad
