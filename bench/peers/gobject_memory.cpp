// Bytes per node with GObject, beside plain_memory, qt_memory and kad_memory:
//   tree_node         a GNode of the 100,000-node benchmark tree (links and a
//                     data pointer only; no object attached);
//   instance          a BenchItem (three properties at construct defaults);
//   first_listener    one "notify::value" handler connected on each item;
//   further_listener  each of nine more handlers on each item.
// Each figure is the change in RSS (and in malloc's bytes in use) over
// kMemoryInstances things, divided by their number. Output is JSON.
#include <vector>

#include "BenchNames.hpp"
#include "GObjectItems.hpp"
#include "Memory.hpp"

using namespace kadbench;

namespace {
void onNotify(GObject*, GParamSpec*, gpointer data) { ++*static_cast<long*>(data); }
}  // namespace

int main() {
    std::vector<MemoryRow> rows;
    std::vector<GNode*> nodes;
    nodes.reserve(kTreeNodes);
    std::vector<BenchItem*> items;
    items.reserve(kMemoryInstances);
    long calls = 0;
    {  // warm the type system and the allocators
        BenchItem* o = BENCH_ITEM(g_object_new(BENCH_TYPE_ITEM, nullptr));
        g_signal_connect(o, "notify::value", G_CALLBACK(onNotify), &calls);
        g_object_unref(o);
        g_node_destroy(g_node_new(nullptr));
    }

    MemorySample before = sampleMemory();
    nodes.push_back(g_node_new(GSIZE_TO_POINTER(0)));
    for (std::size_t i = 1; i < kTreeNodes; ++i)
        nodes.push_back(g_node_append(nodes[treeParent(i)], g_node_new(GSIZE_TO_POINTER(i))));
    rows.push_back(
        memoryRow("tree_node", "GNode (links only)", before, sampleMemory(), kTreeNodes));

    before = sampleMemory();
    for (std::size_t i = 0; i < kMemoryInstances; ++i)
        items.push_back(BENCH_ITEM(g_object_new(BENCH_TYPE_ITEM, nullptr)));
    rows.push_back(memoryRow("instance", "GObject, three construct properties", before,
                             sampleMemory(), kMemoryInstances));

    before = sampleMemory();
    for (BenchItem* o : items) g_signal_connect(o, "notify::value", G_CALLBACK(onNotify), &calls);
    rows.push_back(memoryRow("first_listener", "first notify::value handler", before,
                             sampleMemory(), kMemoryInstances));

    before = sampleMemory();
    for (int k = 0; k < 9; ++k)
        for (BenchItem* o : items)
            g_signal_connect(o, "notify::value", G_CALLBACK(onNotify), &calls);
    rows.push_back(memoryRow("further_listener", "each further notify::value handler", before,
                             sampleMemory(), 9 * kMemoryInstances));

    writeMemoryJson("gobject", kMemoryInstances, rows);
    for (BenchItem* o : items) g_object_unref(o);
    g_node_destroy(nodes[0]);
    return 0;
}
