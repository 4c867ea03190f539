// ClassModelFixtures.hpp - small helpers for tests of classes and descriptors.
#pragma once

#include <functional>
#include <string>

#include "classmodel/ClassModelUpcalls.hpp"
#include "kad/foundation/Exception.hpp"
#include "support/ScopedTable.hpp"

namespace kad::test {

/// Installs entries in the class model's upcall table for the scope of a test.
using ScopedClassModelUpcalls = ScopedTable<ClassModelUpcalls, classModelUpcalls>;

/// The id of the Exception* that `action` throws ("" for none, "?" for one
/// without id); the exception is destroyed. `message` receives its text.
inline std::string thrownId(const std::function<void()>& action, std::string* message = nullptr) {
    try {
        action();
    } catch (Exception* e) {
        auto* withId = dynamic_cast<ErrorIdException*>(e);
        std::string id = withId ? withId->getId() : "?";
        if (message) *message = e->getMessage();
        delete e;
        return id;
    }
    return "";
}

}  // namespace kad::test
