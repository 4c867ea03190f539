// The KaD benchmark rows done with GObject (GLib), each through GObject's own
// best public path and, where the row is about names, its by-name path.
//
// Row                              here                                                pairs with KaD row
// BM_Create                        g_object_new + g_object_unref, three properties     create/destroy an instance with
//                                  (double, int, string) applied as construct defaults three properties
// BM_SetNoListener                 typed setter: compare, store,                       set of a double, no listener
//                                  g_object_notify_by_pspec; no handler
// BM_SetOneListener                the same with one "notify::value" handler           set of a double, one post-set listener
// BM_SetEqualSkipped               typed setter given the value it holds               set that AbortSet skips
// BM_SetByName                     g_object_set_property("value"), no handler          getProperty + set, no listener
// BM_SetByNameOneListener          the same with one "notify::value" handler           getProperty + set, one listener
// BM_Get                           g_object_get_property into a fresh GValue,          get + release
//                                  g_value_unset
// BM_GetTyped                      typed getter                                        (floor of get)
// BM_FindProperty                  g_object_class_find_property, 40-property class     getProperty by exact name
// BM_Deliver1 / 10                 g_signal_emit, one double argument, 1 / 10 handlers listener delivery with 1 / 10 listeners
// BM_TreeDepthFirst                GNode, 100,000 nodes, g_node_traverse G_PRE_ORDER   depth-first iteration (ns per node)
// BM_TreeDepthFirstChurned         the same after build/destroy cycles                 depth-first iteration, recycled heap
// BM_TreeBreadthFirst              g_node_traverse G_LEVEL_ORDER                       breadth-first iteration (ns per node)
// BM_TreeBuildDestroy              g_node_new + g_node_append, g_node_destroy          build and destroy the tree (ns per node)
//
// GObject has no lookup by unique prefix; KaD's prefix row has no GObject pair.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchNames.hpp"
#include "GObjectItems.hpp"

namespace kadbench {
namespace {

BenchItem* newItem() { return BENCH_ITEM(g_object_new(BENCH_TYPE_ITEM, nullptr)); }

void onNotify(GObject*, GParamSpec*, gpointer data) { ++*static_cast<long*>(data); }
void onChanged(BenchItem*, double, gpointer data) { ++*static_cast<long*>(data); }

void BM_Create(benchmark::State& state) {
    g_object_unref(newItem());  // class initialisation outside the loop
    for (auto _ : state) {
        BenchItem* o = newItem();
        benchmark::DoNotOptimize(o);
        g_object_unref(o);
    }
}
KADBENCH_ROW(BM_Create, "BM_Create", "gobject");

void typedSet(benchmark::State& state, bool handler) {
    BenchItem* o = newItem();
    long calls = 0;
    if (handler) g_signal_connect(o, "notify::value", G_CALLBACK(onNotify), &calls);
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        bench_item_set_value(o, v);
    }
    if (handler && calls == 0) state.SkipWithError("handler not called");
    g_object_unref(o);
}
void BM_SetNoListener(benchmark::State& state) { typedSet(state, false); }
void BM_SetOneListener(benchmark::State& state) { typedSet(state, true); }
KADBENCH_ROW(BM_SetNoListener, "BM_SetNoListener", "gobject");
KADBENCH_ROW(BM_SetOneListener, "BM_SetOneListener", "gobject");

void BM_SetEqualSkipped(benchmark::State& state) {
    BenchItem* o = newItem();
    long calls = 0;
    g_signal_connect(o, "notify::value", G_CALLBACK(onNotify), &calls);
    bench_item_set_value(o, 2.0);
    double v = 2.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        bench_item_set_value(o, v);
    }
    if (calls != 1) state.SkipWithError("equal set notified");
    g_object_unref(o);
}
KADBENCH_ROW(BM_SetEqualSkipped, "BM_SetEqualSkipped", "gobject");

void setByName(benchmark::State& state, bool handler) {
    BenchItem* o = newItem();
    long calls = 0;
    if (handler) g_signal_connect(o, "notify::value", G_CALLBACK(onNotify), &calls);
    GValue gv = G_VALUE_INIT;
    g_value_init(&gv, G_TYPE_DOUBLE);
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        g_value_set_double(&gv, v);
        g_object_set_property(G_OBJECT(o), "value", &gv);
    }
    if (handler && calls == 0) state.SkipWithError("handler not called");
    g_value_unset(&gv);
    g_object_unref(o);
}
void BM_SetByName(benchmark::State& state) { setByName(state, false); }
void BM_SetByNameOneListener(benchmark::State& state) { setByName(state, true); }
KADBENCH_ROW(BM_SetByName, "BM_SetByName", "gobject");
KADBENCH_ROW(BM_SetByNameOneListener, "BM_SetByNameOneListener", "gobject");

