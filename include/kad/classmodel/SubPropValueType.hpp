// SubPropValueType.hpp - the values of a property's fields: sub-property value records.
//
// Reading a field through its mirror descriptor (KaSubPropInfo) gives a
// record: the field's value together with what was borrowed to reach it (the
// owner property's value and a short-lived node wrapping it). The record is
// handed back like any value, with release on the instance or destroy on the
// type, and that returns what it borrowed. A detached record (made by copy()
// or by newRecord) holds a field value of its own, which it destroys: it is
// what a caller passes to write a field.
#pragma once

#include "kad/Export.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/types/KaDataType.hpp"
#include "kad/types/TypeCapabilities.hpp"

namespace kad {

class KaDatabaseClient;
class KaInterface;
class KaPropInfo;

/// A sub-property value record. Only the data type and the field value are
/// set in a detached record.
struct KAD_API SubPropValue : HostAllocated {
    KaDatabaseClient* client = nullptr;  // used to read it
    KaPropInfo* owner = nullptr;         // the property whose value holds the field
    KaPropInfo* base = nullptr;          // the field's descriptor in the plain class
    NodeRef instance;                    // the instance read (kept readable until release)
    NodeRef temporaryNode;               // wraps the owner value with the field's class
    KaDataType* dataType = nullptr;      // of the field value
    void* ownerValue = nullptr;          // the owner property's value, read from the instance
    void* fieldValue = nullptr;  // borrowed through the temporary node, or owned when detached
};

class KAD_API SubPropValueType final : public KaDataType,
                                       public TarselConversion,
                                       public HostAllocated {
public:
    /// Wraps the field type `wrapped` (may be null).
    explicit SubPropValueType(KaDataType* wrapped);

    KaDataType* getWrappedType() const { return wrapped_; }
    /// A detached record of `fieldType` that owns `fieldValue`. Throws
    /// OutOfMemoryException*, and then `fieldValue` stays the caller's.
    static SubPropValue* newRecord(KaDataType* fieldType, void* fieldValue);
    /// The field value of a record, or null.
    static void* fieldValueOf(void* record) {
        return record ? static_cast<SubPropValue*>(record)->fieldValue : nullptr;
    }
    /// Returns what a record borrowed, or destroys the value a detached one
    /// owns, and frees it. Null is ignored.
    static void releaseRecord(SubPropValue* record) noexcept;

    const char* getDeclarationName() override { return "SubPropValue"; }
    const char* getName() override { return "SubPropValue"; }
    const char* getCategoryName() override { return "Fundamental"; }
    int getStorageCategory() override { return kStorageObject; }
    int getSizeInBits() override { return -1; }
    int getValueSizeInBytes(void*) override { return -1; }
    bool isEnumeration() override { return false; }
    bool isArray() override { return false; }
    void* convertFrom(const char*, void*) override { return nullptr; }
    /// The wrapped type's answer for the field value; a null record is accepted.
    Exception* checkValue(void* record) override;
    /// Compares the field values; a null record counts as a null field value.
    bool isEqual(void* a, void* b) override;
    /// The wrapped type's order of two non-null field values; otherwise 0 when
    /// equal, 2 when not.
    int compare(void* a, void* b) override;
    /// A detached record with a copy of the field value (null for null).
    void* copy(void* record) override;
    void destroy(void* record) override { releaseRecord(static_cast<SubPropValue*>(record)); }
    /// This object when the wrapped type converts to host arrays, else null.
    TarselConversion* getTarselConversion() override;

    /// A detached record with the wrapped type's conversion of `array`, or
    /// null when the wrapped type has no conversion.
    void* convertFromTarsel(HostArray* array) override;
    /// The wrapped type's conversion of the field value, or null.
    HostArray* convertToTarsel(void* record) override;

private:
    KaDataType* wrapped_;
};

}  // namespace kad
