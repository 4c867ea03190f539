// KaSetOp.cpp - recorded property writes: replay, reversal and compression.
#include "kad/transactions/KaSetOp.hpp"

#include <cstring>

#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaDataType.hpp"
#include "kad/types/NumberTypes.hpp"
#include "transactions/OperationSupport.hpp"

namespace kad {

namespace {

int sSetOpTypeIndex = 0;  // 0 until the first getTypeIndex()

/// The width of a value of `type` when it is one of the number types, whose
/// values are plain cells of that many bytes; 0 for every other type, whose
/// copies go through the type. A recorder sees the same few types over and
/// over: the last answer is kept (operations run on the host's thread only).
std::uint8_t inlineWidthOf(KaDataType* type) {
    static KaDataType* lastType = nullptr;
    static std::uint8_t lastWidth = 0;
    if (type == lastType) return lastWidth;
    std::uint8_t width = 0;
    if (dynamic_cast<CellDataType*>(type)) {
        switch (type->getStorageCategory()) {
            case kStorageUnsigned8:
            case kStorageSigned8:
                width = 1;
                break;
            case kStorage16:
                width = 2;
                break;
            case kStorageInt32:
            case kStorageFloat32:
                width = 4;
                break;
            case kStorageInt64:
            case kStorageFloat64:
                width = 8;
                break;
            default:
                break;  // not a number cell: copied through the type
        }
    }
    lastType = type;
    lastWidth = width;
    return width;
}

/// Copies a number cell of `width` bytes (1, 2, 4 or 8).
void copyCell(void* to, const void* from, std::uint8_t width) {
    switch (width) {
        case 1:
            std::memcpy(to, from, 1);
            break;
        case 2:
            std::memcpy(to, from, 2);
            break;
        case 4:
            std::memcpy(to, from, 4);
            break;
        default:
            std::memcpy(to, from, 8);
            break;
    }
}

}  // namespace

KaSetOp::KaSetOp(KaDatabaseClient* c, KaInterface* o, KaPropInfo* p, void* newV)
    : KaSetOp(c, o, p, newV, nullptr, false) {}

KaSetOp::KaSetOp(KaDatabaseClient* c, KaInterface* o, KaPropInfo* p, void* newV, void* oldV)
    : KaSetOp(c, o, p, newV, oldV, true) {}

KaSetOp::KaSetOp(KaDatabaseClient* c, KaInterface* o, KaPropInfo* p, void* newV, void* oldV,
                 bool withOld)
    : KaOperation(getSetOpClass()) {
    try {
        client = RecordedClient(c);
        object = NodeRef::share(o);
        propertyNode = NodeRef::share(p ? p->getInterface() : nullptr);
        dataType = p ? p->getDataType(o) : nullptr;
        if (dataType) {
            inlineWidth = inlineWidthOf(dataType);
            newValue = keep(newV, newCell);
            if (withOld) oldValue = keep(oldV, oldCell);
        }
        hasOldValue = withOld;
    } catch (...) {
        drop(newValue, newCell);
        drop(oldValue, oldCell);
        abandonNode();
        throw;
    }
}

KaSetOp::~KaSetOp() {
    drop(newValue, newCell);
    drop(oldValue, oldCell);
}

void* KaSetOp::keep(void* value, unsigned char* cell) {
    if (!inlineWidth) return dataType->copy(value);
    if (!value) return nullptr;
    if (value != cell) copyCell(cell, value, inlineWidth);
    return cell;
}

void KaSetOp::drop(void* value, const unsigned char* cell) noexcept {
    if (value && value != cell && dataType) dataType->destroy(value);
}

void KaSetOp::write(void* value, KaErrorStatus* status) {
    KaInterface* obj = object.get();
    KaInterface* propNode = propertyNode.get();
    KaPropInfo* prop = propertyOf(propNode);
    if (!obj || obj->isDestroyed() || !prop) return;
    // The write runs listeners, which may destroy this operation's node.
    // The operation itself stays until the write is done (destroyWhenIdle):
    // `value`, which is its own, and its references on the instance and the
    // descriptor's node remain valid throughout.
    ++writes;
    FirstFailure failure;
    failure.run([&] { switchListeners(obj, prop, false); });
    failure.run([&] { obj->setE(client.get(), prop, value, status); });
    failure.run([&] { switchListeners(obj, propertyOf(propNode), true); });
    if (failure.failed()) failure.record(status);
    if (--writes == 0 && orphaned) delete this;
}

void KaSetOp::destroyWhenIdle() noexcept {
    if (writes > 0)
        orphaned = true;
    else
        delete this;
}

void KaSetOp::apply(KaErrorStatus* status) { write(newValue, status); }

void KaSetOp::applyInverse(KaErrorStatus* status) {
    // Without the old value there is nothing to put back: the value stays.
    if (hasOldValue) write(oldValue, status);
}

bool KaSetOp::records(KaInterface* obj, KaPropInfo* prop, bool withOld) const {
    return object.get() == obj && prop && propertyNode.get() == prop->getInterface() &&
           hasOldValue == withOld;
}

void KaSetOp::replaceNewValue(void* value) {
    if (!dataType) return;
    if (inlineWidth) {
        newValue = keep(value, newCell);
        return;
    }
    void* copy = dataType->copy(value);
    drop(newValue, newCell);
    newValue = copy;
}

int KaSetOp::getTypeIndex() { return staticTypeIndex(); }

int KaSetOp::staticTypeIndex() {
    if (sSetOpTypeIndex == 0) sSetOpTypeIndex = getNextTypeIndex();
    return sSetOpTypeIndex;
}

bool KaSetOp::compressWith(KaOperation* later) {
    auto* next = dynamic_cast<KaSetOp*>(later);
    if (!next || next == this) return false;
    if (next->object.get() != object.get() || next->propertyNode.get() != propertyNode.get() ||
        next->hasOldValue != hasOldValue)
        return false;
    next->drop(next->oldValue, next->oldCell);
    next->oldValue = nullptr;
    if (oldValue == oldCell) {
        // Kept in place: the bytes move, as this operation is about to go.
        std::memcpy(next->oldCell, oldCell, sizeof oldCell);
        next->oldValue = next->oldCell;
    } else {
        next->oldValue = oldValue;
    }
    oldValue = nullptr;
    return true;
}

}  // namespace kad
