// MetaTesting.hpp - reading, writing, constructing and calling through meta-classes in tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaMethodInfo.hpp"
#include "kad/classmodel/KaMethodSignature.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaTypeRepository.hpp"
#include "kad/types/NumberTypes.hpp"
#include "transactions/TransactionFixture.hpp"

namespace kad::test {

/// Makes the type nodes the tests read before the first test, which would
/// otherwise be charged for them.
class MetaEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { KaTypeRepository::getTypeInterface(DoubleDataType::getType()); }
};

inline ::testing::Environment* addMetaEnvironment() {
    addTransactionEnvironment();
    return ::testing::AddGlobalTestEnvironment(new MetaEnvironment);
}

inline KaDatabaseClient* internalClient() { return KaDatabaseClient::getInternalClient(); }

/// The descriptor `name` of `cls` (dotted names reach fields), or null.
inline KaPropInfo* metaProperty(KaClass* cls, const char* name, KaInterface* node = nullptr) {
    KaInterface* found = cls ? cls->getCompoundProperty(node, name, nullptr) : nullptr;
    return found ? static_cast<KaPropInfo*>(found->getObject()) : nullptr;
}

/// A value read through a node's class, handed back when it goes.
class MetaRead {
public:
    MetaRead(KaInterface* node, const char* name, KaDatabaseClient* client = internalClient())
        : node_(node),
          client_(client),
          prop_(metaProperty(node->getDatabaseClass(), name, node)),
          value_(node->get(client, prop_)) {}
    ~MetaRead() { node_->release(client_, prop_, value_); }
    MetaRead(const MetaRead&) = delete;
    MetaRead& operator=(const MetaRead&) = delete;
    void* get() const { return value_; }
    const char* text() const { return static_cast<const char*>(value_); }
    bool flag() const { return value_ && *static_cast<const std::uint8_t*>(value_) != 0; }
    KaInterface* node() const { return static_cast<KaInterface*>(value_); }

private:
    KaInterface* node_;
    KaDatabaseClient* client_;
    KaPropInfo* prop_;
    void* value_;
};

inline void metaWrite(KaInterface* node, const char* name, void* value,
                      KaDatabaseClient* client = internalClient()) {
    node->set(client, metaProperty(node->getDatabaseClass(), name, node), value);
}

inline void metaWriteFlag(KaInterface* node, const char* name, bool on) {
    std::uint8_t flag = on ? 1 : 0;
    metaWrite(node, name, &flag);
}

inline void* text(const char* s) { return const_cast<char*>(s); }

/// Constructs an instance of `cls` with these arguments; the caller releases it.
inline KaInterface* construct(KaClass* cls, std::vector<void*> args) {
    return cls->createObject(internalClient(), nullptr, args.data(), static_cast<int>(args.size()),
                             nullptr);
}

/// The outputs of one call of a method.
struct MethodCall {
    int count = 0;
    void* output = nullptr;
};

/// Calls the method `name` of `cls` with its signature number `signature`.
inline MethodCall callMethod(KaClass* cls, const char* name, std::vector<void*> inputs,
                             int signature = 0) {
    KaInterface* methodNode = cls->getAnyMethod(name);
    EXPECT_NE(methodNode, nullptr) << name;
    auto* m = static_cast<KaMethodInfo*>(methodNode->getObject());
    auto* sig = static_cast<KaMethodSignature*>(m->getMethodSignatures()->elementData[signature]);
    MethodCall call;
    m->invokeMethod(sig, &call.count, &call.output, static_cast<int>(inputs.size()), inputs.data());
    return call;
}

/// Calls a method whose first input is `node`, through the node's class.
inline MethodCall callOn(KaInterface* node, const char* name, std::vector<void*> more = {}) {
    more.insert(more.begin(), node);
    return callMethod(node->getDatabaseClass(), name, more);
}

}  // namespace kad::test
