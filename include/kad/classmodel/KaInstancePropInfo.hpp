// KaInstancePropInfo.hpp - the descriptor of a property that belongs to one instance.
//
// An instance property keeps its value in itself and may route reads and
// writes through host-supplied get and set functions, which it holds through
// their copy() and drops through their release(). It owns its name, display
// name, stored value and factory value.
#pragma once

#include "kad/classmodel/KaPropInfoTemplate.hpp"

namespace kad {

class KAD_API KaInstancePropInfo : public KaPropInfoTemplate {
public:
    /// Stores a copy of `name`; no value, no functions, case-insensitive.
    /// Throws OutOfMemoryException*.
    explicit KaInstancePropInfo(const char* name);
    /// Frees the display name, destroys the stored value, releases the functions.
    ~KaInstancePropInfo() override;

    KaGetFunction* getGetFunction() override { return getFunction; }
    /// Releases the function held so far and keeps a copy() of `f` (null: none).
    void setGetFunction(KaGetFunction* f) override;
    KaSetFunction* getSetFunction() override { return setFunction; }
    void setSetFunction(KaSetFunction* f) override;
    /// With a get function, the fresh value it returns for the stored value;
    /// without one, the stored value itself.
    void* getValue(KaDatabaseClient* client, KaInterface* instance) override;
    /// Stores what the set function makes of `value`, or a copy of `value`
    /// without one. A set function that destroys this descriptor ends the
    /// write: its result is destroyed and nothing is stored.
    void setValue(KaDatabaseClient* client, KaInterface* instance, void* value) override;
    /// Destroys values a get function made; leaves the stored value alone.
    void releaseValue(KaDatabaseClient* client, KaInterface* instance, void* value) override;

    using KaPropInfo::setName;
    /// Stores a copy. Throws OutOfMemoryException*, keeping the old name.
    void setName(const char* newName) { KaPropInfo::setName(newName, true); }
    void setDisplayName(const char* newName);
    /// The factory value becomes a copy of `value`; the previous one is destroyed.
    void setFactoryDefault(void* value);
    /// Changes the data type; the stored value becomes the new type's zero
    /// value. Values of the previous type are destroyed with that type: the
    /// stored value, and the factory value when the type really changes.
    void setDataType(KaDataType* type);
    bool isCaseSensitive() const { return caseSensitive; }
    void setCaseSensitive(bool on) { caseSensitive = on; }

    /// The stored value, without calling any get function.
    void* getStoredValue() const { return storedValue; }
    /// A new descriptor with the same name, type, standard flags, functions
    /// and copies of the texts and values. Throws OutOfMemoryException*.
    [[nodiscard]] KaInstancePropInfo* copy();

protected:
    void* storedValue = nullptr;           // owned; a value of dataType
    KaGetFunction* getFunction = nullptr;  // held; released when replaced
    KaSetFunction* setFunction = nullptr;  // held; released when replaced
    bool caseSensitive = false;
};

}  // namespace kad
