// KaPropInfoTemplate.hpp - the concrete base of nearly every property descriptor.
//
// Adds a data type, a display name, eleven standard access flags (all on at
// construction) plus open-ended extra flags, the grandfathered and visible
// flags, and a factory value that the descriptor owns. A compiled class
// derives one descriptor from it per property, setting the name and data
// type and implementing getValue and setValue.
#pragma once

#include "kad/classmodel/KaPropInfo.hpp"

namespace kad {

class Hashtable;

class KAD_API KaPropInfoTemplate : public KaPropInfo {
public:
    /// The standard access flags, in this order; their names are the enumerators without `k`.
    enum StandardFlag : int {
        kPublicSet = 0,
        kPublicGet,
        kPrivateSet,
        kPrivateGet,
        kInit,
        kDefault,
        kReset,
        kSerialize,
        kCopy,
        kListener,
        kAbortSet,
        kStandardFlagCount
    };

    KaPropInfoTemplate();
    /// Frees the extra flags and destroys the factory value through the data type.
    ~KaPropInfoTemplate() override;

    /// The display name, or the name when none is set.
    const char* getDisplayName() override;
    void* getFactoryDefault() override { return factoryValue; }
    /// setValue(internal client, instance, factory value).
    void applyFactoryDefault(KaInterface* instance) override;
    void applyFactoryDefault(KaInterface* instance, KaErrorStatus* status) override;
    /// The data type, whatever the instance.
    KaDataType* getDataType(KaInterface* instance) override;
    /// A standard flag by its exact (case-sensitive) name, else the extra
    /// flag of that name, false when unset.
    bool getAccess(const char* flag) override;
    /// Sets a standard flag, or an extra flag under any other name.
    /// Throws OutOfMemoryException* for a new extra flag.
    void setAccess(const char* flag, bool value) override;
    bool isExternalSetAccess() override { return flags[kPublicSet]; }
    bool isExternalGetAccess() override { return flags[kPublicGet]; }
    bool isInternalSetAccess() override { return flags[kPrivateSet]; }
    bool isInternalGetAccess() override { return flags[kPrivateGet]; }
    bool isInitAccess() override { return flags[kInit]; }
    bool isDefaultAccess() override { return flags[kDefault]; }
    bool isResetAccess() override { return flags[kReset]; }
    bool isSerializeAccess() override { return flags[kSerialize]; }
    bool isCopyAccess() override { return flags[kCopy]; }
    bool isListenerAccess() override { return flags[kListener]; }
    bool isAbortSetAccess() override { return flags[kAbortSet]; }
    bool isGrandfathered() override { return grandfathered; }
    bool isVisible() override { return visible; }
    /// Does nothing: compiled descriptors hand out values they keep.
    void releaseValue(KaDatabaseClient* client, KaInterface* instance, void* value) override;

    void setVisible(bool on) { visible = on; }
    /// The index of a standard flag name, or -1.
    static int standardFlagIndex(const char* flag);
    static const char* standardFlagName(int index);

protected:
    KaDataType* dataType = nullptr;     // not owned
    const char* displayName = nullptr;  // not owned here
    bool flags[kStandardFlagCount];     // all true at construction
    bool grandfathered = false;         // never set by the library
    void* factoryValue = nullptr;       // owned; a value of dataType
    Hashtable* extraFlags = nullptr;    // flag name -> owned ExtraFlag block; null until needed
    bool visible = true;
};

}  // namespace kad
