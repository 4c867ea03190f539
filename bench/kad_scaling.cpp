// kad_scaling.cpp - how the cost of one operation changes with the size of the work.
//
// Prints a Markdown table: nanoseconds per operation at n = 100, 1,000,
// 10,000 and 100,000 for deep chains, flat trees, name lookups, listener
// delivery and attachments, with the ratio of the largest n to the smallest.
// A row that would grow flat reads about 1 in the last column; one that is
// linear in n reads about 1,000.
//
//   kad_scaling                       # every row
//   KAD_SCALING_MAX_N=10000 kad_scaling
//   KAD_SCALING_BUDGET=5 kad_scaling  # seconds one measurement may take
//                                     # before larger n of its row are skipped
//   KAD_SCALING_ROWS=chain kad_scaling   # only rows whose text contains this
//   KAD_SCALING_DEEP=1000000 kad_scaling  # also build, walk and destroy a chain
//                                     # this deep and report the seconds
//   KAD_SCALING_SHARED_HEAP=1 kad_scaling  # run every row in this process
//
// Each row runs in a process of its own where the system allows it, so that
// where one row's nodes land in the heap does not depend on what the rows
// before it freed (a walk over nodes scattered by an earlier row's frees
// measures the allocator's history, not the walk).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#if __has_include(<sys/wait.h>) && __has_include(<unistd.h>)
#include <sys/wait.h>
#include <unistd.h>
#define KAD_SCALING_CAN_FORK 1
#endif
#if __has_include(<malloc.h>) && defined(__GLIBC__)
#include <malloc.h>
#endif

#include "kad/classmodel/KaApplication.hpp"
#include "kad/classmodel/KaClass.hpp"
#include "kad/classmodel/KaPropInfoTemplate.hpp"
#include "kad/events/KaListener.hpp"
#include "kad/foundation/Hashtable.hpp"
#include "kad/foundation/PartialStringMatchTable.hpp"
#include "kad/instances/KaDatabase.hpp"
#include "kad/instances/KaDatabaseClient.hpp"
#include "kad/instances/KaInterface.hpp"
#include "kad/kad.h"
#include "kad/traversal/KaDepthFirstIterator.hpp"
#include "kad/types/NumberTypes.hpp"

