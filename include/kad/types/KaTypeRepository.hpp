// KaTypeRepository.hpp - data types registered by name, and the host's type servers.
//
// The repository maps names (case-sensitive) to KaDataType objects it does
// not own; the built-in types are registered when the library is loaded.
// Names it does not know can be answered by type servers that the host adds.
// Every operation starts the repository on first use, so it needs no
// explicit start.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class Hashtable;
class KaDataType;
class KaExactNameSpaceManager;
class KaInterface;
class Vector;

/// Supplies types on demand; implemented by the host.
class KAD_API KaTypeServer {
public:
    virtual ~KaTypeServer();
    /// The type called `name`, or null.
    virtual KaDataType* findType(const char* name) = 0;
};

class KAD_API KaTypeRepository {
public:
    KaTypeRepository() = delete;

    /// Creates the containers and registers the built-in types on the first
    /// call; does nothing afterwards. Returns 0.
    static int initDataTypes();

    /// Registers `type` under its getName(). Registering the same object again
    /// does nothing; another object under a taken name throws
    /// TypeRedefinedException* and leaves the registry unchanged. The name is
    /// the type's own pointer and must live as long as the registration.
    static void addType(KaDataType* type);
    /// Unregisters `type` if it holds its name, and forgets its meta-instance.
    /// A type that does not hold its name is left alone.
    static void removeType(KaDataType* type);
    /// The type registered as `name`, or null. With `askServers`, an unknown
    /// name is put to the type servers in the order they were added and the
    /// first answer is returned (it is not registered). Null `name` gives null.
    static KaDataType* getType(const char* name, bool askServers);
    /// The meta-instance that stands for `type`; the same node on every call
    /// until the type is removed. Null for a null type.
    ///
    /// Meta-instances are nodes of the instance tree, which lies above this
    /// layer: they are made and discarded by the functions the instance layer
    /// installs with setTypeInterfaceFunctions(). Until it has, this returns
    /// null.
    static KaInterface* getTypeInterface(KaDataType* type);

    /// Makes a new meta-instance (a node without database whose object is the type).
    using CreateTypeInterfaceFcn = KaInterface* (*)(KaDataType* type);
    /// Detaches a meta-instance from its type and releases its memory.
    using DiscardTypeInterfaceFcn = void (*)(KaInterface* node);
    /// Installs the two functions; the one upward call of this layer.
    static void setTypeInterfaceFunctions(CreateTypeInterfaceFcn create,
                                          DiscardTypeInterfaceFcn discard);

    /// Adds `server` at the end (null is ignored). Not owned.
    static void addTypeServer(KaTypeServer* server);
    /// Removes the first occurrence of `server` (null is ignored).
    static void removeTypeServer(KaTypeServer* server);

    static KaExactNameSpaceManager* sDataTypes;  // name -> KaDataType*, case-sensitive
    static Hashtable* sTypeInterfaceTable;       // KaDataType* -> KaInterface* meta-instance
    static Vector* sTypeServers;                 // of KaTypeServer*, in order of addition
    static bool sInitialized;                    // the three containers exist

private:
    static CreateTypeInterfaceFcn sCreateTypeInterface;    // null until installed
    static DiscardTypeInterfaceFcn sDiscardTypeInterface;  // null until installed
};

}  // namespace kad
