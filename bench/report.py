#!/usr/bin/env python3
"""Turn the JSON files of bench/run.sh into bench/results/REPORT.md.

Reads, from the folder given as the only argument:
  <system>_bench.json   Google Benchmark output (--benchmark_format=json),
                        rows named "<row>/<system>";
  <system>_memory.json  {"system", "items", "rows": [{"name", "what",
                        "rss_bytes", "heap_bytes"}]} from the *_memory programs.
Writes Markdown to stdout: medians per row and system, ratios KaD/peer for
rows of the same name, the targets that pair different rows, and bytes per
node. Any system's program may be missing; its cells read "n/a". Standard
library only.
"""

import json
import os
import statistics
import sys

SYSTEMS = ["kad", "plain", "gobject", "qt"]
KAD = "kad"
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# Known rows in table order, with what each measures.
ROWS = [
    ("BM_Create", "create + destroy, three properties at defaults"),
    ("BM_SetNoListener", "set a double (typed / descriptor path), no listener"),
    ("BM_SetOneListener", "the same, one post-set listener"),
    ("BM_SetThreeListeners", "the same, listeners on instance, class and database"),
    ("BM_SetEqualSkipped", "set of the value already held (skipped)"),
    ("BM_SetMetaProperty", "set through a precomputed descriptor (QMetaProperty), no listener"),
    ("BM_SetMetaPropertyOneListener", "the same, one listener"),
    ("BM_SetByName", "set by name, no listener"),
    ("BM_SetByNameOneListener", "set by name, one listener"),
    ("BM_Get", "get + release"),
    ("BM_GetMetaProperty", "get through a precomputed descriptor (QMetaProperty)"),
    ("BM_GetTyped", "typed getter"),
    ("BM_FindProperty", "property lookup by exact name, 40 properties"),
    ("BM_FindPropertyPrefix", "property lookup by unique prefix, 40 properties"),
    ("BM_Deliver1", "deliver an event to 1 listener"),
    ("BM_Deliver10", "deliver an event to 10 listeners"),
    ("BM_DeliverFurther", "each further listener: (Deliver10 - Deliver1) / 9"),
    ("BM_TreeDepthFirst", "depth-first walk, 100,000 nodes, fresh heap"),
    ("BM_TreeDepthFirstChurned", "depth-first walk after build/destroy cycles"),
    ("BM_TreeBreadthFirst", "breadth-first walk, 100,000 nodes"),
    ("BM_TreeFindChildren", "Qt findChildren over the whole tree"),
    ("BM_TreeBuildDestroy", "build and destroy the 100,000-node tree"),
    ("BM_UndoRecord", "record one set per command (QUndoStack push), 10,000 commands; per command"),
    ("BM_UndoUndoAll", "undo the 10,000 commands one by one; per command"),
    ("BM_UndoRedoAll", "redo them one by one; per command"),
    ("BM_UndoCompressed", "1,000 sets of one property merged into one (compression / mergeWith); per set"),
    ("BM_RuntimeCreate", "BM_Create for a class defined at run time"),
    ("BM_RuntimeSetOneListener", "BM_SetOneListener on a run-time property"),
    ("BM_RuntimeGet", "BM_Get on a run-time property"),
    ("BM_LayerSetOneListener", "BM_SetOneListener through the C++ layer (typed set, lambda)"),
    ("BM_LayerSetByNameOneListener", "BM_SetByNameOneListener through the C++ layer"),
    ("BM_LayerGet", "BM_Get through the C++ layer (get<double>)"),
]

