// PlainMetaClasses.hpp - the class model's own meta-classes for descriptor nodes.
//
// Until the meta layer covers a kind of descriptor, its nodes take this
// plain meta-class, which only deletes the descriptor with its node.
#pragma once

#include "classmodel/ClassModelUpcalls.hpp"

namespace kad {

/// The plain meta-class of `kind`; null for kinds without one (packages).
KaClass* plainMetaClass(MetaClassKind kind);

}  // namespace kad
