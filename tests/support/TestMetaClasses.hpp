// TestMetaClasses.hpp - stand-ins for the meta-classes of classes and descriptors.
//
// The nodes of classes and descriptors own their objects through their
// meta-class, which destroys the object when the node goes. Until the meta
// layer provides "schema.class", "schema.prop", "schema.event" and
// "schema.method", a test installs these stand-ins for its scope, so that
// destroying a class or removing a descriptor frees what it should. The
// scope restores the previous lookup and must outlive every class and
// descriptor made while it is installed.
#pragma once

#include <memory>

#include "kad/classmodel/ClassModelUpcalls.hpp"

namespace kad::test {

class ScopedTestMetaClasses {
public:
    ScopedTestMetaClasses();
    ~ScopedTestMetaClasses();
    ScopedTestMetaClasses(const ScopedTestMetaClasses&) = delete;
    ScopedTestMetaClasses& operator=(const ScopedTestMetaClasses&) = delete;

    /// The stand-in meta-class of `kind`.
    KaClass* metaClass(MetaClassKind kind) const;

private:
    MetaClassLookup saved_;
    ScopedTestMetaClasses* savedScope_;
    std::unique_ptr<KaClass> classes_[4];
};

}  // namespace kad::test