# Targets pairing a KaD row with a peer row: (what, kad row, system, peer row, max ratio).
TARGETS = [
    ("descriptor set, one listener vs Qt QMetaProperty write, one slot",
     "BM_SetOneListener", "qt", "BM_SetMetaPropertyOneListener", 0.5),
    ("descriptor set, one listener vs GObject pspec path, one handler",
     "BM_SetOneListener", "gobject", "BM_SetOneListener", 0.1),
    ("descriptor set, one listener vs Qt typed setter emitting to one lambda",
     "BM_SetOneListener", "qt", "BM_SetOneListener", 1.5),
    ("set by name, one listener vs Qt setProperty by name, one slot",
     "BM_SetByNameOneListener", "qt", "BM_SetByNameOneListener", 1.0),
    ("each further listener vs each further Qt slot",
     "BM_DeliverFurther", "qt", "BM_DeliverFurther", 1.0),
    ("create + destroy vs Qt new/delete",
     "BM_Create", "qt", "BM_Create", 1.0),
    ("create + destroy vs GObject g_object_new/unref",
     "BM_Create", "gobject", "BM_Create", 0.25),
    ("depth-first per node vs GNode pre-order, fresh heap",
     "BM_TreeDepthFirst", "gobject", "BM_TreeDepthFirst", 1.5),
    ("depth-first per node vs GNode pre-order, after build/destroy cycles",
     "BM_TreeDepthFirstChurned", "gobject", "BM_TreeDepthFirstChurned", 1.5),
    ("record one set per command vs QUndoStack push",
     "BM_UndoRecord", "qt", "BM_UndoRecord", 1.0),
    ("undo per command vs QUndoStack stepwise undo",
     "BM_UndoUndoAll", "qt", "BM_UndoUndoAll", 1.0),
    ("redo per command vs QUndoStack stepwise redo",
     "BM_UndoRedoAll", "qt", "BM_UndoRedoAll", 1.0),
    ("run-time class create + destroy vs the compiled class",
     "BM_RuntimeCreate", "kad", "BM_Create", 1.2),
    ("run-time property set, one listener vs the compiled property",
     "BM_RuntimeSetOneListener", "kad", "BM_SetOneListener", 1.2),
    ("run-time property get + release vs the compiled property",
     "BM_RuntimeGet", "kad", "BM_Get", 1.2),
    ("get + release vs Qt QMetaProperty read",
     "BM_Get", "qt", "BM_GetMetaProperty", 1.0),
]

# Memory targets, in malloc bytes per item: (what, kad item, system, peer item,
# max ratio) beside a peer, or (what, kad item, None, None, max bytes).
MEMORY_TARGETS = [
    ("first listener on a node vs Qt first connection", "first_listener", "qt", "first_listener", 1.0),
    ("bare node: heap bytes", "instance", None, None, 96.0),
]

MEMORY_ROWS = [
    ("instance", "instance with three properties, none set"),
    ("tree_node", "node of the 100,000-node tree"),
    ("first_listener", "first listener on an instance"),
    ("further_listener", "each further listener on the same instance"),
]
MEMORY_TARGET = ("instance", 128.0)  # bytes, KaD


def system_of(path, suffix):
    name = os.path.basename(path)
    return name[: -len(suffix)] if name.endswith(suffix) else None


def load_bench(folder):
    """Returns ({(row, system): {"value", "per_node", "cv"} or {"error"}}, contexts)."""
    results, contexts = {}, {}
    for entry in sorted(os.listdir(folder)):
        system = system_of(entry, "_bench.json")
        if system is None:
            continue
        try:
            with open(os.path.join(folder, entry)) as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            print(f"report.py: skipping {entry}: {e}", file=sys.stderr)
            continue
        contexts[system] = data.get("context", {})
        runs = {}
        for b in data.get("benchmarks", []):
            name = b.get("run_name") or b.get("name", "")
            row, _, sys_name = name.partition("/")
            sys_name = sys_name.split("/")[0] or system
            runs.setdefault((row, sys_name), []).append(b)
        for key, entries in runs.items():
            results[key] = summarise(entries)
    return results, contexts


def summarise(entries):
    if any(b.get("error_occurred") for b in entries):
        msg = next(b.get("error_message", "error") for b in entries if b.get("error_occurred"))
        return {"error": msg}

    def ns(b):
        value = b["real_time"] * TO_NS.get(b.get("time_unit", "ns"), 1.0)
        nodes = b.get("nodes")
        return value / nodes if nodes else value

    per_node = any(b.get("nodes") for b in entries)
    median = [b for b in entries if b.get("aggregate_name") == "median"]
    cv = [b for b in entries if b.get("aggregate_name") == "cv"]
    if median:
        value = ns(median[0])
    else:  # a single repetition has no aggregates
        value = statistics.median(ns(b) for b in entries if b.get("run_type", "iteration") == "iteration")
    out = {"value": value, "per_node": per_node}
    if cv:
        out["cv"] = cv[0]["real_time"]
    return out


