// Shared vocabulary of the benchmark programs: the property names of the
// 40-property class used by the lookup rows, the tree shape, and the row
// naming macro. Every system's program (kad_bench, gobject_bench, qt_bench,
// plain_bench) uses these so that rows pair up in bench/report.py.
#pragma once

#include <array>
#include <cstddef>

namespace kadbench {

// Rows are registered as "<row>/<system>", for example "BM_SetOneListener/qt".
#define KADBENCH_ROW(fn, row, system) BENCHMARK(fn)->Name(row "/" system)

// Names of the 40 properties of the wide class (lookup rows). Several share
// leading letters, so unique prefixes range from one letter to most of a name.
inline constexpr std::array<const char*, 40> kWideNames = {
    "amplitude", "angle",   "background", "baseline", "border", "capacity",  "center",  "color",
    "count",     "density", "depth",      "duration", "edge",   "elevation", "enabled", "font",
    "frequency", "gain",    "height",     "index",    "label",  "length",    "limit",   "margin",
    "mode",      "name",    "offset",     "opacity",  "origin", "padding",   "phase",   "position",
    "radius",    "rate",    "scale",      "shape",    "size",   "tag",       "visible", "width",
};

// The tree of the traversal rows: kTreeNodes nodes, node i (i > 0) is the
// last child of node (i - 1) / kTreeFanout, built in index order
// (breadth-first). With 100,000 nodes and fan-out 10 the depth is 5.
inline constexpr std::size_t kTreeNodes = 100'000;
inline constexpr std::size_t kTreeFanout = 10;
inline constexpr std::size_t treeParent(std::size_t i) { return (i - 1) / kTreeFanout; }

// Build/destroy cycles run before the tree of a "Churned" row is built, so
// that its nodes sit in recycled heap memory instead of a fresh heap.
inline constexpr int kChurnCycles = 10;

// Instances per memory measurement.
inline constexpr std::size_t kMemoryInstances = 100'000;

}  // namespace kadbench
