// Bytes per node of KaD, beside plain_memory, gobject_memory and qt_memory:
//   tree_node         a node of the 100,000-node benchmark tree;
//   instance          a node standing for an object, no property set, no listener;
//   first_listener    one listener registered on each node for one event;
//   further_listener  a second listener on each node for the same event.
// Each figure is the change in RSS (and in malloc's bytes in use) over
// kMemoryInstances things, divided by their number. Output is JSON.
#include <memory>
#include <vector>

#include "BenchNames.hpp"
#include "Memory.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/host/Allocator.hpp"
#include "kad/instances/KaInterface.hpp"

using namespace kadbench;
using kad::KaInterface;

namespace {

KaInterface* newNode() { return new KaInterface(nullptr, nullptr, nullptr, kad::kSubTypeLibrary); }

// Node blocks come from the default allocator's pool, which malloc's
// statistics do not count: its bytes in use join the heap figure.
MemorySample sampleKadMemory() {
    MemorySample s = sampleMemory();
    s.heap += static_cast<long long>(kad::defaultAllocatorPooledBytes());
    return s;
}

struct NullListener final : kad::KaListener {
    bool handleEvent(kad::KaEvent*) override { return true; }
};

}  // namespace

int main() {
    std::vector<MemoryRow> rows;
    std::vector<KaInterface*> nodes(kTreeNodes);
    KaInterface::releaseReference(newNode());  // warm the allocator

    std::vector<KaInterface*> items;
    items.reserve(kMemoryInstances);
    MemorySample before = sampleKadMemory();
    for (std::size_t i = 0; i < kMemoryInstances; ++i) items.push_back(newNode());
    rows.push_back(memoryRow("instance", "node of an object, nothing set", before,
                             sampleKadMemory(), kMemoryInstances));

    kad::KaEventInfo* info = KaInterface::objectChildAddedEvent();
    std::unique_ptr<NullListener[]> first(new NullListener[kMemoryInstances]);
    std::unique_ptr<NullListener[]> second(new NullListener[kMemoryInstances]);
    before = sampleKadMemory();
    for (std::size_t i = 0; i < kMemoryInstances; ++i)
        items[i]->addListener(&first[i], items[i], info);
    rows.push_back(memoryRow("first_listener", "listener manager, list and entry for one event",
                             before, sampleKadMemory(), kMemoryInstances));
    before = sampleKadMemory();
    for (std::size_t i = 0; i < kMemoryInstances; ++i)
        items[i]->addListener(&second[i], items[i], info);
    rows.push_back(memoryRow("further_listener", "one more listener on the same list", before,
                             sampleKadMemory(), kMemoryInstances));

    before = sampleKadMemory();
    nodes[0] = newNode();
    for (std::size_t i = 1; i < kTreeNodes; ++i) {
        nodes[i] = newNode();
        nodes[i]->addBelow(nodes[treeParent(i)]);
        KaInterface::releaseReference(nodes[i]);
    }
    rows.push_back(memoryRow("tree_node", "node in a tree (parent ring, stop node on inner nodes)",
                             before, sampleKadMemory(), kTreeNodes));
    KaInterface::releaseReference(nodes[0]);

    writeMemoryJson("kad", kMemoryInstances, rows);
    for (std::size_t i = 0; i < kMemoryInstances; ++i) {
        items[i]->removeListener(&first[i], items[i], info);
        items[i]->removeListener(&second[i], items[i], info);
        KaInterface::releaseReference(items[i]);
    }
    return 0;
}
