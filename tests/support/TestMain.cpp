// TestMain.cpp - the main of every KaD test program.
//
// Around each test it makes sure that no allocation failure injected by the
// test outlives it and that the warnings log starts empty.
#include <gtest/gtest.h>

#include "kad/host/Allocator.hpp"
#include "kad/host/Warnings.hpp"

namespace {

class KadTestListener final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { kad::warningLog().clear(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        kad::defaultAllocator().stopFailing();
        kad::warningLog().clear();
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new KadTestListener);
    return RUN_ALL_TESTS();
}
