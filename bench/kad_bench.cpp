// KaD's hot paths, with the row names the peer programs use (see
// support/BenchNames.hpp), so that bench/report.py pairs them up.
//
// Row                        what KaD does here
// BM_Create                  createObject of "BenchItem" (three factory values applied),
//                            destroy, release
// BM_CreateNode              new node, release its creation reference (no class)
// BM_SetNoListener           set of the double "Value" through its descriptor, external client
// BM_SetOneListener          the same with one post-set listener on the instance
// BM_SetThreeListeners       the same with a post-set listener on instance, class and database
// BM_SetEqualSkipped         a set of the value already there (AbortSet)
// BM_SetByNameOneListener    getProperty("Value") + set, one post-set listener
// BM_Get                     get + release of "Value"
// BM_GetOtherListeners       the same while the instance has a post-set listener and the
//                            class and database have had listeners (none for gets)
// BM_FindProperty            getProperty by exact name on a 40-property class
// BM_FindPropertyPrefix      getProperty by unique prefix on the same class
// BM_Deliver1 / 10           notifyEvent on one node with 1 / 10 listeners for one event
// BM_TreeDepthFirst          KaDepthFirstIterator over 100,000 nodes (ns per node)
// BM_TreeDepthFirstChurned   the same tree built after build/destroy cycles
// BM_TreeBreadthFirst        KaBreadthFirstIterator over the same tree
// BM_TreeBuildDestroy        addBelow 100,000 nodes, then release the root (ns per node)
// BM_UndoRecord              one set recorded per transaction (begin, set, commit, kept), per
//                            command, 10,000 commands
// BM_UndoUndoAll             undo of each of those transactions, newest first, per command
// BM_UndoRedoAll             redo of each, oldest first, per command
// BM_UndoCompressed          1,000 sets of one property in one transaction with compression, per set
// BM_RuntimeCreate           BM_Create for "RuntimeItem", a class defined at run time
// BM_RuntimeSetOneListener   BM_SetOneListener on its run-time property "Value"
// BM_RuntimeGet              BM_Get on the same
// BM_LayerSetOneListener     BM_SetOneListener through the C++ layer: typed set, lambda connection
// BM_LayerSetByNameOneListener  the same, the property named ("Value") on each set
// BM_LayerGet                BM_Get through the C++ layer: get<double>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchNames.hpp"
#include "KadObjects.hpp"
#include "kad/classmodel/KaPropInfo.hpp"
#include "kad/cpp/Object.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/foundation/Exception.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/transactions/KaTransaction.hpp"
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

kad::KaDatabaseClient* external() { return kad::KaDatabaseClient::getExternalClient(); }

void BM_Create(benchmark::State& state) {
    BenchItemClass* cls = benchItemClass();
    for (auto _ : state) {
        KaInterface* item = cls->createObject(external(), nullptr);
        benchmark::DoNotOptimize(item);
        item->destroyUnconditional(external());
        KaInterface::releaseReference(item);
    }
}
KADBENCH_ROW(BM_Create, "BM_Create", "kad");

struct Item {
    Item() : node(benchItemClass()->createObject(external(), nullptr)) {}
    ~Item() {
        node->destroyUnconditional(external());
        KaInterface::releaseReference(node);
    }
    KaInterface* node;
};

struct CountingPostSet final : kad::KaListener {
    bool handleEvent(kad::KaEvent*) override {
        ++calls;
        return true;
    }
    long calls = 0;
};

void setLoop(benchmark::State& state, KaInterface* node, kad::KaPropInfo* prop) {
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        node->set(external(), prop, &v);
    }
}

void BM_SetNoListener(benchmark::State& state) {
    Item item;
    setLoop(state, item.node, benchItemClass()->valueProp);
}
KADBENCH_ROW(BM_SetNoListener, "BM_SetNoListener", "kad");

void BM_SetOneListener(benchmark::State& state) {
    Item item;
    kad::KaPropInfo* prop = benchItemClass()->valueProp;
    CountingPostSet l;
    // Property events come from the descriptor, on the instance's listeners.
    item.node->addListener(&l, prop, kad::KaPropInfo::propertyPostSetEvent());
    setLoop(state, item.node, prop);
    item.node->removeListener(&l, prop, kad::KaPropInfo::propertyPostSetEvent());
    if (l.calls == 0) state.SkipWithError("the listener was not called");
}
KADBENCH_ROW(BM_SetOneListener, "BM_SetOneListener", "kad");

