// CapiFixture.hpp - a compiled class reached through the C functions, for the C interface tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/KaErrorStatus.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/kad.h"
#include "support/CountingType.hpp"
#include "support/RecordingHost.hpp"
#include "support/TestClasses.hpp"

namespace kad::test {

/// Class "Thing" with the counted properties "Size", "Other" and "Secret"
/// (readable by the internal client only), and one instance made through
/// kacCreateObject whose reference the fixture owns. When the fixture goes,
/// every counted value must be gone.
class CapiTest : public ::testing::Test {
public:
    CapiTest() {
        cls = TestClassBuilder("Thing")
                  .property("Size", &type)
                  .property("Other", &type)
                  .property("Secret", &type)
                  .build();
        size = propertyNamed("Size");
        other = propertyNamed("Other");
        secret = propertyNamed("Secret");
        secret->setAccess("PublicGet", false);
        secret->setAccess("PrivateGet", true);
        node = kacCreateObject(cls.get(), false);
    }
    ~CapiTest() override {
        kaiReleaseReference(node);
        cls.reset();
        EXPECT_EQ(type.live(), 0) << "a value leaked or was destroyed twice";
    }

    KaPropInfo* propertyNamed(const char* name) {
        return static_cast<KaPropInfo*>(cls->getProperty(name, true)->getObject());
    }
    /// A new instance of Thing, its reference owned by the caller.
    KaInterface* newThing() { return kacCreateObject(cls.get(), false); }
    /// Writes `v` through kaiSet; the value stays the test's and is destroyed here.
    void setCounted(KaInterface* n, KaPropInfo* p, int v, KaErrorStatus* status = nullptr) {
        void* value = type.make(v);
        kaiSet(n, p, value, false, status);
        type.destroy(value);
    }
    int readCounted(KaInterface* n, KaPropInfo* p) {
        void* v = kaiGet(n, p, true, nullptr);
        const int result = CountingType::valueOf(v);
        kaiRelease(n, p, v, true);
        return result;
    }
    static std::string lastErrorId(KaErrorStatus* status) {
        auto* e = dynamic_cast<ErrorIdException*>(status->getLastError());
        return e && e->getId() ? e->getId() : "";
    }

    RecordingHost host;  // installed first, gone last: warnings of the whole test
    CountingType type;
    std::unique_ptr<TestClass> cls;
    KaPropInfo* size = nullptr;
    KaPropInfo* other = nullptr;
    KaPropInfo* secret = nullptr;
    KaInterface* node = nullptr;
};

/// An error status owned by the test.
struct Status {
    Status() : status(kaErrorStatusCreate()) {}
    ~Status() { kaErrorStatusDestroy(status); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    operator KaErrorStatus*() const { return status; }
    KaErrorStatus* operator->() const { return status; }
    KaErrorStatus* status;
};

inline constexpr const char* kPreconditionFailed = "KAD:core:PreconditionFailed";

}  // namespace kad::test
