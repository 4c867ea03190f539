// The KaD benchmark rows done with Qt's QObject (QtCore, moc), each through
// Qt's own best public path and, where the row is about names, its by-name
// path. Listeners are lambdas connected with direct connections.
//
// Row                              here                                                pairs with KaD row
// BM_Create                        new/delete of a QObject subclass with three         create/destroy an instance with
//                                  Q_PROPERTYs (READ/WRITE/NOTIFY) at defaults         three properties
// BM_SetNoListener                 typed setter: compare, store, emit; nothing         set of a double, no listener
//                                  connected
// BM_SetOneListener                the same emitting to one lambda                     set of a double, one post-set listener
// BM_SetEqualSkipped               typed setter given the value it holds               set that AbortSet skips
// BM_SetMetaProperty               QMetaProperty::write, property looked up once       set through a descriptor, no listener
// BM_SetMetaPropertyOneListener    the same with one connected lambda                  set through a descriptor, one listener
// BM_SetByName                     QObject::setProperty("value", QVariant)             getProperty + set, no listener
// BM_SetByNameOneListener          the same with one connected lambda                  getProperty + set, one listener
// BM_Get                           QObject::property("value") -> QVariant, destroyed   get + release
// BM_GetMetaProperty               QMetaProperty::read                                 get + release through a descriptor
// BM_GetTyped                      typed getter                                        (floor of get)
// BM_FindProperty                  QMetaObject::indexOfProperty, 40-property class     getProperty by exact name
// BM_Deliver1 / 10                 emit changed(double) to 1 / 10 lambdas              listener delivery with 1 / 10 listeners
// BM_TreeDepthFirst                100,000 QObjects, walked through children() with    depth-first iteration (ns per node)
//                                  a reused explicit stack
// BM_TreeDepthFirstChurned         the same after build/destroy cycles                 depth-first iteration, recycled heap
// BM_TreeBreadthFirst              the same with a reused queue                        breadth-first iteration (ns per node)
// BM_TreeFindChildren              root->findChildren<QObject*>() (recursive)          (Qt's own whole-tree walk)
// BM_TreeBuildDestroy              new QObject(parent) per node, delete root           build and destroy the tree (ns per node)
//
// BM_UndoRecord                    QUndoStack::push of one value command               one set recorded in a transaction of
//                                  (push runs redo), per command, 10,000 commands      its own, committed and kept, per command
// BM_UndoUndoAll                   QUndoStack::undo, stepwise over the 10,000          undo of each transaction, newest first
// BM_UndoRedoAll                   QUndoStack::redo, stepwise                          redo of each transaction, oldest first
// BM_UndoCompressed                push of 1,000 commands that merge (same id()),      1,000 sets of one property in one
//                                  per command                                         transaction with compression, per set
//
// Qt has no lookup by unique prefix; KaD's prefix row has no Qt pair.
#include <benchmark/benchmark.h>

#include <QList>
#include <QMetaProperty>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVariant>
#include <vector>

#include "BenchNames.hpp"
#include "QtItems.hpp"

namespace kadbench {
namespace {

void BM_Create(benchmark::State& state) {
    for (auto _ : state) {
        QtItem* o = new QtItem;
        benchmark::DoNotOptimize(o);
        delete o;
    }
}
KADBENCH_ROW(BM_Create, "BM_Create", "qt");

void typedSet(benchmark::State& state, bool listener) {
    QtItem o;
    long calls = 0;
    if (listener) QObject::connect(&o, &QtItem::valueChanged, [&calls](double) { ++calls; });
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        o.setValue(v);
    }
    if (listener && calls == 0) state.SkipWithError("slot not called");
}
void BM_SetNoListener(benchmark::State& state) { typedSet(state, false); }
void BM_SetOneListener(benchmark::State& state) { typedSet(state, true); }
KADBENCH_ROW(BM_SetNoListener, "BM_SetNoListener", "qt");
KADBENCH_ROW(BM_SetOneListener, "BM_SetOneListener", "qt");

void BM_SetEqualSkipped(benchmark::State& state) {
    QtItem o;
    long calls = 0;
    QObject::connect(&o, &QtItem::valueChanged, [&calls](double) { ++calls; });
    o.setValue(2.0);
    double v = 2.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        o.setValue(v);
    }
    if (calls != 1) state.SkipWithError("equal set emitted");
}
KADBENCH_ROW(BM_SetEqualSkipped, "BM_SetEqualSkipped", "qt");

QMetaProperty valueProperty() {
    const QMetaObject& mo = QtItem::staticMetaObject;
    return mo.property(mo.indexOfProperty("value"));
}

void metaPropertySet(benchmark::State& state, bool listener) {
    QtItem o;
    long calls = 0;
    if (listener) QObject::connect(&o, &QtItem::valueChanged, [&calls](double) { ++calls; });
    const QMetaProperty mp = valueProperty();
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        mp.write(&o, QVariant(v));
    }
    if (o.value() != v || (listener && calls == 0)) state.SkipWithError("write failed");
}
void BM_SetMetaProperty(benchmark::State& state) { metaPropertySet(state, false); }
void BM_SetMetaPropertyOneListener(benchmark::State& state) { metaPropertySet(state, true); }
KADBENCH_ROW(BM_SetMetaProperty, "BM_SetMetaProperty", "qt");
KADBENCH_ROW(BM_SetMetaPropertyOneListener, "BM_SetMetaPropertyOneListener", "qt");

