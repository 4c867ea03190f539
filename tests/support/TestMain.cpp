// TestMain.cpp - the main of every KaD test program.
//
// Around each test it makes sure that no allocation failure injected by the
// test outlives it, that the warnings log starts empty, and that the test
// leaves the node count where it found it: every node a test creates must be
// freed by the time it ends.
#include <gtest/gtest.h>

#include "kad/host/Allocator.hpp"
#include "kad/host/Warnings.hpp"
#include "kad/kad.h"
#include "testing/AllocationFailure.hpp"

namespace {

class KadTestListener final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        kad::warningLog().clear();
        nodeCountAtStart_ = kaGetInterfaceCount();
    }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        kad::AllocationFailures::stopFailing();
        kad::warningLog().clear();
        const int nodeCount = kaGetInterfaceCount();
        if (nodeCount != nodeCountAtStart_) {
            ADD_FAILURE() << info.test_suite_name() << "." << info.name()
                          << " changed the node count from " << nodeCountAtStart_ << " to "
                          << nodeCount;
        }
    }

private:
    int nodeCountAtStart_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kad::AllocationFailures::install();  // allocation counts cover every test
    ::testing::UnitTest::GetInstance()->listeners().Append(new KadTestListener);
    return RUN_ALL_TESTS();
}
