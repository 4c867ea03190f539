// KaDatabaseManager.hpp - a package's registry of databases by exact name.
//
// Each entry maps a database name to the database's node and holds one
// external reference on that node, which keeps the database alive. Releasing
// entries can destroy databases, whose destructors call back into their
// package's registry: the destructor detaches the table first so that those
// calls find nothing to do.
#pragma once

#include "kad/Export.hpp"
#include "kad/foundation/Vector.hpp"

namespace kad {

class Enumeration;
class KaDatabase;
class KaExactNameSpaceManager;

class KAD_API KaDatabaseManager {
public:
    /// Throws OutOfMemoryException* when the table cannot be made.
    KaDatabaseManager();
    /// Releases every entry, after telling each database to forget its
    /// package. Allocates nothing.
    virtual ~KaDatabaseManager();
    KaDatabaseManager(const KaDatabaseManager&) = delete;
    KaDatabaseManager& operator=(const KaDatabaseManager&) = delete;

    /// The database registered under exactly `name`, or null.
    KaDatabase* getDatabase(const char* name);
    /// A new enumeration over the registered database nodes; the caller
    /// deletes it. Null while the manager is being destroyed.
    Enumeration* getDatabases();
    /// Registers `db` under its name. Registering the same database again does
    /// nothing; another database of the same name raises
    /// DatabaseRedefinedException* and the registry keeps the first.
    void addDatabase(KaDatabase* db);
    /// Unregisters `db`, releasing the entry's reference (which may destroy
    /// the database). A name held by another database raises
    /// DatabaseRedefinedException*; an unknown name does nothing.
    void removeDatabase(KaDatabase* db);

private:
    KaExactNameSpaceManager* names;  // owned; name -> database node; null while being destroyed
    Vector registered;  // the registered nodes in order, for a teardown that allocates nothing
};

}  // namespace kad
