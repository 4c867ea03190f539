// KaD's hot paths, with the row names the peer programs use (see
// support/BenchNames.hpp), so that bench/report.py pairs them up.
//
// Row                        what KaD does here
// BM_CreateNode              new node, release its creation reference (no class)
// BM_Deliver1 / 10           notifyEvent on one node with 1 / 10 listeners for one event
// BM_TreeDepthFirst          KaDepthFirstIterator over 100,000 nodes (ns per node)
// BM_TreeDepthFirstChurned   the same tree built after build/destroy cycles
// BM_TreeBreadthFirst        KaBreadthFirstIterator over the same tree
// BM_TreeBuildDestroy        addBelow 100,000 nodes, then release the root (ns per node)
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchNames.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/traversal/KaBreadthFirstIterator.hpp"
#include "kad/traversal/KaDepthFirstIterator.hpp"

namespace kadbench {
namespace {

using kad::KaInterface;

KaInterface* newNode() { return new KaInterface(nullptr, nullptr, nullptr, kad::kSubTypeLibrary); }

// A root with kTreeNodes - 1 descendants; the parents hold their children.
KaInterface* buildTree() {
    std::vector<KaInterface*> nodes(kTreeNodes);
    nodes[0] = newNode();
    for (std::size_t i = 1; i < kTreeNodes; ++i) {
        nodes[i] = newNode();
        nodes[i]->addBelow(nodes[treeParent(i)]);
        KaInterface::releaseReference(nodes[i]);  // the parent's ring keeps it
    }
    return nodes[0];
}

void BM_CreateNode(benchmark::State& state) {
    for (auto _ : state) {
        KaInterface* n = newNode();
        benchmark::DoNotOptimize(n);
        KaInterface::releaseReference(n);
    }
}
KADBENCH_ROW(BM_CreateNode, "BM_CreateNode", "kad");

struct CountingListener final : kad::KaListener {
    bool handleEvent(kad::KaEvent*) override {
        ++calls;
        return true;
    }
    long calls = 0;
};

void deliver(benchmark::State& state, int listeners) {
    KaInterface* node = newNode();
    kad::KaEventInfo* info = KaInterface::objectChildAddedEvent();
    std::vector<CountingListener> list(static_cast<std::size_t>(listeners));
    for (auto& l : list) node->addListener(&l, node, info);
    for (auto _ : state) benchmark::DoNotOptimize(node->notifyEvent(nullptr, node, info, nullptr));
    for (auto& l : list) node->removeListener(&l, node, info);
    KaInterface::releaseReference(node);
}
void BM_Deliver1(benchmark::State& state) { deliver(state, 1); }
void BM_Deliver10(benchmark::State& state) { deliver(state, 10); }
KADBENCH_ROW(BM_Deliver1, "BM_Deliver1", "kad");
KADBENCH_ROW(BM_Deliver10, "BM_Deliver10", "kad");

template <typename Iterator>
void walk(benchmark::State& state, KaInterface* root) {
    std::size_t seen = 0;
    for (auto _ : state) {
        Iterator it(root, false);
        seen = 0;
        while (it.hasMoreElements()) {
            benchmark::DoNotOptimize(it.nextElement());
            ++seen;
        }
    }
    state.counters["nodes"] = static_cast<double>(seen);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * seen));
}

void BM_TreeDepthFirst(benchmark::State& state) {
    KaInterface* root = buildTree();
    walk<kad::KaDepthFirstIterator>(state, root);
    KaInterface::releaseReference(root);
}
KADBENCH_ROW(BM_TreeDepthFirst, "BM_TreeDepthFirst", "kad")->Unit(benchmark::kMillisecond);

void BM_TreeDepthFirstChurned(benchmark::State& state) {
    for (int i = 0; i < kChurnCycles; ++i) KaInterface::releaseReference(buildTree());
    KaInterface* root = buildTree();
    walk<kad::KaDepthFirstIterator>(state, root);
    KaInterface::releaseReference(root);
}
KADBENCH_ROW(BM_TreeDepthFirstChurned, "BM_TreeDepthFirstChurned", "kad")
    ->Unit(benchmark::kMillisecond);

void BM_TreeBreadthFirst(benchmark::State& state) {
    KaInterface* root = buildTree();
    walk<kad::KaBreadthFirstIterator>(state, root);
    KaInterface::releaseReference(root);
}
KADBENCH_ROW(BM_TreeBreadthFirst, "BM_TreeBreadthFirst", "kad")->Unit(benchmark::kMillisecond);

void BM_TreeBuildDestroy(benchmark::State& state) {
    for (auto _ : state) KaInterface::releaseReference(buildTree());
    state.counters["nodes"] = static_cast<double>(kTreeNodes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTreeNodes));
}
KADBENCH_ROW(BM_TreeBuildDestroy, "BM_TreeBuildDestroy", "kad")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kadbench

BENCHMARK_MAIN();
