// Memory measurement for the *_memory programs: resident set size from
// /proc/self/statm and bytes in use on the malloc heap from mallinfo2(),
// plus a tiny JSON writer that bench/report.py reads.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace kadbench {

struct MemorySample {
    long long rss = 0;   // bytes resident
    long long heap = 0;  // bytes handed out by malloc (small and mmapped blocks)
};

inline MemorySample sampleMemory() {
    MemorySample s;
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    s.rss = static_cast<long long>(resident) * sysconf(_SC_PAGESIZE);
    struct mallinfo2 mi = mallinfo2();
    s.heap = static_cast<long long>(mi.uordblks + mi.hblkhd);
    return s;
}

// One row of the bytes-per-node table: the change in RSS and heap between
// two samples, divided by the number of things created between them.
struct MemoryRow {
    std::string name;
    std::string what;
    double rssPerItem = 0;
    double heapPerItem = 0;
};

inline MemoryRow memoryRow(std::string name, std::string what, const MemorySample& before,
                           const MemorySample& after, std::size_t items) {
    const double n = static_cast<double>(items);
    return {std::move(name), std::move(what), static_cast<double>(after.rss - before.rss) / n,
            static_cast<double>(after.heap - before.heap) / n};
}

// Writes {"system": ..., "items": ..., "rows": [{"name", "what", "rss_bytes", "heap_bytes"}]}.
// Names and descriptions are plain ASCII without quotes or backslashes.
inline void writeMemoryJson(const char* system, std::size_t items,
                            const std::vector<MemoryRow>& rows) {
    std::printf("{\n  \"system\": \"%s\",\n  \"items\": %zu,\n  \"rows\": [\n", system, items);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MemoryRow& r = rows[i];
        std::printf(
            "    {\"name\": \"%s\", \"what\": \"%s\", \"rss_bytes\": %.1f, \"heap_bytes\": "
            "%.1f}%s\n",
            r.name.c_str(), r.what.c_str(), r.rssPerItem, r.heapPerItem,
            i + 1 < rows.size() ? "," : "");
    }
    std::printf("  ]\n}\n");
}

}  // namespace kadbench