def add_derived(results):
    for system in {s for _, s in results}:
        one, ten = results.get(("BM_Deliver1", system)), results.get(("BM_Deliver10", system))
        if one and ten and "value" in one and "value" in ten:
            results[("BM_DeliverFurther", system)] = {"value": (ten["value"] - one["value"]) / 9, "per_node": False}


def load_memory(folder):
    memory = {}
    for entry in sorted(os.listdir(folder)):
        system = system_of(entry, "_memory.json")
        if system is None:
            continue
        try:
            with open(os.path.join(folder, entry)) as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            print(f"report.py: skipping {entry}: {e}", file=sys.stderr)
            continue
        system = data.get("system", system)
        for r in data.get("rows", []):
            memory[(r["name"], system)] = r
    return memory


def fmt_ns(v):
    if v is None:
        return "n/a"
    if abs(v) >= 100:
        return f"{v:,.0f}"
    if abs(v) >= 10:
        return f"{v:.1f}"
    return f"{v:.2f}"


def cell(results, row, system):
    r = results.get((row, system))
    if r is None:
        return "n/a"
    if "error" in r:
        return "error"
    text = fmt_ns(r["value"])
    if r.get("cv", 0) > 0.05:
        text += f" (±{r['cv'] * 100:.0f}%)"
    return text


def value(results, row, system):
    r = results.get((row, system))
    return r["value"] if r and "value" in r else None


def ratio(a, b):
    if a is None or b is None or b <= 0:
        return "n/a"
    return f"{a / b:.3g}x"


