// KaSetOp.hpp - the operation that records one property write.
//
// The operation keeps copies of the value written and, when it is reversible,
// of the value it replaced, together with references on the instance and on
// the property's descriptor node. Values of the library's number types are
// kept in the operation itself rather than in cells of their own. apply writes the new value again,
// applyInverse the old one; both do nothing once the instance or the
// descriptor has gone. The writes run listeners.
#pragma once

#include <cstdint>
#include <memory>

#include "kad/Export.hpp"
#include "kad/instances/NodeRef.hpp"
#include "kad/transactions/KaOperation.hpp"
#include "kad/transactions/RecordedClient.hpp"

namespace kad {

class KaClass;
class KaDataType;
class KaPropInfo;

class KAD_API KaSetOp : public KaOperation {
public:
    /// An irreversible write of `newValue` (copied). Throws OutOfMemoryException*.
    KaSetOp(KaDatabaseClient* client, KaInterface* object, KaPropInfo* property, void* newValue);
    /// A reversible write: `oldValue` (copied) is what undo puts back.
    KaSetOp(KaDatabaseClient* client, KaInterface* object, KaPropInfo* property, void* newValue,
            void* oldValue);
    ~KaSetOp() override;

    /// Writes the new value (failures go to `status`).
    void apply(KaErrorStatus* status) override;
    /// Writes the old value; nothing without one.
    void applyInverse(KaErrorStatus* status) override;
    int getTypeIndex() override;
    /// The type index of set operations.
    static int staticTypeIndex();
    /// Absorbs a later write of the same object and property whose kind
    /// (with or without old value) is the same: `later` takes over this
    /// operation's old value, and the caller destroys this operation.
    bool compressWith(KaOperation* later) override;
    /// True when the old value was recorded.
    bool isReversible() override { return hasOldValue; }

    /// Whether this records a write of `prop` of `obj`, with an old value
    /// exactly when `withOld`: a later such write can be absorbed.
    bool records(KaInterface* obj, KaPropInfo* prop, bool withOld) const;
    /// Takes a copy of `value` as the new value (a later write absorbed in
    /// place). Throws OutOfMemoryException*, keeping the old one.
    void replaceNewValue(void* value);

    /// "SetOp", the class of set operations' nodes (an operation class whose
    /// properties "OldValue", "NewValue", "Object" and "Property" show what
    /// was recorded and cannot be written): made on first use, never freed.
    static KaClass* getSetOpClass();
    /// Deletes the operation, or, while one of its writes is running (a
    /// listener of that write destroyed the node), once the write is done:
    /// the value being written stays valid until then. For the node's class.
    void destroyWhenIdle() noexcept;

    KaInterface* getObject() const { return object.get(); }
    KaInterface* getPropertyNode() const { return propertyNode.get(); }
    KaDataType* getDataType() const { return dataType; }
    void* getNewValue() const { return newValue; }
    void* getOldValue() const { return oldValue; }
    bool getHasOldValue() const { return hasOldValue; }

private:
    KaSetOp(KaDatabaseClient* client, KaInterface* object, KaPropInfo* property, void* newValue,
            void* oldValue, bool withOld);
    void write(void* value, KaErrorStatus* status);
    /// A copy of `value` owned by this operation: in `cell` for the number
    /// types, else the data type's copy. Throws OutOfMemoryException*.
    void* keep(void* value, unsigned char* cell);
    /// Frees a value made by keep (in `cell` or the data type's).
    void drop(void* value, const unsigned char* cell) noexcept;

    RecordedClient client;           // copy of the writer's client
    NodeRef object;                  // the written instance
    NodeRef propertyNode;            // the descriptor's node
    KaDataType* dataType = nullptr;  // the property's type for the object; not owned
    void* newValue = nullptr;        // owned copy
    void* oldValue = nullptr;        // owned copy, or null
    bool hasOldValue = false;
    // A number type's values live here; inlineWidth is their size in bytes,
    // 0 for the other types, whose values the data type copies.
    std::uint8_t inlineWidth = 0;
    bool orphaned = false;  // the node has gone while a write ran
    int writes = 0;         // writes running, nested ones included
    alignas(8) unsigned char newCell[8];
    alignas(8) unsigned char oldCell[8];
};

}  // namespace kad