void BM_SetThreeListeners(benchmark::State& state) {
    Item item;
    BenchItemClass* cls = benchItemClass();
    kad::KaDatabase* db = benchDatabase();
    kad::KaEventInfo* post = kad::KaPropInfo::propertyPostSetEvent();
    kad::KaPropInfo* prop = cls->valueProp;
    CountingPostSet a, b, c;
    item.node->addListener(&a, prop, post);
    cls->addListener(&b, prop, post);
    db->addListener(&c, nullptr, post);  // databases hear every property, with no source
    setLoop(state, item.node, prop);
    db->removeListener(&c, nullptr, post);
    cls->removeListener(&b, prop, post);
    item.node->removeListener(&a, prop, post);
    if (a.calls == 0 || b.calls == 0 || c.calls == 0)
        state.SkipWithError("a listener was not called");
}
KADBENCH_ROW(BM_SetThreeListeners, "BM_SetThreeListeners", "kad");

void BM_SetEqualSkipped(benchmark::State& state) {
    Item item;
    kad::KaPropInfo* prop = benchItemClass()->valueProp;
    double v = 3.0;
    item.node->set(external(), prop, &v);
    for (auto _ : state) item.node->set(external(), prop, &v);
}
KADBENCH_ROW(BM_SetEqualSkipped, "BM_SetEqualSkipped", "kad");

void BM_SetByNameOneListener(benchmark::State& state) {
    Item item;
    CountingPostSet l;
    kad::KaPropInfo* prop = benchItemClass()->valueProp;
    item.node->addListener(&l, prop, kad::KaPropInfo::propertyPostSetEvent());
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        KaInterface* propNode = benchItemClass()->getProperty("Value", false);
        item.node->set(external(), static_cast<kad::KaPropInfo*>(propNode->getObject()), &v);
    }
    item.node->removeListener(&l, prop, kad::KaPropInfo::propertyPostSetEvent());
    if (l.calls == 0) state.SkipWithError("the listener was not called");
}
KADBENCH_ROW(BM_SetByNameOneListener, "BM_SetByNameOneListener", "kad");

void BM_Get(benchmark::State& state) {
    Item item;
    kad::KaPropInfo* prop = benchItemClass()->valueProp;
    for (auto _ : state) {
        void* v = item.node->get(external(), prop);
        benchmark::DoNotOptimize(v);
        item.node->release(external(), prop, v);
    }
}
KADBENCH_ROW(BM_Get, "BM_Get", "kad");

// Listeners for other events, and managers emptied by removed listeners,
// must not make a get build events nobody hears.
void BM_GetOtherListeners(benchmark::State& state) {
    Item item;
    BenchItemClass* cls = benchItemClass();
    kad::KaDatabase* db = benchDatabase();
    kad::KaEventInfo* post = kad::KaPropInfo::propertyPostSetEvent();
    kad::KaPropInfo* prop = cls->valueProp;
    CountingPostSet a, b, c;
    item.node->addListener(&a, prop, post);
    cls->addListener(&b, prop, post);
    db->addListener(&c, nullptr, post);
    db->removeListener(&c, nullptr, post);
    cls->removeListener(&b, prop, post);
    for (auto _ : state) {
        void* v = item.node->get(external(), prop);
        benchmark::DoNotOptimize(v);
        item.node->release(external(), prop, v);
    }
    item.node->removeListener(&a, prop, post);
}
KADBENCH_ROW(BM_GetOtherListeners, "BM_GetOtherListeners", "kad");

