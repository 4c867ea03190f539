// ReliabilitySupport.hpp - pieces the out-of-memory, hostile-listener and fuzz harnesses share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/events/KaEvent.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/types/KaTypeRepository.hpp"

namespace kad::test {

/// True when $KAD_RUN_KNOWN_FAULTS is set: the cases that wait for a fault
/// to be fixed run as well, to see whether it has been.
inline bool runKnownFaults() { return std::getenv("KAD_RUN_KNOWN_FAULTS") != nullptr; }

inline KaDatabaseClient* internalClient() { return KaDatabaseClient::getInternalClient(); }
inline KaDataType* int32Type() { return KaTypeRepository::getType("int32", false); }

/// A listener that runs a callback; nothing else.
class CallbackListener final : public KaListener {
public:
    explicit CallbackListener(std::function<void(KaEvent*)> onEvent = {},
                              std::int16_t allowance = 0)
        : onEvent(std::move(onEvent)) {
        recursionAllowance = allowance;
    }
    bool handleEvent(KaEvent* event) override {
        ++calls;
        if (onEvent) onEvent(event);
        return true;
    }
    void setAllowance(std::int16_t allowance) { recursionAllowance = allowance; }

    std::function<void(KaEvent*)> onEvent;
    int calls = 0;
};

/// A new active library node whose object is its name; the caller owns the creation reference.
inline NodeRef makeNode(const char* name) {
    NodeRef n =
        NodeRef::adopt(new KaInterface(const_cast<char*>(name), nullptr, nullptr, kSubTypeLibrary));
    n->setState(KaInterface::kActive);
    return n;
}

/// The root of a tree a test builds: a library node whose whole subtree is
/// destroyed when the root goes. Whatever the destruction throws is dropped:
/// a root must go even when a listener objects.
class TreeRoot {
public:
    TreeRoot() : node_(makeNode("root")) {}
    ~TreeRoot() {
        try {
            node_->destroyTree();
        } catch (Exception* e) {
            delete e;
        } catch (...) {}
    }
    TreeRoot(const TreeRoot&) = delete;
    TreeRoot& operator=(const TreeRoot&) = delete;
    KaInterface* get() const { return node_.get(); }
    operator KaInterface*() const { return node_.get(); }

private:
    NodeRef node_;
};

/// An int32 value written through `set`.
inline void writeInt(KaInterface* node, KaPropInfo* prop, std::int32_t v) {
    node->set(internalClient(), prop, &v);
}

/// The int32 value read through `get` (-1 for none).
inline std::int32_t readInt(KaInterface* node, KaPropInfo* prop) {
    void* v = node->get(internalClient(), prop);
    const std::int32_t result = v ? *static_cast<std::int32_t*>(v) : -1;
    node->release(internalClient(), prop, v);
    return result;
}

// ---- Through the meta layer ----

/// Constructs an instance of a meta-class with these arguments; the caller owns the reference.
inline NodeRef construct(KaClass* cls, std::vector<void*> args) {
    return NodeRef::adopt(cls->createObject(internalClient(), nullptr, args.data(),
                                            static_cast<int>(args.size()), nullptr));
}

inline void* text(const char* s) { return const_cast<char*>(s); }

/// The descriptor `name` of a node's class; dotted names reach fields.
inline KaPropInfo* metaProperty(KaInterface* node, const char* name) {
    KaInterface* found = node->getDatabaseClass()->getCompoundProperty(node, name, nullptr);
    if (!found) throw new GenericException("no such meta-property");
    return static_cast<KaPropInfo*>(found->getObject());
}

inline void metaWriteFlag(KaInterface* node, const char* name, bool on) {
    std::uint8_t flag = on ? 1 : 0;
    node->set(internalClient(), metaProperty(node, name), &flag);
}

inline bool metaReadFlag(KaInterface* node, const char* name) {
    KaPropInfo* prop = metaProperty(node, name);
    void* value = node->get(internalClient(), prop);
    const bool on = value && *static_cast<std::uint8_t*>(value) != 0;
    node->release(internalClient(), prop, value);
    return on;
}

/// Calls the method `name` of a node's class with the node as its only input.
inline void callOn(KaInterface* node, const char* name) {
    KaInterface* methodNode = node->getDatabaseClass()->getAnyMethod(name);
    ASSERT_NE(methodNode, nullptr) << name;
    auto* method = static_cast<KaMethodInfo*>(methodNode->getObject());
    auto* signature =
        static_cast<KaMethodSignature*>(method->getMethodSignatures()->elementData[0]);
    int count = 0;
    void* output = nullptr;
    void* inputs[] = {node};
    method->invokeMethod(signature, &count, &output, 1, inputs);
}

}  // namespace kad::test