def ordered_systems(present):
    return SYSTEMS + sorted(s for s in present if s not in SYSTEMS)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "results")
    results, contexts = load_bench(folder)
    add_derived(results)
    memory = load_memory(folder)
    systems = ordered_systems({s for _, s in results} | {s for _, s in memory})
    peers = [s for s in systems if s != KAD]

    out = ["# Benchmarks: KaD beside GObject, Qt and plain C++", ""]
    ctx = next(iter(contexts.values()), {})
    if ctx:
        out.append(f"Run {ctx.get('date', '?')} on {ctx.get('host_name', '?')}, {ctx.get('num_cpus', '?')} CPUs "
                   f"at {ctx.get('mhz_per_cpu', '?')} MHz; benchmark library built {ctx.get('library_build_type', '?')}.")
    found = ", ".join(f"{s}_bench" for s in systems if s in contexts) or "none"
    missing = ", ".join(f"{s}_bench" for s in systems if s not in contexts)
    out.append(f"Programs: {found}" + (f"; not built: {missing}." if missing else "."))
    out.append("")
    out.append("Medians of the repetitions, wall time. ns/op, except tree rows: ns per node. "
               "A cell shows (±N%) when the coefficient of variation exceeds 5%. "
               "Ratios are KaD / system for rows of the same name; below 1 means KaD is faster.")
    out.append("")

    known = [r for r, _ in ROWS]
    extra = sorted({r for r, _ in results} - set(known))
    what = dict(ROWS)
    header = ["Row", "Measures", "unit"] + systems + [f"KaD/{s}" for s in peers]
    out.append("| " + " | ".join(header) + " |")
    out.append("|" + "---|" * 3 + "---:|" * (len(header) - 3))
    for row in known + extra:
        if not any((row, s) in results for s in systems):
            if row not in ("BM_SetThreeListeners",):  # KaD-only rows still show before kad_bench exists
                continue
        per_node = any(results.get((row, s), {}).get("per_node") for s in systems)
        cells = [f"`{row}`", what.get(row, ""), "ns/node" if per_node else "ns"]
        cells += [cell(results, row, s) for s in systems]
        cells += [ratio(value(results, row, KAD), value(results, row, s)) for s in peers]
        out.append("| " + " | ".join(cells) + " |")
    out.append("")

    out.append("## Targets")
    out.append("")
    out.append("| Pair | KaD row | peer row | KaD | peer | KaD/peer | target | verdict |")
    out.append("|---|---|---|---:|---:|---:|---:|---|")
    for desc, krow, system, prow, limit in TARGETS:
        k, p = value(results, krow, KAD), value(results, prow, system)
        if k is None or p is None or p <= 0:
            verdict, r = "n/a", "n/a"
        else:
            q = k / p
            r = f"{q:.3g}x"
            verdict = "met" if q <= limit else f"missed by {(q / limit - 1) * 100:.0f}%"
        out.append(f"| {desc} | `{krow}` | `{prow}/{system}` | {fmt_ns(k)} | {fmt_ns(p)} | {r} | ≤ {limit:g}x | {verdict} |")
    for desc, kitem, system, pitem, limit in MEMORY_TARGETS:
        k = memory.get((kitem, KAD))
        kb = None if k is None else k["heap_bytes"]
        if system is None:
            if kb is None:
                verdict = "n/a"
            else:
                verdict = "met" if kb <= limit else f"missed by {kb - limit:.0f} B"
            out.append(f"| {desc} | `{kitem}` (memory) | | {'n/a' if kb is None else f'{kb:.0f} B'} | | | "
                       f"≤ {limit:g} B | {verdict} |")
            continue
        p = memory.get((pitem, system))
        pb = None if p is None else p["heap_bytes"]
        if kb is None or pb is None or pb <= 0:
            verdict, r = "n/a", "n/a"
        else:
            q = kb / pb
            r = f"{q:.3g}x"
            verdict = "met" if q <= limit else f"missed by {(q / limit - 1) * 100:.0f}%"
        out.append(f"| {desc} | `{kitem}` (memory) | `{pitem}/{system}` | "
                   f"{'n/a' if kb is None else f'{kb:.0f} B'} | {'n/a' if pb is None else f'{pb:.0f} B'} | "
                   f"{r} | ≤ {limit:g}x | {verdict} |")
    out.append("")

    out.append("## Bytes per node")
    out.append("")
    out.append("Change in resident set size per item over 100,000 items (malloc bytes in use in parentheses).")
    out.append("")
    mem_systems = [s for s in systems if any((n, s) in memory for n, _ in MEMORY_ROWS)] or systems
    mem_systems = [s for s in systems if s in mem_systems or s == KAD]
    out.append("| Item | " + " | ".join(mem_systems) + " |")
    out.append("|---|" + "---:|" * len(mem_systems))
    for name, desc in MEMORY_ROWS:
        cells = []
        for s in mem_systems:
            m = memory.get((name, s))
            cells.append("n/a" if m is None else f"{m['rss_bytes']:.0f} ({m['heap_bytes']:.0f})")
        out.append(f"| {desc} | " + " | ".join(cells) + " |")
    out.append("")
    by_system = {}
    for (n, s), m in memory.items():
        by_system.setdefault(s, []).append(f"{n} = {m['what']}")
    if by_system:
        out.append("Items: " + "; ".join(f"**{s}**: " + ", ".join(sorted(v)) for s, v in
                                          sorted(by_system.items(), key=lambda kv: systems.index(kv[0]))) + ".")
        out.append("")
    name, limit = MEMORY_TARGET
    m = memory.get((name, KAD))
    if m is None:
        out.append(f"Target: a KaD instance without properties set takes at most {limit:g} bytes: n/a (no kad_memory).")
    else:
        verdict = "met" if m["rss_bytes"] <= limit else f"missed by {m['rss_bytes'] - limit:.0f} bytes"
        out.append(f"Target: a KaD instance without properties set takes at most {limit:g} bytes: "
                   f"{m['rss_bytes']:.0f}, {verdict}.")
    out.append("")
    out.append("Regenerate with `bench/run.sh` (`BENCH_REPETITIONS=N` to change the 5 repetitions).")
    print("\n".join(out))


if __name__ == "__main__":
    main()