void setByName(benchmark::State& state, bool listener) {
    QtItem o;
    long calls = 0;
    if (listener) QObject::connect(&o, &QtItem::valueChanged, [&calls](double) { ++calls; });
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        o.setProperty("value", QVariant(v));
    }
    if (o.value() != v || (listener && calls == 0)) state.SkipWithError("setProperty failed");
}
void BM_SetByName(benchmark::State& state) { setByName(state, false); }
void BM_SetByNameOneListener(benchmark::State& state) { setByName(state, true); }
KADBENCH_ROW(BM_SetByName, "BM_SetByName", "qt");
KADBENCH_ROW(BM_SetByNameOneListener, "BM_SetByNameOneListener", "qt");

void BM_Get(benchmark::State& state) {
    QtItem o;
    for (auto _ : state) {
        QVariant v = o.property("value");
        benchmark::DoNotOptimize(v.toDouble());
    }
}
KADBENCH_ROW(BM_Get, "BM_Get", "qt");

void BM_GetMetaProperty(benchmark::State& state) {
    QtItem o;
    const QMetaProperty mp = valueProperty();
    for (auto _ : state) {
        QVariant v = mp.read(&o);
        benchmark::DoNotOptimize(v.toDouble());
    }
}
KADBENCH_ROW(BM_GetMetaProperty, "BM_GetMetaProperty", "qt");

void BM_GetTyped(benchmark::State& state) {
    QtItem o;
    QtItem* p = &o;
    benchmark::DoNotOptimize(p);
    for (auto _ : state) benchmark::DoNotOptimize(p->value());
}
KADBENCH_ROW(BM_GetTyped, "BM_GetTyped", "qt");

void BM_FindProperty(benchmark::State& state) {
    const QMetaObject& mo = QtWide::staticMetaObject;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mo.indexOfProperty(kWideNames[i]));
        i = (i + 1) % kWideNames.size();
    }
    if (mo.indexOfProperty("width") < 0) state.SkipWithError("property not found");
}
KADBENCH_ROW(BM_FindProperty, "BM_FindProperty", "qt");

void deliver(benchmark::State& state, int listeners) {
    QtItem o;
    long calls = 0;
    for (int k = 0; k < listeners; ++k)
        QObject::connect(&o, &QtItem::changed, [&calls](double) { ++calls; });
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        emit o.changed(v);
    }
    if (calls != static_cast<long>(state.iterations()) * listeners)
        state.SkipWithError("wrong number of calls");
}
void BM_Deliver1(benchmark::State& state) { deliver(state, 1); }
void BM_Deliver10(benchmark::State& state) { deliver(state, 10); }
KADBENCH_ROW(BM_Deliver1, "BM_Deliver1", "qt");
KADBENCH_ROW(BM_Deliver10, "BM_Deliver10", "qt");

// --- QObject tree ---------------------------------------------------------------

QObject* buildTree(std::vector<QObject*>& scratch) {
    scratch.clear();
    scratch.push_back(new QObject);
    for (std::size_t i = 1; i < kTreeNodes; ++i)
        scratch.push_back(new QObject(scratch[treeParent(i)]));
    return scratch[0];
}

void setPerNode(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTreeNodes));
    state.counters["nodes"] = static_cast<double>(kTreeNodes);
}

void depthFirst(benchmark::State& state, bool churn) {
    std::vector<QObject*> scratch;
    scratch.reserve(kTreeNodes);
    if (churn)
        for (int c = 0; c < kChurnCycles; ++c) delete buildTree(scratch);
    QObject* root = buildTree(scratch);
    std::vector<const QObject*> stack;
    stack.reserve(kTreeNodes);
    std::size_t visited = 0;
    for (auto _ : state) {
        visited = 0;
        stack.clear();
        stack.push_back(root);
        while (!stack.empty()) {
            const QObject* n = stack.back();
            stack.pop_back();
            ++visited;
            const QObjectList& kids = n->children();
            for (auto it = kids.crbegin(); it != kids.crend(); ++it) stack.push_back(*it);
        }
        benchmark::DoNotOptimize(visited);
    }
    if (visited != kTreeNodes) state.SkipWithError("wrong node count");
    setPerNode(state);
    delete root;
}
void BM_TreeDepthFirst(benchmark::State& state) { depthFirst(state, false); }
void BM_TreeDepthFirstChurned(benchmark::State& state) { depthFirst(state, true); }
KADBENCH_ROW(BM_TreeDepthFirst, "BM_TreeDepthFirst", "qt");
KADBENCH_ROW(BM_TreeDepthFirstChurned, "BM_TreeDepthFirstChurned", "qt");

