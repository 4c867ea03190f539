// InstanceUpcalls.hpp - the calls databases and operations make into the layers above them.
//
// A database registers with its package, and database, operation and
// transaction nodes get their classes from the handle package. Those layers
// are built on top of databases, so the calls go through this one table,
// which each layer fills when it is loaded. A null entry answers as if the
// layer had nothing to say: no registration, no package node, no class.
// Tests may install entries of their own and must restore the table.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KaApplication;
class KaClass;
class KaDatabase;
class KaInterface;
class KaPropInfo;

struct KAD_API InstanceUpcalls {
    // Packages.
    /// Registers `db` in the package's database registry; may throw
    /// DatabaseRedefinedException*.
    void (*addDatabase)(KaApplication* app, KaDatabase* db) = nullptr;
    /// Takes `db` out of the package's registry; may throw DatabaseRedefinedException*.
    void (*removeDatabase)(KaApplication* app, KaDatabase* db) = nullptr;
    /// The node under which the package is registered by name, or null.
    KaInterface* (*applicationNode)(KaApplication* app) = nullptr;

    // Run-time classes.
    /// Stores `value` (a copy of it) as the run-time property `prop` of
    /// `node`, without events; skipped when it equals the stored value and
    /// the property has AbortSet. Missing: initial values go through set().
    void (*storeRuntimeValue)(KaInterface* node, KaPropInfo* prop, void* value) = nullptr;

    // Classes of the handle package. Each class deletes the object of a node
    // of its own when the node is destroyed.
    KaClass* (*databaseClass)() = nullptr;     // nodes of databases
    KaClass* (*operationClass)() = nullptr;    // nodes of operations
    KaClass* (*transactionClass)() = nullptr;  // nodes of transactions
};

/// The process-wide table.
KAD_API InstanceUpcalls& instanceUpcalls();

}  // namespace kad
