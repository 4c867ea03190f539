// KaVectorSetOp.cpp - blocks of writes to several objects and properties.
#include "kad/transactions/KaVectorSetOp.hpp"

#include <new>

#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"
#include "transactions/OperationSupport.hpp"

namespace kad {

namespace {

// Writes a block of values, one for each pairing of an object with a property. The public
// constructors delegate to one that takes references to the nodes and copies the value pointers
// into rows; apply() then writes object by object, picking each object's row or the one shared
// row. Only pointers are kept, so the values must outlive any later apply().
int sVectorSetOpTypeIndex = 0;  // 0 until the first getTypeIndex()

}  // namespace

KaVectorSetOp::KaVectorSetOp(KaDatabaseClient* c, KaInterface* object, KaPropInfo** props,
                             void** values, int m)
    : KaVectorSetOp(c, &object, 1, props, m, &values, 1, false) {}

// With no row array passed, the delegate makes one row with one null slot, which the body fills.
KaVectorSetOp::KaVectorSetOp(KaDatabaseClient* c, KaInterface** objs, KaPropInfo* property,
                             void* value, int n)
    : KaVectorSetOp(c, objs, n, &property, 1, nullptr, 0, true) {
    // Built here: the shared row holds the one value.
    rows.front().front() = value;
}

KaVectorSetOp::KaVectorSetOp(KaDatabaseClient* c, KaInterface** objs, KaPropInfo** props,
                             void** values, int n, int m)
    : KaVectorSetOp(c, objs, n, props, m, &values, 1, true) {}

KaVectorSetOp::KaVectorSetOp(KaDatabaseClient* c, KaInterface** objs, KaPropInfo** props,
                             void*** rowValues, int n, int m)
    : KaVectorSetOp(c, objs, n, props, m, rowValues, n, false) {}

KaVectorSetOp::KaVectorSetOp(KaDatabaseClient* c, KaInterface** objs, int n, KaPropInfo** props,
                             int m, void*** rowValues, int rowCount, bool shared)
    : sharedRow(shared) {
    try {
        client = RecordedClient(c);
        // A null object keeps its place, so that index i still matches row i; apply() skips it.
        for (int i = 0; i < n; ++i) objects.push_back(NodeRef::share(objs ? objs[i] : nullptr));
        for (int j = 0; j < m; ++j)
            properties.push_back(
                NodeRef::share(props && props[j] ? props[j]->getInterface() : nullptr));
        // A missing row array (the one-value form) is filled in by the caller.
        rows.resize(rowCount > 0 ? static_cast<size_t>(rowCount) : 1,
                    std::vector<void*>(static_cast<size_t>(m > 0 ? m : 0), nullptr));
        for (int r = 0; rowValues && r < rowCount; ++r)
            for (int j = 0; j < m; ++j) rows[r][j] = rowValues[r] ? rowValues[r][j] : nullptr;
    } catch (const std::bad_alloc&) {
        // This class's destructor does not run when this constructor throws, so the node is given
        // up here.
        abandonNode();
        throw new OutOfMemoryException;
    } catch (...) {
        abandonNode();
        throw;
    }
}

KaVectorSetOp::~KaVectorSetOp() = default;

void KaVectorSetOp::apply(KaErrorStatus* status) {
    // The writes run listeners, which may destroy this operation: stop then.
    KaInterface* self = node;
    ExternalRefHold hold(self);
    KaDatabaseClient* writer = client.get();
    for (size_t i = 0; i < objects.size(); ++i) {
        for (size_t j = 0; j < properties.size(); ++j) {
            KaInterface* object = objects[i].get();
            KaPropInfo* prop = propertyOf(properties[j].get());
            if (!object || !prop) continue;
            // For object 2 and property 1 this is rows[2][1], or rows[0][1] when the row is
            // shared.
            void* v = rows[sharedRow ? 0 : i][j];
            // A fresh failure for each write: one that throws is passed to status and the
            // remaining writes still run.
            FirstFailure failure;
            failure.run([&] { object->setE(writer, prop, v, status); });
            failure.record(status);
            // The lists and rows may be gone with the operation; only the held node can still be
            // asked.
            if (self->isDestroyed()) return;
        }
    }
}

int KaVectorSetOp::getTypeIndex() {
    if (sVectorSetOpTypeIndex == 0) sVectorSetOpTypeIndex = getNextTypeIndex();
    return sVectorSetOpTypeIndex;
}

}  // namespace kad
