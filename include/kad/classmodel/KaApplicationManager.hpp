// KaApplicationManager.hpp - the process-wide registry of packages by exact name.
//
// Package nodes are children of the registry's root node, in registration
// order; the root is held through an external reference and lives until the
// process ends. Unregistering a package destroys its node.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KaApplication;
class KaExactNameSpaceManager;
class KaInterface;

class KAD_API KaApplicationManager {
public:
    KaApplicationManager() = delete;

    /// Creates the names and the root once; later calls do nothing.
    static void init();
    /// The node of the package called exactly `name`, or null.
    static KaInterface* getApplication(const char* name);
    /// The first package node, or null.
    static KaInterface* getApplications();
    /// Registers the package under its name; registering it again does
    /// nothing. Throws ApplicationRedefinedException* when another package
    /// has the name. Null is ignored.
    static void addApplication(KaApplication* app);
    /// Destroys the package's classes (destroyClasses) and its node, and
    /// forgets its name; nothing for an unregistered name or a node that
    /// refuses destruction. Throws ApplicationRedefinedException* when the
    /// name belongs to another package. Null is ignored.
    static void removeApplication(KaApplication* app);

private:
    friend class KaApplication;
    /// Takes back a registration without destroying anything: the name is
    /// free again and the package holds its node once more. Nothing when
    /// the name is not the package's.
    static void withdrawApplication(KaApplication* app);

    static KaExactNameSpaceManager* sNames;  // package name -> package node
    static KaInterface* sRoot;               // held through an external reference
};

}  // namespace kad
