// TestMetaClasses.hpp - the meta-classes of classes and descriptors in tests.
//
// The nodes of classes and descriptors own their objects through their
// meta-class, which destroys the object when the node goes. KaD installs
// plain meta-classes for them until the meta layer brings "schema.class",
// "schema.prop", "schema.event" and "schema.method"; tests that need to name
// the meta-class of a kind use this scope, which checks that one is there.
#pragma once

#include "classmodel/ClassModelUpcalls.hpp"

namespace kad::test {

class ScopedTestMetaClasses {
public:
    ScopedTestMetaClasses();
    ScopedTestMetaClasses(const ScopedTestMetaClasses&) = delete;
    ScopedTestMetaClasses& operator=(const ScopedTestMetaClasses&) = delete;

    /// The meta-class of `kind`.
    KaClass* metaClass(MetaClassKind kind) const { return metaClassOf(kind); }
};

}  // namespace kad::test
