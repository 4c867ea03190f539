// Bytes per node with Qt's QObject, beside plain_memory, gobject_memory and
// kad_memory:
//   tree_node         a plain QObject in the 100,000-node benchmark tree;
//   instance          a QtItem (three Q_PROPERTYs at defaults), no parent;
//   first_listener    one lambda connected to valueChanged on each item;
//   further_listener  each of nine more lambdas on each item.
// Each figure is the change in RSS (and in malloc's bytes in use) over
// kMemoryInstances things, divided by their number. Output is JSON.
#include <vector>

#include "BenchNames.hpp"
#include "Memory.hpp"
#include "QtItems.hpp"

using namespace kadbench;

int main() {
    std::vector<MemoryRow> rows;
    std::vector<QObject*> nodes;
    nodes.reserve(kTreeNodes);
    std::vector<QtItem*> items;
    items.reserve(kMemoryInstances);
    long calls = 0;
    {  // warm the allocator and Qt's statics
        QtItem o;
        QObject::connect(&o, &QtItem::valueChanged, [&calls](double) { ++calls; });
        QObject parent;
        new QObject(&parent);
    }

    MemorySample before = sampleMemory();
    nodes.push_back(new QObject);
    for (std::size_t i = 1; i < kTreeNodes; ++i) nodes.push_back(new QObject(nodes[treeParent(i)]));
    rows.push_back(
        memoryRow("tree_node", "QObject with a parent", before, sampleMemory(), kTreeNodes));

    before = sampleMemory();
    for (std::size_t i = 0; i < kMemoryInstances; ++i) items.push_back(new QtItem);
    rows.push_back(memoryRow("instance", "QObject subclass, three Q_PROPERTYs", before,
                             sampleMemory(), kMemoryInstances));

    before = sampleMemory();
    for (QtItem* o : items)
        QObject::connect(o, &QtItem::valueChanged, [&calls](double) { ++calls; });
    rows.push_back(memoryRow("first_listener", "first connected lambda", before, sampleMemory(),
                             kMemoryInstances));

    before = sampleMemory();
    for (int k = 0; k < 9; ++k)
        for (QtItem* o : items)
            QObject::connect(o, &QtItem::valueChanged, [&calls](double) { ++calls; });
    rows.push_back(memoryRow("further_listener", "each further connected lambda", before,
                             sampleMemory(), 9 * kMemoryInstances));

    writeMemoryJson("qt", kMemoryInstances, rows);
    for (QtItem* o : items) delete o;
    delete nodes[0];
    return 0;
}
