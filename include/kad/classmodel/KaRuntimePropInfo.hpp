// KaRuntimePropInfo.hpp - properties of classes defined while the host runs.
//
// A run-time class has no compiled code to keep its instances' values, so
// each instance carries a value vector and each run-time property knows its
// slot in it. A KaRuntimePropInfo belongs to a class without superclass and
// reads the instance's object, which is the vector; a
// KaRuntimeSubClassPropInfo belongs to a subclass and reads the vector
// attached to the instance node. Values may pass through host get and set
// functions on the normal access path; the raw accessors bypass them, and
// bypass listeners, for initialisation and copying.
//
// The descriptor owns its display name, factory value and function objects.
#pragma once

#include <cstdint>

#include "kad/classmodel/KaPropInfoTemplate.hpp"

namespace kad {

class Vector;

class KAD_API KaRuntimePropInfo : public KaPropInfoTemplate {
public:
    /// A descriptor named by a copy of `name` for slot `index`, with the
    /// template's defaults and no functions. Throws OutOfMemoryException*.
    KaRuntimePropInfo(const char* name, int index);
    /// Frees the display name and releases the functions.
    ~KaRuntimePropInfo() override;

    bool isRuntime() override { return true; }
    KaRuntimePropInfo* asRuntimeProperty() override { return this; }
    KaGetFunction* getGetFunction() override { return getFunction; }
    /// Releases the function held so far and keeps a copy() of `f` (null: none).
    void setGetFunction(KaGetFunction* f) override;
    KaSetFunction* getSetFunction() override { return setFunction; }
    void setSetFunction(KaSetFunction* f) override;

    /// The slot's value, or what the get function makes of it (a new value).
    void* getValue(KaDatabaseClient* client, KaInterface* instance) override;
    /// Stores a copy of `value`, or what the set function makes of it; the
    /// old value is destroyed. Nothing is stored for an instance destroyed
    /// by the set function, or outside the vector.
    void setValue(KaDatabaseClient* client, KaInterface* instance, void* value) override;
    /// Destroys a value the get function made; a stored value is left alone.
    void releaseValue(KaDatabaseClient* client, KaInterface* instance, void* value) override;

    /// Frees the old display name and stores a copy (null: the name again).
    virtual void setDisplayName(const char* text);
    /// With a data type set: destroys the factory value and keeps a copy of
    /// `value` (null: none). Without one, nothing happens.
    virtual void setFactoryDefault(void* value);
    /// Discards the factory value, then uses `type`. Throws
    /// ReadOnlyClassException* while the declaring class has instances,
    /// whose stored values are of the current type.
    virtual void setDataType(KaDataType* type);
    /// Changes whenever a run-time property's data type is set.
    static std::uint32_t dataTypesVersion();
    /// The instance's value vector (its object), or null.
    virtual Vector* getValueVector(KaInterface* instance);

    /// The stored value itself, or null outside the vector. No events, no
    /// get function.
    void* getRawValue(KaDatabaseClient* client, KaInterface* instance);
    /// Stores a copy of `value` and destroys the old one; with AbortSet an
    /// equal value changes nothing. No events, no set function.
    void setRawValue(KaDatabaseClient* client, KaInterface* instance, void* value);

    int getIndex() const { return index; }
    /// Whether this property's values of `type` are number cells, rewritten in place.
    bool keepsCellsOf(KaDataType* type) const { return cellBytes > 0 && type == dataType; }

protected:
    std::int32_t index;                    // slot in the value vector
    KaGetFunction* getFunction = nullptr;  // owned through copy()/release()
    KaSetFunction* setFunction = nullptr;  // owned through copy()/release()
    char* ownedDisplayName = nullptr;      // what displayName points at, when set
    std::int32_t cellBytes = 0;  // > 0: the type's values are cells this wide, rewritten in place

private:
    /// The vector of `instance` holding this property's slot, or null when
    /// it is missing or too short.
    Vector* vectorOf(KaInterface* instance);
    /// Stores a copy of `value` (of `type`) in the slot, destroying the old value.
    void store(KaInterface* instance, Vector* values, KaDataType* type, void* value);
    /// Puts `fresh` in the slot and destroys the old value, unless that is the slot's cell.
    void replace(KaInterface* instance, Vector* values, KaDataType* type, void* fresh);
};

/// A run-time property of a run-time subclass: its values live in the vector
/// attached to the instance node under runtimeSubClassKey().
class KAD_API KaRuntimeSubClassPropInfo final : public KaRuntimePropInfo {
public:
    KaRuntimeSubClassPropInfo(const char* name, int index) : KaRuntimePropInfo(name, index) {}
    /// The attached vector, or null when none is attached.
    Vector* getValueVector(KaInterface* instance) override;

    /// The attachment key of run-time subclass vectors, fixed on first use.
    static int runtimeSubClassKey();
};

}  // namespace kad
