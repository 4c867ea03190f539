// EnumTraversal.hpp - runs a callback over the elements of any enumeration.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class Enumeration;

class KAD_API EnumTraversal {
public:
    /// `enumeration` is not owned and must outlive execute().
    explicit EnumTraversal(Enumeration* enumeration) : enumeration(enumeration) {}
    virtual ~EnumTraversal();

    /// Called with each element; false stops the traversal.
    virtual bool visit(void* element);
    /// Visits the remaining elements in order until visit() returns false.
    void execute();

protected:
    Enumeration* enumeration;  // not owned
};

}  // namespace kad
