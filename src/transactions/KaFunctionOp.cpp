// KaFunctionOp.cpp - writes computed from the values they replace.
#include "kad/transactions/KaFunctionOp.hpp"

#include <new>

#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/foundation/FirstFailure.hpp"
#include "kad/foundation/HostAllocated.hpp"
#include "kad/instances/ExternalRefHold.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/types/KaDataType.hpp"
#include "transactions/OperationSupport.hpp"

namespace kad {

// Replays or reverses writes whose new values are computed from the values in place. The
// constructor shares the nodes of the objects and properties, and apply() and applyInverse() both
// go through run(), which reads one object's properties, passes them to the forward or inverse
// function, writes the results and frees both sets. No value is kept between runs, so an undo
// works on whatever the properties hold at that moment.
KaFunctionOp::KaFunctionOp(KaDatabaseClient* c, KaInterface** objs, KaPropInfo** props, int n,
                           int m) {
    try {
        client = RecordedClient(c);
        for (int i = 0; i < n; ++i) objects.push_back(NodeRef::share(objs ? objs[i] : nullptr));
        for (int j = 0; j < m; ++j)
            properties.push_back(
                NodeRef::share(props && props[j] ? props[j]->getInterface() : nullptr));
    } catch (const std::bad_alloc&) {
        // Only the base destructor runs when this constructor throws, and it frees just the name,
        // so the node must be given up here.
        abandonNode();
        throw new OutOfMemoryException;
    } catch (...) {
        abandonNode();
        throw;
    }
}

KaFunctionOp::KaFunctionOp(KaDatabaseClient* c, KaInterface** objs, KaPropInfo* property, int n)
    : KaFunctionOp(c, objs, &property, n, 1) {}

KaFunctionOp::~KaFunctionOp() = default;

void KaFunctionOp::apply(KaErrorStatus* status) { run(false, status); }

void KaFunctionOp::applyInverse(KaErrorStatus* status) { run(true, status); }

void KaFunctionOp::run(bool inverse, KaErrorStatus* status) {
    if (objects.empty() || properties.empty()) return;
    KaInterface* self = node;
    ExternalRefHold hold(self);
    KaDatabaseClient* writer = client.get();
    const size_t m = properties.size();
    std::vector<KaPropInfo*> props(m);
    std::vector<void*> read(m);
    for (size_t i = 0; i < objects.size(); ++i) {
        KaInterface* object = objects[i].get();
        if (!object || object->isDestroyed()) continue;
        ExternalRefHold holdObject(object);
        // Looked up again for each object, since the writes to the previous one may have run
        // listeners that changed the descriptors.
        for (size_t j = 0; j < m; ++j) props[j] = propertyOf(properties[j].get());
        FirstFailure failure;
        void** written = nullptr;
        void* single = nullptr;
        failure.run([&] {
            for (size_t j = 0; j < m; ++j)
                read[j] = props[j] ? props[j]->getValueE(writer, object, status) : nullptr;
            if (m == 1) {
                single = inverse ? applyInverseFunction(read[0]) : applyFunction(read[0]);
                // Points at a local, which is why the release below skips this case; an array from
                // the plural functions is released.
                written = &single;
            } else {
                written =
                    inverse ? applyInverseFunctions(read.data()) : applyFunctions(read.data());
            }
            for (size_t j = 0; written && j < m; ++j)
                if (props[j]) props[j]->setValueE(writer, object, written[j], status);
        });
        // The values read go back to their descriptors; the new ones are ours.
        for (size_t j = 0; j < m; ++j) {
            if (!props[j]) continue;
            // Runs guarded, so that one failing release does not keep the remaining values from
            // being freed.
            if (read[j]) failure.run([&] { props[j]->releaseValue(writer, object, read[j]); });
            if (written && written[j]) {
                if (KaDataType* type = props[j]->getDataType(object)) type->destroy(written[j]);
            }
            // Cleared so that a read failing on the next object cannot leave this pointer to be
            // released twice.
            read[j] = nullptr;
        }
        if (written && written != &single) releaseAllocated(written);
        failure.record(status);
        // A listener may have destroyed the node, and this operation with it: no member may be
        // touched after that.
        if (self->isDestroyed()) return;
    }
}

}  // namespace kad