// The same work through the C++ layer, with the external client like the raw rows.
void layerSetLoop(benchmark::State& state, bool byName) {
    Item item;
    kad::KaPropInfo* prop = benchItemClass()->valueProp;
    kad::Object object(item.node, external());
    long calls = 0;
    kad::Connection c = object.onSet(prop, [&calls](const kad::PropertyChange&) { ++calls; });
    double v = 0;
    for (auto _ : state) {
        v += 1.0;
        if (byName)
            object.set("Value", v);
        else
            object.set(prop, v);
    }
    if (calls == 0) state.SkipWithError("the listener was not called");
}
void BM_LayerSetOneListener(benchmark::State& state) { layerSetLoop(state, false); }
void BM_LayerSetByNameOneListener(benchmark::State& state) { layerSetLoop(state, true); }
KADBENCH_ROW(BM_LayerSetOneListener, "BM_LayerSetOneListener", "kad");
KADBENCH_ROW(BM_LayerSetByNameOneListener, "BM_LayerSetByNameOneListener", "kad");

void BM_LayerGet(benchmark::State& state) {
    Item item;
    kad::Object object(item.node, external());
    kad::KaPropInfo* prop = benchItemClass()->valueProp;
    for (auto _ : state) benchmark::DoNotOptimize(object.get<double>(prop));
}
KADBENCH_ROW(BM_LayerGet, "BM_LayerGet", "kad");

void findLoop(benchmark::State& state, bool prefix) {
    BenchItemClass* cls = wideClass();
    // The prefixes that select each name, computed once (not timed).
    static std::vector<std::string> texts;
    if (texts.empty()) {
        for (const char* n : kWideNames) {
            std::string text;
            for (std::size_t len = 1; len <= std::strlen(n); ++len) {
                text.assign(n, len);
                try {
                    if (cls->getProperty(text.c_str(), true)) break;
                } catch (kad::Exception* e) {
                    delete e;
                }
            }
            texts.push_back(text);
        }
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const char* text = prefix ? texts[i].c_str() : kWideNames[i];
        benchmark::DoNotOptimize(cls->getProperty(text, true));
        if (++i == kWideNames.size()) i = 0;
    }
}
void BM_FindProperty(benchmark::State& state) { findLoop(state, false); }
void BM_FindPropertyPrefix(benchmark::State& state) { findLoop(state, true); }
KADBENCH_ROW(BM_FindProperty, "BM_FindProperty", "kad");
KADBENCH_ROW(BM_FindPropertyPrefix, "BM_FindPropertyPrefix", "kad");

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

// ---- Undo ---------------------------------------------------------------------------

constexpr int kCommands = 10'000;
constexpr int kCompressedSets = 1'000;

/// Committed transactions kept for undo, as the host's transaction handles keep them.
struct History {
    ~History() { clear(); }
    void clear() {
        for (KaInterface* n : held) n->releaseExternalReference();
        held.clear();
    }
    kad::KaTransaction* at(size_t i) const {
        return static_cast<kad::KaTransaction*>(
            static_cast<kad::KaOperation*>(held[i]->getObject()));
    }
    std::vector<KaInterface*> held;
};

/// `count` commands of one set each, each its own transaction.
void record(History& history, KaInterface* node, kad::KaPropInfo* prop, int count, double& v) {
    kad::KaDatabase* db = benchDatabase();
    for (int i = 0; i < count; ++i) {
        db->beginTransaction();
        kad::KaTransaction* t = db->getCurrentTransaction();
        t->setInversePersistence(true);
        v += 1.0;
        node->set(external(), prop, &v);
        history.held.push_back(t->getInterface()->getExternalReference());
        t->commit(nullptr);
    }
}

void BM_UndoRecord(benchmark::State& state) {
    Item item;
    History history;
    history.held.reserve(kCommands);
    double v = 0;
    for (auto _ : state) {
        record(history, item.node, benchItemClass()->valueProp, kCommands, v);
        state.PauseTiming();
        history.clear();
        state.ResumeTiming();
    }
    state.counters["nodes"] = kCommands;
}
KADBENCH_ROW(BM_UndoRecord, "BM_UndoRecord", "kad")->Unit(benchmark::kMillisecond);