namespace {

using kad::KaInterface;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps the optimiser from dropping a result.
volatile std::uintptr_t gSink;
void keep(const void* p) { gSink = gSink + reinterpret_cast<std::uintptr_t>(p); }

KaInterface* newNode() { return new KaInterface(nullptr, nullptr, nullptr, kad::kSubTypeLibrary); }

kad::KaDatabaseClient* external() { return kad::KaDatabaseClient::getExternalClient(); }

/// One measurement: the seconds it took and the operations it did.
struct Sample {
    double seconds;
    double operations;
};

/// A row: set up for n, run the timed work, clean up; the best of a few runs.
struct Row {
    const char* what;
    std::function<Sample(std::size_t n)> measure;
};

// Repeats a lookup-style operation until enough time has passed.
template <class F>
Sample repeatFor(F&& step, double minSeconds = 0.02) {
    std::size_t done = 0, batch = 256;
    auto start = Clock::now();
    double elapsed = 0;
    while (elapsed < minSeconds) {
        for (std::size_t i = 0; i < batch; ++i) step(done + i);
        done += batch;
        batch *= 2;
        elapsed = secondsSince(start);
    }
    return {elapsed, static_cast<double>(done)};
}

// ---- Trees --------------------------------------------------------------

/// A chain of n nodes; with `holdAll`, every node's creation reference is
/// kept in `nodes` (else only the root's).
KaInterface* buildChain(std::size_t n, std::vector<KaInterface*>* nodes) {
    KaInterface* root = newNode();
    if (nodes) nodes->push_back(root);
    KaInterface* last = root;
    for (std::size_t i = 1; i < n; ++i) {
        KaInterface* node = newNode();
        node->addBelow(last);
        if (nodes)
            nodes->push_back(node);
        else
            KaInterface::releaseReference(node);
        last = node;
    }
    return root;
}

KaInterface* buildFlat(std::size_t n) {
    KaInterface* root = newNode();
    for (std::size_t i = 1; i < n; ++i) {
        KaInterface* node = newNode();
        node->addBelow(root);
        KaInterface::releaseReference(node);
    }
    return root;
}

void destroyAndRelease(KaInterface* root) {
    root->destroy(external());
    KaInterface::releaseReference(root);
}

Sample chainBuild(std::size_t n) {
    auto start = Clock::now();
    KaInterface* root = buildChain(n, nullptr);
    Sample s{secondsSince(start), static_cast<double>(n)};
    destroyAndRelease(root);
    return s;
}

Sample chainBuildHolding(std::size_t n) {
    std::vector<KaInterface*> nodes;
    nodes.reserve(n);
    auto start = Clock::now();
    buildChain(n, &nodes);
    Sample s{secondsSince(start), static_cast<double>(n)};
    for (std::size_t i = n; i-- > 1;) KaInterface::releaseReference(nodes[i]);
    destroyAndRelease(nodes[0]);
    return s;
}

Sample chainRelease(std::size_t n) {
    std::vector<KaInterface*> nodes;
    nodes.reserve(n);
    buildChain(n, &nodes);
    auto start = Clock::now();
    for (std::size_t i = n; i-- > 1;) KaInterface::releaseReference(nodes[i]);
    Sample s{secondsSince(start), static_cast<double>(n - 1)};
    destroyAndRelease(nodes[0]);
    return s;
}

Sample chainExternalParent(std::size_t n) {
    std::vector<KaInterface*> nodes;
    nodes.reserve(n);
    buildChain(n, &nodes);
    KaInterface* deepest = nodes.back();
    Sample s = repeatFor([&](std::size_t) { gSink = gSink + deepest->isThereAnExternalParent(); });
    for (std::size_t i = n; i-- > 1;) KaInterface::releaseReference(nodes[i]);
    destroyAndRelease(nodes[0]);
    return s;
}

Sample walk(KaInterface* root) {
    std::size_t seen = 0;
    auto start = Clock::now();
    kad::KaDepthFirstIterator it(root, false);
    while (it.hasMoreElements()) {
        keep(it.nextElement());
        ++seen;
    }
    return {secondsSince(start), static_cast<double>(seen)};
}

Sample chainWalk(std::size_t n) {
    KaInterface* root = buildChain(n, nullptr);
    Sample s = walk(root);
    destroyAndRelease(root);
    return s;
}

Sample chainDestroy(std::size_t n) {
    KaInterface* root = buildChain(n, nullptr);
    auto start = Clock::now();
    destroyAndRelease(root);
    return {secondsSince(start), static_cast<double>(n)};
}

Sample flatBuild(std::size_t n) {
    auto start = Clock::now();
    KaInterface* root = buildFlat(n);
    Sample s{secondsSince(start), static_cast<double>(n)};
    destroyAndRelease(root);
    return s;
}

Sample flatWalk(std::size_t n) {
    KaInterface* root = buildFlat(n);
    Sample s = walk(root);
    destroyAndRelease(root);
    return s;
}

Sample flatDestroy(std::size_t n) {
    KaInterface* root = buildFlat(n);
    auto start = Clock::now();
    destroyAndRelease(root);
    return {secondsSince(start), static_cast<double>(n)};
}

// ---- Names --------------------------------------------------------------

/// n names that no other one begins with: "Item<i>Level"; "Item<i>L" is a
/// unique prefix of each.
std::vector<std::string> names(const char* stem, std::size_t n) {
    std::vector<std::string> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(stem + std::to_string(i) + "Level");
    return out;
}

/// Indexes of the keys a lookup row asks for, spread over the whole table.
std::vector<std::size_t> probes(std::size_t n) {
    std::vector<std::size_t> out(1024);
    std::uint64_t x = 88172645463325252ull;
    for (auto& p : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        p = static_cast<std::size_t>(x % n);
    }
    return out;
}

class ValueProp final : public kad::KaPropInfoTemplate {
public:
    explicit ValueProp(const char* propName) {
        name = propName;
        dataType = kad::DoubleDataType::getType();
    }
    void* getValue(kad::KaDatabaseClient*, KaInterface*) override { return &value_; }
    void setValue(kad::KaDatabaseClient*, KaInterface*, void* v) override {
        value_ = *static_cast<double*>(v);
    }

private:
    double value_ = 0;
};

class ScalingClass final : public kad::KaClass {
public:
    ScalingClass(const char* className, const std::vector<std::string>* properties) {
        setName(className, true);
        if (properties)
            for (const std::string& p : *properties) addProperty(new ValueProp(p.c_str()));
    }
    KaInterface* createClassSpecificObject(KaInterface*) override { return nullptr; }
    KaInterface* createClassSpecificObject(KaInterface*, void**, int) override { return nullptr; }
    bool canOtherClassContainThisClass(kad::KaClass*) override { return true; }
    bool canThisClassContainOtherClass(kad::KaClass*) override { return true; }
    void destroyObject(KaInterface*) override {}
};

// Classes, packages and their names live to the end of the program.
Sample propertyLookup(std::size_t n, bool byPrefix) {
    static std::vector<std::vector<std::string>*> kept;
    auto* props = new std::vector<std::string>(names("Item", n));
    kept.push_back(props);
    auto* cls =
        new ScalingClass(("Scaling" + std::to_string(n) + (byPrefix ? "P" : "E")).c_str(), props);
    std::vector<std::string> texts;
    for (std::size_t i : probes(n)) {
        std::string t = (*props)[i];
        texts.push_back(byPrefix ? t.substr(0, t.size() - 4) : t);
    }
    return repeatFor(
        [&](std::size_t i) { keep(cls->getProperty(texts[i % texts.size()].c_str(), true)); });
}

Sample classLookup(std::size_t n) {
    static int made = 0;
    std::string packageName = "scale" + std::to_string(n) + "x" + std::to_string(++made);
    auto* package = new kad::KaApplication(packageName.c_str(), true);
    std::vector<std::string> classNames = names("Class", n);
    for (const std::string& c : classNames)
        package->addLocalClass(new ScalingClass(c.c_str(), nullptr));
    std::vector<std::string> full;
    for (std::size_t i : probes(n)) full.push_back(packageName + "." + classNames[i]);
    return repeatFor([&](std::size_t i) {
        keep(kad::KaApplication::getClassFromFullName(full[i % full.size()].c_str()));
    });
}

Sample hashtableGet(std::size_t n) {
    std::vector<std::string> keys = names("Key", n);
    kad::Hashtable table(50);
    for (std::string& k : keys) table.put(k.c_str(), &k);
    std::vector<std::size_t> at = probes(n);
    return repeatFor([&](std::size_t i) { keep(table.get(keys[at[i % at.size()]].c_str())); });
}

Sample partialGet(std::size_t n, bool byPrefix) {
    std::vector<std::string> keys = names("Key", n);
    kad::PartialStringMatchTable table;
    for (std::string& k : keys) table.put(k.c_str(), &k);
    std::vector<std::string> texts;
    for (std::size_t i : probes(n))
        texts.push_back(byPrefix ? keys[i].substr(0, keys[i].size() - 4) : keys[i]);
    return repeatFor([&](std::size_t i) { keep(table.get(texts[i % texts.size()].c_str())); });
}

Sample partialPut(std::size_t n) {
    std::vector<std::string> keys = names("Key", n);
    kad::PartialStringMatchTable table;
    auto start = Clock::now();
    for (std::string& k : keys) table.put(k.c_str(), &k);
    return {secondsSince(start), static_cast<double>(n)};
}

// The standard library's maps filing the same names, for comparison: what
// filing into a table that outgrows the caches costs elsewhere.
template <class Map>
Sample standardPut(std::size_t n) {
    std::vector<std::string> keys = names("Key", n);
    Map table;
    auto start = Clock::now();
    for (std::string& k : keys) table.emplace(k, &k);
    return {secondsSince(start), static_cast<double>(n)};
}

// ---- Listeners and attachments ------------------------------------------

struct CountingListener final : kad::KaListener {
    bool handleEvent(kad::KaEvent*) override {
        ++calls;
        return true;
    }
    long calls = 0;
};

// Per listener: one delivery reaches all n.
Sample delivery(std::size_t n) {
    KaInterface* node = newNode();
    kad::KaEventInfo* info = KaInterface::objectChildAddedEvent();
    std::vector<CountingListener> list(n);
    for (auto& l : list) node->addListener(&l, node, info);
    Sample s = repeatFor([&](std::size_t) {
        keep(reinterpret_cast<void*>(node->notifyEvent(nullptr, node, info, nullptr)));
    });
    s.operations *= static_cast<double>(n);
    for (auto& l : list) node->removeListener(&l, node, info);
    KaInterface::releaseReference(node);
    return s;
}

Sample attachmentGet(std::size_t n) {
    KaInterface* node = newNode();
    static char value;
    // Keys of their own: the small ones are the library's.
    std::vector<int> keys(n);
    for (int& k : keys) node->setAttachment(k = KaInterface::nextUniqueAttachmentKey(), &value);
    std::vector<std::size_t> at = probes(n);
    Sample s =
        repeatFor([&](std::size_t i) { keep(node->getAttachment(keys[at[i % at.size()]])); });
    KaInterface::releaseReference(node);
    return s;
}

// ---- The deep chain -------------------------------------------------------

void deepChain(std::size_t depth) {
    int before = kaGetInterfaceCount();
    auto start = Clock::now();
    KaInterface* root = buildChain(depth, nullptr);
    double built = secondsSince(start);
    start = Clock::now();
    Sample walked = walk(root);
    double walkedSeconds = secondsSince(start);
    start = Clock::now();
    destroyAndRelease(root);
    double destroyed = secondsSince(start);
    std::printf(
        "\nA chain %zu nodes deep: built in %.2f s, walked (%.0f nodes) in %.2f s, "
        "destroyed in %.2f s; nodes left over: %d.\n",
        depth, built, walked.operations, walkedSeconds, destroyed, kaGetInterfaceCount() - before);
}

std::size_t envSize(const char* name, std::size_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<std::size_t>(std::strtoull(v, nullptr, 10)) : fallback;
}

/// Measures one row at every n and prints its line of the table.
void measureRow(const Row& row, const std::vector<std::size_t>& sizes, double budget) {
    std::printf("| %s |", row.what);
    std::fflush(stdout);
    double first = 0, last = 0;
    bool skipped = false;
    for (std::size_t n : sizes) {
        if (skipped) {
            std::printf(" - |");
            continue;
        }
        // The best of five runs, or of fewer when runs are slow; quick runs
        // repeat for a twentieth of a second, so that one quiet run is among
        // them on a busy machine.
        double best = 0, spent = 0, slowest = 0;
        for (int run = 0; (run < 5 || spent < 0.05) && run < 1000 && spent < budget / 10; ++run) {
            auto start = Clock::now();
            Sample s = row.measure(n);
            double ns = s.seconds * 1e9 / s.operations;
            best = run == 0 ? ns : std::min(best, ns);
            double took = secondsSince(start);  // setup and cleanup count too
            spent += took;
            slowest = std::max(slowest, took);
        }
        std::printf(" %.0f |", best);
        std::fflush(stdout);
        if (n == sizes.front()) first = best;
        double growth = n == sizes.front() || last <= 0 ? 1.0 : std::max(1.0, best / last);
        last = best;
        // One run at the next n is ten times the work at least (a hundred
        // times when each operation grows with n): skip it when that would
        // overrun the budget.
        if (n != sizes.back() && slowest * 10 * growth > budget) skipped = true;
    }
    if (skipped)
        std::printf(" (skipped: over %.0f s) |\n", budget);
    else
        std::printf(" %.1f |\n", first > 0 ? last / first : 0.0);
    std::fflush(stdout);
}

/// Runs `work` in a child process and waits for it; false when no child
/// could be started (the caller then runs the work itself).
template <class F>
bool runInChild(F&& work) {
#ifdef KAD_SCALING_CAN_FORK
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        work();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf(" (the row's process failed) |\n");
        std::fflush(stdout);
    }
    return true;
#else
    (void)work;
    return false;
#endif
}

}  // namespace

