// KaDefaultsManager.cpp - user defaults held by nodes and applied to new instances below them.
#include "kad/classmodel/KaDefaultsManager.hpp"

#include <memory>
#include <utility>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/types/KaDataType.hpp"

namespace kad {

namespace {

/// Runs `step`, which may call foreign code; its failure is destroyed.
template <typename Step>
void runIgnoringFailure(Step&& step) noexcept {
    FirstFailure failure;
    failure.run(std::forward<Step>(step));
    std::unique_ptr<Exception> ignored(failure.release());
}

}  // namespace

/// One default: a property of the list's class and the value instances receive.
struct DefaultEntry : HostAllocated {
    DefaultEntry(KaPropInfo* p, void* v)
        : propNode(NodeRef::share(p->getInterface())),
          prop(p),
          type(p->getDataType(nullptr)),
          value(v) {}
    ~DefaultEntry() { destroyValue(); }

    /// Neither removed nor left without its descriptor.
    bool live() const { return prop && !propNode->isDestroyed(); }
    void destroyValue() noexcept {
        void* v = std::exchange(value, nullptr);
        if (v && type) runIgnoringFailure([&] { type->destroy(v); });
    }

    NodeRef
        propNode;  // keeps the descriptor's node readable: once it is destroyed the entry is dead
    KaPropInfo* prop;  // null once removed
    KaDataType* type;  // the property's data type when the default was added; destroys the value
    void* value;       // owned
};

/// The defaults of one class in one manager, in the order they were added.
/// Entries removed while an application walks the list stay in place, dead,
/// until the walk has finished.
class DefaultList : public HostAllocated {
public:
    explicit DefaultList(KaClass* cls) : classNode(NodeRef::share(cls->getInterface())) {}
    ~DefaultList() {
        for (int i = 0; i < entries.count; ++i) delete entryAt(i);
    }

    /// Throws OutOfMemoryException*; the caller then keeps `value`.
    void add(KaPropInfo* prop, void* value) {
        auto* entry = new DefaultEntry(prop, value);
        try {
            entries.addElement(entry);
        } catch (...) {
            entry->value = nullptr;  // still the caller's
            delete entry;
            throw;
        }
    }

    /// Removes the first live entry of `prop`. While `walking`, its value may
    /// be in use by a setter: it stays until sweep().
    void remove(KaPropInfo* prop, bool walking) noexcept {
        for (int i = 0; i < entries.count; ++i) {
            DefaultEntry* entry = entryAt(i);
            if (entry->prop != prop) continue;
            entry->prop = nullptr;
            if (!walking) sweep();
            return;
        }
    }

    /// Sets each live entry's property on `instance`. Entries added meanwhile
    /// wait for the next instance; a default the property refuses is skipped.
    void apply(KaInterface* instance) noexcept {
        KaDatabaseClient* client = KaDatabaseClient::getInternalClient();
        const int n = entries.count;
        for (int i = 0; i < n && i < entries.count; ++i) {
            DefaultEntry* entry = entryAt(i);
            if (!entry->live()) continue;
            if (instance->isDestroyed()) return;
            runIgnoringFailure(
                [&] { entry->prop->setValueE(client, instance, entry->value, nullptr); });
        }
    }

    /// Frees the dead entries and their values. An entry whose slot cannot
    /// be given back for lack of memory stays, dead and without its value.
    void sweep() noexcept {
        for (int i = entries.count - 1; i >= 0; --i) {
            DefaultEntry* entry = entryAt(i);
            if (entry->live()) continue;
            entry->destroyValue();
            bool removed = false;
            runIgnoringFailure([&] {
                entries.removeElementAt(i);
                removed = true;
            });
            if (removed) delete entry;
        }
    }

