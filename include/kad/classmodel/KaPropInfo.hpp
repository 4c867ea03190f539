// KaPropInfo.hpp - the abstract property descriptor.
//
// A descriptor names one property of a class (or of one instance) and says
// how its value is read and written for an instance. Each descriptor has its
// own node, whose object it is; the node owns the descriptor and destroys it
// through the node's meta-class, so a descriptor is disposed of by releasing
// or destroying its node, not by delete. A descriptor that belongs to a
// class sits in the class's properties container; one inherited by a
// subclass is shared, the subclass holding a link node to it.
//
// Listeners attached to a descriptor hear its four property events.
#pragma once

#include "kad/Export.hpp"
#include "kad/events/KaEventSource.hpp"

namespace kad {

class KaClass;
class KaDataType;
class KaDatabaseClient;
class KaErrorStatus;
class KaEventInfo;
class KaGetFunction;
class KaInterface;
class KaRuntimePropInfo;
class KaSetFunction;

class KAD_API KaPropInfo : public KaEventSource {
public:
    /// Creates the node (this descriptor as object, no class, no database).
    /// Throws OutOfMemoryException*.
    KaPropInfo();
    /// Deletes the sub-property class, frees the owned name and the description.
    virtual ~KaPropInfo();
    KaPropInfo(const KaPropInfo&) = delete;
    KaPropInfo& operator=(const KaPropInfo&) = delete;

    // Operations in slot order.
    virtual const char* getDisplayName() = 0;
    virtual const char* getDescription();
    /// Stores a copy. Throws OutOfMemoryException*, keeping the old text.
    virtual void setDescription(const char* text);
    virtual void* getFactoryDefault() = 0;
    /// The class whose container holds the descriptor's node, or null.
    virtual KaClass* getClass() const;
    virtual bool isRuntime();
    /// The node; it takes its meta-class on the first call.
    virtual KaInterface* getInterface() const;
    virtual void applyFactoryDefault(KaInterface* instance) = 0;
    virtual void applyFactoryDefault(KaInterface* instance, KaErrorStatus* status);
    virtual KaDataType* getDataType(KaInterface* instance);
    virtual bool getAccess(const char* flag);
    virtual void setAccess(const char* flag, bool value);
    virtual bool isExternalGetAccess();
    virtual bool isExternalSetAccess();
    virtual bool isInternalGetAccess();
    virtual bool isInternalSetAccess();
    virtual bool isInitAccess();
    virtual bool isDefaultAccess();
    virtual bool isResetAccess();
    virtual bool isSerializeAccess();
    virtual bool isCopyAccess();
    virtual bool isListenerAccess();
    virtual bool isAbortSetAccess();
    virtual bool isInspectAccess();
    virtual bool isGrandfathered();
    virtual bool isVisible();
    /// True when the declaring class exists and is read-only.
    virtual bool isReadOnly();
    /// This descriptor, whatever the version.
    virtual KaPropInfo* getGrandfatheredProp(double version);
    virtual KaGetFunction* getGetFunction();
    /// Throws ErrorIdException* "TARSEL:class:ModifyGet" unless overridden.
    virtual void setGetFunction(KaGetFunction* f);
    virtual KaSetFunction* getSetFunction();
    /// Throws ErrorIdException* "TARSEL:class:ModifySet" unless overridden.
    virtual void setSetFunction(KaSetFunction* f);
    /// The value for `instance`; the caller hands it back with releaseValue.
    [[nodiscard]] virtual void* getValue(KaDatabaseClient* client, KaInterface* instance) = 0;
    /// getValue; an exception goes to `status` (dropped without one) and null is returned.
    [[nodiscard]] virtual void* getValueE(KaDatabaseClient* client, KaInterface* instance,
                                          KaErrorStatus* status);
    /// Stores `value` for `instance`; the caller keeps what it passed.
    virtual void setValue(KaDatabaseClient* client, KaInterface* instance, void* value) = 0;
    virtual void setValueE(KaDatabaseClient* client, KaInterface* instance, void* value,
                           KaErrorStatus* status);
    virtual void releaseValue(KaDatabaseClient* client, KaInterface* instance, void* value);
    /// The class of the fields of this property's values, created once from
    /// the data type's sub-property type; null when the type has none.
    virtual KaClass* getSubPropertyClass(KaInterface* instance);
    virtual KaPropInfo* getSuperProperty();
    virtual bool canContainKaInterfaces(KaInterface* instance);
    /// This descriptor as a run-time property (one whose values the class keeps
    /// in value vectors), or null: a cheap test for the paths that read and
    /// write those values directly.
    virtual KaRuntimePropInfo* asRuntimeProperty() { return nullptr; }

    /// Frees the old name if owned; stores a copy (owned) when `copy`, else
    /// the pointer. Throws OutOfMemoryException*, keeping the old name.
    void setName(const char* newName, bool copy);
    const char* getName() const { return name; }

    // The four property events (created at load, never destroyed).
    static KaEventInfo* propertyPreGetEvent();
    static KaEventInfo* propertyPreSetEvent();
    static KaEventInfo* propertyPostGetEvent();
    static KaEventInfo* propertyPostSetEvent();
    /// One of the four by exact name, or null.
    static KaEventInfo* getInternalEvent(const char* eventName);

protected:
    KaInterface* node;  // owns this descriptor
    bool nameOwned = false;
    char* description = nullptr;  // owned
    const char* name =
        nullptr;  // owned when nameOwned; compiled descriptors point it at a constant
    KaClass* subPropertyClass = nullptr;  // owned; null until first needed
};

}  // namespace kad
