// KaMethodInfo.hpp - the descriptor of a method of a class.
//
// A method descriptor carries a name, an access level and its signatures,
// which it owns. Like every descriptor it has a node whose object it is; the
// node owns the descriptor (through the node's meta-class). The host calls
// methods through invokeMethodE.
#pragma once

#include <cstdint>

#include "kad/Export.hpp"

namespace kad {

class KaClass;
class KaErrorStatus;
class KaInterface;
class KaMethodSignature;
class Vector;

class KAD_API KaMethodInfo {
public:
    enum AccessLevel : std::int32_t { kPublic = 0, kProtected = 1, kPrivate = 2 };

    /// Creates the node and the empty signature list. Throws OutOfMemoryException*.
    explicit KaMethodInfo(bool isStatic);
    /// Destroys every signature; frees the name when owned.
    virtual ~KaMethodInfo();
    KaMethodInfo(const KaMethodInfo&) = delete;
    KaMethodInfo& operator=(const KaMethodInfo&) = delete;

    /// The declaring class, or null (see KaEventInfo::getClass).
    virtual KaClass* getClass();
    /// True when the declaring class exists and is read-only.
    virtual bool isReadOnly();
    virtual Vector* getMethodSignatures();
    /// Runs the method. `inputs` holds `nIn` values, for an ordinary method
    /// the node it is called on first; results go to `outputs` and their
    /// number to `*nOut`.
    virtual void invokeMethod(KaMethodSignature* signature, int* nOut, void** outputs, int nIn,
                              void** inputs) = 0;
    /// invokeMethod; an exception goes to `status`, or is dropped without one.
    virtual void invokeMethodE(KaMethodSignature* signature, int* nOut, void** outputs, int nIn,
                               void** inputs, KaErrorStatus* status);
    /// The node; it takes its meta-class on the first call.
    virtual KaInterface* getInterface();

    /// Frees the old name when owned; stores a copy (owned) when `copy`, else
    /// the pointer. Throws OutOfMemoryException*, keeping the old name.
    void setName(const char* newName, bool copy);
    const char* getName() const { return name; }
    /// Appends; the method takes ownership.
    void addMethodSignature(KaMethodSignature* signature);
    std::int32_t getAccessLevel() const { return accessLevel; }
    void setAccessLevel(std::int32_t level) { accessLevel = level; }
    bool isStatic() const { return staticMethod; }
    void setStatic(bool on) { staticMethod = on; }
    bool isFirstArgDispatch() const { return firstArgDispatch; }
    void setFirstArgDispatch(bool on) { firstArgDispatch = on; }

protected:
    KaInterface* node;           // owns this descriptor
    Vector* signatures;          // owned KaMethodSignature*
    const char* name = nullptr;  // owned when nameOwned
    bool nameOwned = false;
    std::int32_t accessLevel = kPublic;
    bool staticMethod;
    bool firstArgDispatch = true;
};

}  // namespace kad
