// The plain C++ floor: the same work as the KaD rows with nothing but the
// language and the standard library, so every table shows how far each
// system stands from the limit.
//
// Row                        here                                              pairs with KaD row
// BM_Create                  new/delete of an object with three members        create/destroy an instance with three properties
//                            (double, int, std::string) with default values
// BM_SetNoListener           virtual setter storing a double, empty            set of a double, no listener
//                            std::function tested
// BM_SetOneListener          the same calling one std::function                set of a double, one post-set listener
// BM_SetEqualSkipped         the setter given the value it already holds       set that AbortSet skips
// BM_Get                     virtual getter                                    get + release
// BM_FindProperty            unordered_map<string_view> lookup, 40 names       getProperty by exact name, 40 properties
// BM_FindPropertyPrefix      sorted vector, lower_bound + uniqueness check     getProperty by unique prefix, 40 properties
// BM_Deliver1 / 10           loop over a vector of 1 / 10 std::function        listener delivery with 1 / 10 listeners
// BM_TreeDepthFirst          100,000 structs, first child / next sibling,      depth-first iteration (ns per node)
//                            walked in constant memory via parent links
// BM_TreeDepthFirstChurned   the same after build/destroy cycles               depth-first iteration on a recycled heap
// BM_TreeBreadthFirst        the same tree with a reused queue                 breadth-first iteration (ns per node)
// BM_TreeBuildDestroy        build the tree, destroy it in constant memory     build and destroy the tree (ns per node)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BenchNames.hpp"
#include "PlainObjects.hpp"

namespace kadbench {
namespace {

void BM_Create(benchmark::State& state) {
    for (auto _ : state) {
        PlainItem* p = makePlainItem();
        benchmark::DoNotOptimize(p);
        delete p;
    }
}
KADBENCH_ROW(BM_Create, "BM_Create", "plain");

void BM_SetNoListener(benchmark::State& state) {
    PlainItem* p = makePlainItem();
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        p->setValue(v);
    }
    benchmark::DoNotOptimize(p->value());
    delete p;
}
KADBENCH_ROW(BM_SetNoListener, "BM_SetNoListener", "plain");

void BM_SetOneListener(benchmark::State& state) {
    PlainItem* p = makePlainItem();
    long calls = 0;
    p->listener = [&calls](PlainItem&, double) { ++calls; };
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        p->setValue(v);
    }
    benchmark::DoNotOptimize(calls);
    delete p;
}
KADBENCH_ROW(BM_SetOneListener, "BM_SetOneListener", "plain");

void BM_SetEqualSkipped(benchmark::State& state) {
    PlainItem* p = makePlainItem();
    long calls = 0;
    p->listener = [&calls](PlainItem&, double) { ++calls; };
    p->setValue(2.0);
    double v = 2.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v);
        p->setValue(v);
    }
    if (calls != 1) state.SkipWithError("equal set called the listener");
    delete p;
}
KADBENCH_ROW(BM_SetEqualSkipped, "BM_SetEqualSkipped", "plain");

void BM_Get(benchmark::State& state) {
    PlainItem* p = makePlainItem();
    for (auto _ : state) benchmark::DoNotOptimize(p->value());
    delete p;
}
KADBENCH_ROW(BM_Get, "BM_Get", "plain");

void BM_FindProperty(benchmark::State& state) {
    std::unordered_map<std::string_view, int> table;
    for (std::size_t i = 0; i < kWideNames.size(); ++i)
        table.emplace(kWideNames[i], static_cast<int>(i));
    // Callers pass names as NUL-terminated strings; the length is part of the cost.
    std::size_t i = 0;
    for (auto _ : state) {
        auto it = table.find(std::string_view(kWideNames[i]));
        benchmark::DoNotOptimize(it->second);
        i = (i + 1) % kWideNames.size();
    }
}
KADBENCH_ROW(BM_FindProperty, "BM_FindProperty", "plain");

// Shortest prefix of each name that no other name starts with.
std::vector<std::string> uniquePrefixes() {
    std::vector<std::string> out;
    for (std::string_view name : kWideNames) {
        std::size_t len = 1;
        for (; len < name.size(); ++len) {
            std::string_view pre = name.substr(0, len);
            bool shared =
                std::any_of(kWideNames.begin(), kWideNames.end(),
                            [&](std::string_view o) { return o != name && o.starts_with(pre); });
            if (!shared) break;
        }
        out.emplace_back(name.substr(0, len));
    }
    return out;
}

