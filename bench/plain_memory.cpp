// Bytes per node of the plain C++ floor, beside the same figures from
// gobject_memory, qt_memory and kad_memory (bench/report.py pairs them):
//   tree_node       a node of the 100,000-node benchmark tree;
//   instance        an item with three properties at their default values;
//   first_listener  one listener on each item (stored inline in its std::function).
// Each figure is the change in RSS (and in malloc's bytes in use) over
// kMemoryInstances things, divided by their number. Output is JSON.
#include <vector>

#include "BenchNames.hpp"
#include "Memory.hpp"
#include "PlainObjects.hpp"

using namespace kadbench;

int main() {
    std::vector<MemoryRow> rows;
    std::vector<PlainNode*> scratch;
    scratch.reserve(kTreeNodes);
    std::vector<PlainItem*> items;
    items.reserve(kMemoryInstances);
    delete makePlainItem();  // warm the allocator

    MemorySample before = sampleMemory();
    PlainNode* root = buildPlainTree(scratch);
    rows.push_back(memoryRow("tree_node", "node of a first-child/next-sibling tree", before,
                             sampleMemory(), kTreeNodes));

    before = sampleMemory();
    for (std::size_t i = 0; i < kMemoryInstances; ++i) items.push_back(makePlainItem());
    rows.push_back(memoryRow("instance", "object with three members at defaults", before,
                             sampleMemory(), kMemoryInstances));

    long calls = 0;
    before = sampleMemory();
    for (PlainItem* p : items) p->listener = [&calls](PlainItem&, double) { ++calls; };
    rows.push_back(memoryRow("first_listener", "std::function member assigned a lambda", before,
                             sampleMemory(), kMemoryInstances));

    writeMemoryJson("plain", kMemoryInstances, rows);
    for (PlainItem* p : items) delete p;
    destroyPlainTree(root);
    return 0;
}
