// KaTypeRepository.cpp - the registry of data types and the host's type servers.

#include "kad/types/KaTypeRepository.hpp"

#include <cassert>

#include "kad/foundation/Exceptions.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/foundation/KaNameSpaceManager.hpp"
#include "kad/foundation/Vector.hpp"
#include "kad/types/KaDataType.hpp"
#include "types/TypeSupport.hpp"

namespace kad {

KaTypeServer::~KaTypeServer() = default;

// sDataTypes maps names to types, while sTypeInterfaceTable is keyed by a type's address. Both
// tables and the server list are created by initDataTypes(), which the add, remove and lookup
// methods call first, so callers need no setup step.
KaExactNameSpaceManager* KaTypeRepository::sDataTypes = nullptr;
Hashtable* KaTypeRepository::sTypeInterfaceTable = nullptr;
Vector* KaTypeRepository::sTypeServers = nullptr;
bool KaTypeRepository::sInitialized = false;
KaTypeRepository::CreateTypeInterfaceFcn KaTypeRepository::sCreateTypeInterface = nullptr;
KaTypeRepository::DiscardTypeInterfaceFcn KaTypeRepository::sDiscardTypeInterface = nullptr;

int KaTypeRepository::initDataTypes() {
    if (sInitialized) return 0;
    sDataTypes = new KaExactNameSpaceManager(true);
    sTypeInterfaceTable = new Hashtable(50);
    sTypeServers = new Vector;
    // Set before the built-ins are added, since addType() comes back here.
    sInitialized = true;
    types_detail::registerBuiltInTypes();
    return 0;
}

// Adding the same object twice does nothing. A different object under a taken name throws and
// leaves the first one registered. The exception is thrown as a pointer, so handlers must catch a
// pointer.
void KaTypeRepository::addType(KaDataType* type) {
    initDataTypes();
    if (!type) return;
    const char* name = type->getName();
    assert(name && "a registered type needs a name");
    void* holder = sDataTypes->getNamedObject(name);
    if (!holder) {
        sDataTypes->allocateName(name, type);
    } else if (holder != type) {
        throw new TypeRedefinedException(name);
    }
}

void KaTypeRepository::removeType(KaDataType* type) {
    initDataTypes();
    if (!type) return;
    const char* name = type->getName();
    // Only the object actually registered under its name is removed; another type with an equal
    // name leaves both tables as they are.
    if (sDataTypes->getNamedObject(name) != type) return;
    sDataTypes->deallocateName(name);
    // The cached interface is keyed by address, so it has to go with its type. Otherwise a later
    // type allocated at that address would be given the old interface.
    auto meta =
        static_cast<KaInterface*>(sTypeInterfaceTable->remove(static_cast<const void*>(type)));
    if (meta && sDiscardTypeInterface) sDiscardTypeInterface(meta);
}

KaDataType* KaTypeRepository::getType(const char* name, bool askServers) {
    initDataTypes();
    if (!name) return nullptr;
    auto type = static_cast<KaDataType*>(sDataTypes->getNamedObject(name));
    // Registered types win over the servers. A server's answer is returned without being stored
    // here, so the next lookup of that name asks again.
    if (type || !askServers) return type;
    // A server may add or remove servers while it is asked; the count is read
    // at every step.
    for (int i = 0; i < sTypeServers->count; ++i) {
        auto server = static_cast<KaTypeServer*>(sTypeServers->elementData[i]);
        if (KaDataType* found = server->findType(name)) return found;
    }
    return nullptr;
}

KaInterface* KaTypeRepository::getTypeInterface(KaDataType* type) {
    initDataTypes();
    if (!type) return nullptr;
    auto meta = static_cast<KaInterface*>(sTypeInterfaceTable->get(static_cast<const void*>(type)));
    // The interface is made on first demand. With no create function set the result is null and
    // nothing is cached, so a later call can still succeed.
    if (meta || !sCreateTypeInterface) return meta;
    meta = sCreateTypeInterface(type);
    if (!meta) return nullptr;
    try {
        sTypeInterfaceTable->put(static_cast<const void*>(type), meta);
    } catch (...) {
        // The table could not take the new node: it goes as a removed type's does.
        if (sDiscardTypeInterface) sDiscardTypeInterface(meta);
        throw;
    }
    return meta;
}

void KaTypeRepository::setTypeInterfaceFunctions(CreateTypeInterfaceFcn create,
                                                 DiscardTypeInterfaceFcn discard) {
    // Interfaces already in the table stay there and are later passed to whichever discard
    // function is set at that time.
    sCreateTypeInterface = create;
    sDiscardTypeInterface = discard;
}

void KaTypeRepository::addTypeServer(KaTypeServer* server) {
    initDataTypes();
    if (server) sTypeServers->addElement(server);
}

void KaTypeRepository::removeTypeServer(KaTypeServer* server) {
    initDataTypes();
    if (server) sTypeServers->removeElement(server);
}

}  // namespace kad