void BM_UndoUndoAll(benchmark::State& state) {
    Item item;
    History history;
    history.held.reserve(kCommands);
    double v = 0;
    for (auto _ : state) {
        state.PauseTiming();
        v = 0;
        record(history, item.node, benchItemClass()->valueProp, kCommands, v);
        state.ResumeTiming();
        for (size_t i = history.held.size(); i-- > 0;) history.at(i)->undo(nullptr);
        state.PauseTiming();
        history.clear();
        state.ResumeTiming();
    }
    state.counters["nodes"] = kCommands;
}
KADBENCH_ROW(BM_UndoUndoAll, "BM_UndoUndoAll", "kad")->Unit(benchmark::kMillisecond);

void BM_UndoRedoAll(benchmark::State& state) {
    Item item;
    History history;
    history.held.reserve(kCommands);
    double v = 0;
    for (auto _ : state) {
        state.PauseTiming();
        record(history, item.node, benchItemClass()->valueProp, kCommands, v);
        for (size_t i = history.held.size(); i-- > 0;) history.at(i)->undo(nullptr);
        state.ResumeTiming();
        for (size_t i = 0; i < history.held.size(); ++i) history.at(i)->redo(nullptr);
        state.PauseTiming();
        history.clear();
        state.ResumeTiming();
    }
    state.counters["nodes"] = kCommands;
}
KADBENCH_ROW(BM_UndoRedoAll, "BM_UndoRedoAll", "kad")->Unit(benchmark::kMillisecond);

void BM_UndoCompressed(benchmark::State& state) {
    Item item;
    History history;
    kad::KaDatabase* db = benchDatabase();
    kad::KaPropInfo* prop = benchItemClass()->valueProp;
    double v = 0;
    for (auto _ : state) {
        db->beginTransaction();
        kad::KaTransaction* t = db->getCurrentTransaction();
        t->compression = true;
        t->setInversePersistence(true);
        for (int i = 0; i < kCompressedSets; ++i) {
            v += 1.0;
            item.node->set(external(), prop, &v);
        }
        history.held.push_back(t->getInterface()->getExternalReference());
        t->commit(nullptr);
        state.PauseTiming();
        if (t->getInterface()->getFirstDown() != t->getInterface()->getLastDown())
            state.SkipWithError("the sets were not compressed");
        history.clear();
        state.ResumeTiming();
    }
    state.counters["nodes"] = kCompressedSets;
}
KADBENCH_ROW(BM_UndoCompressed, "BM_UndoCompressed", "kad")->Unit(benchmark::kMicrosecond);

// ---- Classes defined at run time --------------------------------------------------------

void BM_RuntimeCreate(benchmark::State& state) {
    kad::KaClass* cls = runtimeItemClass();
    for (auto _ : state) {
        KaInterface* item = cls->createObject(external(), nullptr);
        benchmark::DoNotOptimize(item);
        item->destroyUnconditional(external());
        KaInterface::releaseReference(item);
    }
}
KADBENCH_ROW(BM_RuntimeCreate, "BM_RuntimeCreate", "kad");

struct RuntimeItemNode {
    RuntimeItemNode() : node(runtimeItemClass()->createObject(external(), nullptr)) {}
    ~RuntimeItemNode() {
        node->destroyUnconditional(external());
        KaInterface::releaseReference(node);
    }
    KaInterface* node;
};

void BM_RuntimeSetOneListener(benchmark::State& state) {
    RuntimeItemNode item;
    kad::KaPropInfo* prop = runtimeValueProp();
    CountingPostSet l;
    item.node->addListener(&l, prop, kad::KaPropInfo::propertyPostSetEvent());
    setLoop(state, item.node, prop);
    item.node->removeListener(&l, prop, kad::KaPropInfo::propertyPostSetEvent());
    if (l.calls == 0) state.SkipWithError("the listener was not called");
}
KADBENCH_ROW(BM_RuntimeSetOneListener, "BM_RuntimeSetOneListener", "kad");

void BM_RuntimeGet(benchmark::State& state) {
    RuntimeItemNode item;
    kad::KaPropInfo* prop = runtimeValueProp();
    for (auto _ : state) {
        void* v = item.node->get(external(), prop);
        benchmark::DoNotOptimize(v);
        item.node->release(external(), prop, v);
    }
}
KADBENCH_ROW(BM_RuntimeGet, "BM_RuntimeGet", "kad");

}  // namespace
}  // namespace kadbench

BENCHMARK_MAIN();
