// KaDatabaseClient.hpp - the access context of property access, destruction, copy and send.
//
// A client tells property access whether the caller may use what is open to
// internal use only. Three shared clients exist for the whole process and are
// never freed: the internal client (the library acting on its own account),
// the external client (the host), and the listener client (the internal
// client with which property access reads a current value for comparison).
// Code that keeps a client for later stores a copy() of it.
#pragma once

#include "kad/Export.hpp"

namespace kad {

class KaClass;

class KAD_API KaDatabaseClient {
public:
    constexpr KaDatabaseClient() = default;
    constexpr explicit KaDatabaseClient(bool isInternal) : internal(isInternal) {}
    KaDatabaseClient(const KaDatabaseClient&) = default;
    KaDatabaseClient& operator=(const KaDatabaseClient&) = delete;
    virtual ~KaDatabaseClient();

    /// Whether the client passes internal access for properties of `cls`.
    /// Here the flag alone decides; subclasses may grant it per class.
    virtual bool isInternalClient(KaClass* cls);
    virtual bool isExternalClient();
    /// True only for the shared listener client itself, not for its copies.
    virtual bool isListenerClient();
    /// A new client with the same flag, owned by the caller. Throws
    /// OutOfMemoryException* when there is no memory.
    virtual KaDatabaseClient* copy();

    static KaDatabaseClient* getInternalClient();
    static KaDatabaseClient* getExternalClient();
    static KaDatabaseClient* getListenerClient();

protected:
    bool internal = false;  // passes internal as well as external access
};

}  // namespace kad
