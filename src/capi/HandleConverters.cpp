// HandleConverters.cpp - the host's converters between its numeric handles and nodes.
//
// Two process-wide lists, asked in the order the converters were added. They
// live until the library is unloaded.
#include <algorithm>
#include <new>
#include <vector>

#include "foundation/Precondition.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/kad.h"

namespace {

std::vector<KaiHandleToInterfaceFcn>& handleToNodeConverters() {
    static std::vector<KaiHandleToInterfaceFcn> converters;
    return converters;
}

std::vector<KaiInterfaceToHandleFcn>& nodeToHandleConverters() {
    static std::vector<KaiInterfaceToHandleFcn> converters;
    return converters;
}

template <typename Fcn>
void addOnce(std::vector<Fcn>& converters, Fcn converter) {
    if (std::find(converters.begin(), converters.end(), converter) != converters.end()) return;
    try {
        converters.push_back(converter);
    } catch (const std::bad_alloc&) {
        throw new kad::OutOfMemoryException;
    }
}

}  // namespace

extern "C" {

KAD_C_API void kaiSetHandleToKaInterfaceConverter(KaiHandleToInterfaceFcn converter) {
    if (!kad::kadCheck(converter != nullptr, "kaiSetHandleToKaInterfaceConverter",
                       "converter != NULL"))
        return;
    addOnce(handleToNodeConverters(), converter);
}

KAD_C_API void kaiSetKaInterfaceToHandleConverter(KaiInterfaceToHandleFcn converter) {
    if (!kad::kadCheck(converter != nullptr, "kaiSetKaInterfaceToHandleConverter",
                       "converter != NULL"))
        return;
    addOnce(nodeToHandleConverters(), converter);
}

KAD_C_API KaInterface* kaiConvertHandleToKaInterface(double handle) {
    // By index: a converter may add converters while it runs.
    auto& converters = handleToNodeConverters();
    for (std::size_t i = 0; i < converters.size(); ++i)
        if (KaInterface* node = converters[i](handle)) return node;
    return nullptr;
}

KAD_C_API double kaiConvertKaInterfaceToHandle(KaInterface* node) {
    if (!node) return -1.0;
    auto& converters = nodeToHandleConverters();
    for (std::size_t i = 0; i < converters.size(); ++i) {
        const double handle = converters[i](node);
        if (handle != -1.0) return handle;
    }
    return -1.0;
}

}  // extern "C"
