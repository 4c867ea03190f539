// TestMetaClasses.cpp - the meta-classes of classes and descriptors in tests.
#include "support/TestMetaClasses.hpp"

#include <gtest/gtest.h>

namespace kad::test {

ScopedTestMetaClasses::ScopedTestMetaClasses() {
    EXPECT_NE(metaClassOf(MetaClassKind::kClass), nullptr) << "no meta-class for class nodes";
}

}  // namespace kad::test
