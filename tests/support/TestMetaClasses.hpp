// TestMetaClasses.hpp - the meta-classes of classes and descriptors in tests.
//
// The nodes of classes and descriptors own their objects through their
// meta-class ("schema.class", "schema.prop", "schema.event",
// "schema.method"), which destroys the object when the node goes; tests
// that need to name the meta-class of a kind use this scope, which checks
// that one is there.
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