int main() {
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    // Runs measure steady state: memory a run frees stays in the process for
    // the next run instead of going back to the system and faulting in again.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    const std::size_t maxN = envSize("KAD_SCALING_MAX_N", 100000);
    const double budget = static_cast<double>(envSize("KAD_SCALING_BUDGET", 3));
    std::vector<std::size_t> sizes;
    for (std::size_t n = 100; n <= maxN; n *= 10) sizes.push_back(n);

    const Row rows[] = {
        {"chain build (addBelow under the last node, release its creation reference)", chainBuild},
        {"chain build, creation references kept", chainBuildHolding},
        {"chain: release the creation references, deepest first", chainRelease},
        {"chain: isThereAnExternalParent of the deepest node", chainExternalParent},
        {"chain walk (depth-first iterator), per node", chainWalk},
        {"chain destroy, per node", chainDestroy},
        {"flat tree build, per child", flatBuild},
        {"flat tree walk, per node", flatWalk},
        {"flat tree destroy, per node", flatDestroy},
        {"property lookup by name, class with n properties",
         [](std::size_t n) { return propertyLookup(n, false); }},
        {"property lookup by unique prefix, class with n properties",
         [](std::size_t n) { return propertyLookup(n, true); }},
        {"class lookup by full name, package with n classes", classLookup},
        {"Hashtable (50 buckets) get by string key", hashtableGet},
        {"PartialStringMatchTable get, whole name",
         [](std::size_t n) { return partialGet(n, false); }},
        {"PartialStringMatchTable get, unique prefix",
         [](std::size_t n) { return partialGet(n, true); }},
        {"PartialStringMatchTable put", partialPut},
        {"for comparison: std::unordered_map<std::string, void*> emplace",
         standardPut<std::unordered_map<std::string, void*>>},
        {"for comparison: std::map<std::string, void*> emplace",
         standardPut<std::map<std::string, void*>>},
        {"listener delivery to n listeners, per listener", delivery},
        {"attachment get, node with n attachments", attachmentGet},
    };

    std::printf("## Scaling: nanoseconds per operation\n\n| work |");
    for (std::size_t n : sizes) std::printf(" n = %zu |", n);
    std::printf(" %zu / %zu |\n|---|", sizes.back(), sizes.front());
    for (std::size_t i = 0; i <= sizes.size(); ++i) std::printf("---:|");
    std::printf("\n");
    const char* only = std::getenv("KAD_SCALING_ROWS");
    const bool sharedHeap = envSize("KAD_SCALING_SHARED_HEAP", 0) != 0;
    for (const Row& row : rows) {
        if (only && *only && !std::strstr(row.what, only)) continue;
        if (!sharedHeap && runInChild([&] { measureRow(row, sizes, budget); })) continue;
        measureRow(row, sizes, budget);
    }
    if (std::size_t depth = envSize("KAD_SCALING_DEEP", 0)) deepChain(depth);
    return 0;
}