void BM_Get(benchmark::State& state) {
    BenchItem* o = newItem();
    for (auto _ : state) {
        GValue gv = G_VALUE_INIT;
        g_object_get_property(G_OBJECT(o), "value", &gv);
        benchmark::DoNotOptimize(g_value_get_double(&gv));
        g_value_unset(&gv);
    }
    g_object_unref(o);
}
KADBENCH_ROW(BM_Get, "BM_Get", "gobject");

void BM_GetTyped(benchmark::State& state) {
    BenchItem* o = newItem();
    for (auto _ : state) benchmark::DoNotOptimize(bench_item_get_value(o));
    g_object_unref(o);
}
KADBENCH_ROW(BM_GetTyped, "BM_GetTyped", "gobject");

void BM_FindProperty(benchmark::State& state) {
    auto* klass = static_cast<GObjectClass*>(g_type_class_ref(BENCH_TYPE_WIDE));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_object_class_find_property(klass, kWideNames[i]));
        i = (i + 1) % kWideNames.size();
    }
    if (!g_object_class_find_property(klass, "width")) state.SkipWithError("property not found");
    g_type_class_unref(klass);
}
KADBENCH_ROW(BM_FindProperty, "BM_FindProperty", "gobject");

void deliver(benchmark::State& state, int handlers) {
    BenchItem* o = newItem();
    const guint signal = bench_item_changed_signal();
    long calls = 0;
    for (int k = 0; k < handlers; ++k)
        g_signal_connect(o, "changed", G_CALLBACK(onChanged), &calls);
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        g_signal_emit(o, signal, 0, v);
    }
    if (calls != static_cast<long>(state.iterations()) * handlers)
        state.SkipWithError("wrong number of calls");
    g_object_unref(o);
}
void BM_Deliver1(benchmark::State& state) { deliver(state, 1); }
void BM_Deliver10(benchmark::State& state) { deliver(state, 10); }
KADBENCH_ROW(BM_Deliver1, "BM_Deliver1", "gobject");
KADBENCH_ROW(BM_Deliver10, "BM_Deliver10", "gobject");

// --- GNode tree --------------------------------------------------------------------

GNode* buildTree(std::vector<GNode*>& scratch) {
    scratch.clear();
    scratch.push_back(g_node_new(GSIZE_TO_POINTER(0)));
    for (std::size_t i = 1; i < kTreeNodes; ++i) {
        GNode* n = g_node_append(scratch[treeParent(i)], g_node_new(GSIZE_TO_POINTER(i)));
        scratch.push_back(n);
    }
    return scratch[0];
}

void setPerNode(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTreeNodes));
    state.counters["nodes"] = static_cast<double>(kTreeNodes);
}

gboolean visit(GNode* node, gpointer data) {
    *static_cast<gsize*>(data) += GPOINTER_TO_SIZE(node->data);
    return FALSE;
}

void traverse(benchmark::State& state, GTraverseType order, bool churn) {
    std::vector<GNode*> scratch;
    scratch.reserve(kTreeNodes);
    if (churn)
        for (int c = 0; c < kChurnCycles; ++c) g_node_destroy(buildTree(scratch));
    GNode* root = buildTree(scratch);
    for (auto _ : state) {
        gsize sum = 0;
        g_node_traverse(root, order, G_TRAVERSE_ALL, -1, visit, &sum);
        benchmark::DoNotOptimize(sum);
    }
    setPerNode(state);
    g_node_destroy(root);
}
void BM_TreeDepthFirst(benchmark::State& state) { traverse(state, G_PRE_ORDER, false); }
void BM_TreeDepthFirstChurned(benchmark::State& state) { traverse(state, G_PRE_ORDER, true); }
void BM_TreeBreadthFirst(benchmark::State& state) { traverse(state, G_LEVEL_ORDER, false); }
KADBENCH_ROW(BM_TreeDepthFirst, "BM_TreeDepthFirst", "gobject");
KADBENCH_ROW(BM_TreeDepthFirstChurned, "BM_TreeDepthFirstChurned", "gobject");
KADBENCH_ROW(BM_TreeBreadthFirst, "BM_TreeBreadthFirst", "gobject");

void BM_TreeBuildDestroy(benchmark::State& state) {
    std::vector<GNode*> scratch;
    scratch.reserve(kTreeNodes);
    for (auto _ : state) g_node_destroy(buildTree(scratch));
    setPerNode(state);
}
KADBENCH_ROW(BM_TreeBuildDestroy, "BM_TreeBuildDestroy", "gobject")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kadbench

BENCHMARK_MAIN();