void BM_FindPropertyPrefix(benchmark::State& state) {
    std::vector<std::string_view> sorted(kWideNames.begin(), kWideNames.end());
    std::sort(sorted.begin(), sorted.end());
    const std::vector<std::string> prefixes = uniquePrefixes();
    std::size_t i = 0;
    for (auto _ : state) {
        std::string_view pre(prefixes[i].c_str());
        auto it = std::lower_bound(sorted.begin(), sorted.end(), pre);
        bool unique = it != sorted.end() && it->starts_with(pre) &&
                      (it + 1 == sorted.end() || !(it + 1)->starts_with(pre));
        benchmark::DoNotOptimize(unique);
        benchmark::DoNotOptimize(*it);
        i = (i + 1) % prefixes.size();
    }
}
KADBENCH_ROW(BM_FindPropertyPrefix, "BM_FindPropertyPrefix", "plain");

void deliver(benchmark::State& state, int listeners) {
    std::vector<std::function<void(double)>> list;
    std::vector<long> counts(static_cast<std::size_t>(listeners));
    for (int k = 0; k < listeners; ++k)
        list.emplace_back([c = &counts[static_cast<std::size_t>(k)]](double) { ++*c; });
    benchmark::DoNotOptimize(list.data());
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        for (auto& f : list) f(v);
    }
    benchmark::DoNotOptimize(counts.data());
}
void BM_Deliver1(benchmark::State& state) { deliver(state, 1); }
void BM_Deliver10(benchmark::State& state) { deliver(state, 10); }
KADBENCH_ROW(BM_Deliver1, "BM_Deliver1", "plain");
KADBENCH_ROW(BM_Deliver10, "BM_Deliver10", "plain");

void setPerNode(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTreeNodes));
    state.counters["nodes"] = static_cast<double>(kTreeNodes);
}

double walkDepthFirst(const PlainNode* root) {
    double sum = 0;
    const PlainNode* n = root;
    while (n) {
        sum += n->value;
        if (n->firstChild) {
            n = n->firstChild;
            continue;
        }
        while (n && !n->nextSibling) {
            n = n->parent;
            if (n == root) n = nullptr;
        }
        if (n) n = n->nextSibling;
    }
    return sum;
}

void depthFirst(benchmark::State& state, bool churn) {
    std::vector<PlainNode*> scratch;
    if (churn)
        for (int c = 0; c < kChurnCycles; ++c) destroyPlainTree(buildPlainTree(scratch));
    PlainNode* root = buildPlainTree(scratch);
    for (auto _ : state) benchmark::DoNotOptimize(walkDepthFirst(root));
    setPerNode(state);
    destroyPlainTree(root);
}
void BM_TreeDepthFirst(benchmark::State& state) { depthFirst(state, false); }
void BM_TreeDepthFirstChurned(benchmark::State& state) { depthFirst(state, true); }
KADBENCH_ROW(BM_TreeDepthFirst, "BM_TreeDepthFirst", "plain");
KADBENCH_ROW(BM_TreeDepthFirstChurned, "BM_TreeDepthFirstChurned", "plain");

void BM_TreeBreadthFirst(benchmark::State& state) {
    std::vector<PlainNode*> scratch;
    PlainNode* root = buildPlainTree(scratch);
    std::vector<const PlainNode*> queue;
    queue.reserve(kTreeNodes);
    for (auto _ : state) {
        double sum = 0;
        queue.clear();
        queue.push_back(root);
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const PlainNode* n = queue[head];
            sum += n->value;
            for (const PlainNode* c = n->firstChild; c; c = c->nextSibling) queue.push_back(c);
        }
        benchmark::DoNotOptimize(sum);
    }
    setPerNode(state);
    destroyPlainTree(root);
}
KADBENCH_ROW(BM_TreeBreadthFirst, "BM_TreeBreadthFirst", "plain");

void BM_TreeBuildDestroy(benchmark::State& state) {
    std::vector<PlainNode*> scratch;
    scratch.reserve(kTreeNodes);
    for (auto _ : state) destroyPlainTree(buildPlainTree(scratch));
    setPerNode(state);
}
KADBENCH_ROW(BM_TreeBuildDestroy, "BM_TreeBuildDestroy", "plain")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kadbench

BENCHMARK_MAIN();