void BM_TreeBreadthFirst(benchmark::State& state) {
    std::vector<QObject*> scratch;
    scratch.reserve(kTreeNodes);
    QObject* root = buildTree(scratch);
    std::vector<const QObject*> queue;
    queue.reserve(kTreeNodes);
    for (auto _ : state) {
        queue.clear();
        queue.push_back(root);
        for (std::size_t head = 0; head < queue.size(); ++head)
            for (const QObject* c : queue[head]->children()) queue.push_back(c);
        benchmark::DoNotOptimize(queue.size());
    }
    if (queue.size() != kTreeNodes) state.SkipWithError("wrong node count");
    setPerNode(state);
    delete root;
}
KADBENCH_ROW(BM_TreeBreadthFirst, "BM_TreeBreadthFirst", "qt");

void BM_TreeFindChildren(benchmark::State& state) {
    std::vector<QObject*> scratch;
    scratch.reserve(kTreeNodes);
    QObject* root = buildTree(scratch);
    qsizetype found = 0;
    for (auto _ : state) {
        found = root->findChildren<QObject*>().size();
        benchmark::DoNotOptimize(found);
    }
    if (found + 1 != static_cast<qsizetype>(kTreeNodes)) state.SkipWithError("wrong node count");
    setPerNode(state);
    delete root;
}
KADBENCH_ROW(BM_TreeFindChildren, "BM_TreeFindChildren", "qt");

void BM_TreeBuildDestroy(benchmark::State& state) {
    std::vector<QObject*> scratch;
    scratch.reserve(kTreeNodes);
    for (auto _ : state) delete buildTree(scratch);
    setPerNode(state);
}
KADBENCH_ROW(BM_TreeBuildDestroy, "BM_TreeBuildDestroy", "qt")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kadbench

namespace kadbench {
namespace {

// ---- Undo ---------------------------------------------------------------------------

constexpr int kCommands = 10'000;
constexpr int kCompressedSets = 1'000;

/// Sets the item's value; merges with a later command of the same kind when
/// `mergeable`.
class SetValueCommand final : public QUndoCommand {
public:
    SetValueCommand(QtItem* item, double newValue, bool mergeable)
        : item_(item),
          old_(item->value()),
          new_(newValue),
          mergeable_(mergeable) {}
    void redo() override { item_->setValue(new_); }
    void undo() override { item_->setValue(old_); }
    int id() const override { return mergeable_ ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override {
        new_ = static_cast<const SetValueCommand*>(other)->new_;
        return true;
    }

private:
    QtItem* item_;
    double old_, new_;
    bool mergeable_;
};

void pushCommands(QUndoStack& stack, QtItem& item, int count, bool mergeable) {
    for (int i = 0; i < count; ++i)
        stack.push(new SetValueCommand(&item, item.value() + 1.0, mergeable));
}

void BM_UndoRecord(benchmark::State& state) {
    QtItem item;
    QUndoStack stack;
    for (auto _ : state) {
        pushCommands(stack, item, kCommands, false);
        state.PauseTiming();
        stack.clear();
        state.ResumeTiming();
    }
    state.counters["nodes"] = kCommands;
}
KADBENCH_ROW(BM_UndoRecord, "BM_UndoRecord", "qt")->Unit(benchmark::kMillisecond);

void BM_UndoUndoAll(benchmark::State& state) {
    QtItem item;
    QUndoStack stack;
    bool restored = true;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = item.value();
        pushCommands(stack, item, kCommands, false);
        state.ResumeTiming();
        for (int i = 0; i < kCommands; ++i) stack.undo();
        state.PauseTiming();
        restored = restored && item.value() == before;
        stack.clear();
        state.ResumeTiming();
    }
    if (!restored) state.SkipWithError("undo did not restore the value");
    state.counters["nodes"] = kCommands;
}
KADBENCH_ROW(BM_UndoUndoAll, "BM_UndoUndoAll", "qt")->Unit(benchmark::kMillisecond);

void BM_UndoRedoAll(benchmark::State& state) {
    QtItem item;
    QUndoStack stack;
    for (auto _ : state) {
        state.PauseTiming();
        pushCommands(stack, item, kCommands, false);
        for (int i = 0; i < kCommands; ++i) stack.undo();
        state.ResumeTiming();
        for (int i = 0; i < kCommands; ++i) stack.redo();
        state.PauseTiming();
        stack.clear();
        item.setValue(0);
        state.ResumeTiming();
    }
    state.counters["nodes"] = kCommands;
}
KADBENCH_ROW(BM_UndoRedoAll, "BM_UndoRedoAll", "qt")->Unit(benchmark::kMillisecond);

void BM_UndoCompressed(benchmark::State& state) {
    QtItem item;
    QUndoStack stack;
    for (auto _ : state) {
        pushCommands(stack, item, kCompressedSets, true);
        state.PauseTiming();
        if (stack.count() != 1) state.SkipWithError("the commands did not merge");
        stack.clear();
        state.ResumeTiming();
    }
    state.counters["nodes"] = kCompressedSets;
}
KADBENCH_ROW(BM_UndoCompressed, "BM_UndoCompressed", "qt")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kadbench

BENCHMARK_MAIN();