    NodeRef classNode;  // the class's node: a class made later at the same address has another

private:
    DefaultEntry* entryAt(int i) const {
        return static_cast<DefaultEntry*>(entries.elementData[i]);
    }
    Vector entries;  // owned DefaultEntry*
};

// ---- The manager ------------------------------------------------------------------------------

int KaDefaultsManager::sLiveManagers = 0;

KaDefaultsManager::KaDefaultsManager() : lists_(new Vector) { ++sLiveManagers; }

KaDefaultsManager::~KaDefaultsManager() {
    for (int i = 0; i < lists_->count; ++i)
        delete static_cast<DefaultList*>(lists_->elementData[i]);
    delete lists_;
    --sLiveManagers;
}

DefaultList* KaDefaultsManager::listOf(KaClass* cls) const {
    KaInterface* classNode = cls->getInterface();
    for (int i = 0; i < lists_->count; ++i) {
        auto* list = static_cast<DefaultList*>(lists_->elementData[i]);
        if (list->classNode.get() == classNode) return list;
    }
    return nullptr;
}

void KaDefaultsManager::addDefault(KaClass* cls, KaPropInfo* prop, void* value) {
    DefaultList* list = listOf(cls);
    if (!list) {
        std::unique_ptr<DefaultList> made(new DefaultList(cls));
        lists_->addElement(made.get());
        list = made.release();
    }
    list->add(prop, value);
}

void KaDefaultsManager::removeDefault(KaClass* cls, KaPropInfo* prop) {
    if (DefaultList* list = listOf(cls)) list->remove(prop, pins_ > 0);
}

void KaDefaultsManager::applyDefaults(KaClass* cls, KaInterface* instance) noexcept {
    if (!cls || !instance) return;
    pin();
    if (KaClass* super = cls->getSuperClass()) applyDefaults(super, instance);
    if (!instance->isDestroyed()) {
        DefaultList* list = nullptr;
        runIgnoringFailure([&] { list = listOf(cls); });
        if (list) list->apply(instance);
    }
    unpin();  // may delete this manager
}

void KaDefaultsManager::applyDefaults(KaInterface* instance) noexcept {
    if (instance) applyDefaults(instance->getDatabaseClass(), instance);
}

void KaDefaultsManager::unpin() noexcept {
    if (--pins_ > 0) return;
    if (orphaned_) {
        delete this;
        return;
    }
    for (int i = 0; i < lists_->count; ++i)
        static_cast<DefaultList*>(lists_->elementData[i])->sweep();
}

// ---- The operations on nodes ------------------------------------------------------------------

KaDefaultsManager* KaDefaultsManager::of(KaInterface* node) {
    return node ? static_cast<KaDefaultsManager*>(node->getAttachment(kAttachmentKey)) : nullptr;
}

namespace {

void checkDefaultable(KaInterface* node, KaClass* cls, KaPropInfo* prop) {
    if (!node || node->isDestroyed()) throw new InvalidHandleObjectException;
    if (!cls) throw new InvalidArgumentException("second", "schema.class");
    if (!prop) throw new InvalidArgumentException("third", "schema.prop");
    if (!prop->isDefaultAccess()) throw new DefaultAccessException(prop->getName());
}

}  // namespace

void KaDefaultsManager::setDefault(KaInterface* node, KaClass* cls, KaPropInfo* prop, void* value) {
    checkDefaultable(node, cls, prop);
    // Only a property of the class (its own or inherited) may be set on its
    // instances: another class's setter would misread their objects.
    KaInterface* found = prop->getName() ? cls->getProperty(prop->getName(), true) : nullptr;
    if (!found || found->getObject() != prop)
        throw new InvalidPropertyException(prop->getName(), cls->getName());
    if (KaDataType* type = prop->getDataType(nullptr)) {
        if (Exception* refused = type->checkValue(value)) throw refused;
    }
    KaDefaultsManager* manager = of(node);
    if (!manager) {
        std::unique_ptr<KaDefaultsManager> made(new KaDefaultsManager);
        node->setAttachment(kAttachmentKey, made.get());
        manager = made.release();
    }
    manager->addDefault(cls, prop, value);
}

void KaDefaultsManager::removeDefault(KaInterface* node, KaClass* cls, KaPropInfo* prop) {
    checkDefaultable(node, cls, prop);
    if (KaDefaultsManager* manager = of(node)) manager->removeDefault(cls, prop);
}

void KaDefaultsManager::applyAncestorDefaults(KaInterface* instance) noexcept {
    if (sLiveManagers == 0 || !instance || !instance->getUp()) return;
    // The managers of the ancestors, nearest first. All are pinned before any
    // default runs, since a setter may destroy any ancestor.
    int count = 0;
    for (KaInterface* n = instance->getUp(); n; n = n->getUp())
        if (of(n)) ++count;
    if (count == 0) return;
    KaDefaultsManager* inPlace[8];
    std::unique_ptr<KaDefaultsManager*[], void (*)(void*)> onHeap(nullptr, releaseAllocated);
    KaDefaultsManager** managers = inPlace;
    if (count > 8) {
        onHeap.reset(
            static_cast<KaDefaultsManager**>(allocateOrNull(sizeof(KaDefaultsManager*) * count)));
        if (!onHeap) return;  // no memory: the instance keeps its factory values
        managers = onHeap.get();
    }
    int found = 0;
    for (KaInterface* n = instance->getUp(); n && found < count; n = n->getUp()) {
        if (KaDefaultsManager* m = of(n)) {
            m->pin();
            managers[found++] = m;
        }
    }
    ExternalRefHold hold(instance);
    for (int i = found - 1; i >= 0; --i) {
        if (!instance->isDestroyed()) managers[i]->applyDefaults(instance);
    }
    for (int i = 0; i < found; ++i) managers[i]->unpin();
}

void KaDefaultsManager::discard(KaDefaultsManager* manager) noexcept {
    if (!manager) return;
    if (manager->pins_ > 0)
        manager->orphaned_ = true;
    else
        delete manager;
}

}  // namespace kad
