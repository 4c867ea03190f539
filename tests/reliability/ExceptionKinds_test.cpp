// ExceptionKinds_test.cpp - a KaD failure passed on through the exception boundary keeps its class.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kad/foundation/Exception.hpp"
#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/FirstFailure.hpp"

namespace kad {
namespace {

/// Whether `action` throws something a handler of T* catches; what it throws is destroyed.
template <typename T>
bool throwsAs(const std::function<void()>& action) {
    try {
        action();
    } catch (T* e) {
        delete e;
        return true;
    } catch (Exception* e) {
        delete e;
    }
    return false;
}

TEST(ExceptionBoundary, RethrownFailureIsCaughtByAHandlerOfItsOwnClass) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::function<bool(const std::function<void()>&)> caughtAsItsClass;
    } cases[] = {
        {"out of memory", [] { throw new OutOfMemoryException; }, throwsAs<OutOfMemoryException>},
        {"invalid handle", [] { throw new InvalidHandleObjectException; },
         throwsAs<InvalidHandleObjectException>},
        {"generic", [] { throw new GenericException("failed"); }, throwsAs<GenericException>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.caughtAsItsClass([&] {
            FirstFailure failure;
            failure.run(c.fail);
            failure.run([] {});  // a later step that succeeds changes nothing
            failure.rethrow();
        }));
        // Only the first failure is passed on, with its class.
        EXPECT_TRUE(c.caughtAsItsClass([&] {
            FirstFailure failure;
            failure.run(c.fail);
            failure.run([] { throw new GenericException("later"); });
            failure.rethrow();
        }));
    }
}

}  // namespace
}  // namespace kad
