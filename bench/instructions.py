#!/usr/bin/env python3
"""Instructions per operation of KaD's hot paths, counted with callgrind.

Timing on a shared machine is noisy; instruction counts are not. Each row
runs one kad_bench row under `valgrind --tool=callgrind`, collects only
inside the functions named (so the benchmark loop and setup are left out)
and divides by the calls of a function that runs once per operation.

    bench/instructions.py [build/release/bench]
"""
import os
import re
import subprocess
import sys
import tempfile

# (row, function called once per operation, functions to collect inside)
ROWS = [
    ("BM_SetNoListener", "DoubleProp::setValue", ["kad::KaInterface::set(*"]),
    ("BM_SetOneListener", "DoubleProp::setValue", ["kad::KaInterface::set(*"]),
    ("BM_SetThreeListeners", "DoubleProp::setValue", ["kad::KaInterface::set(*"]),
    ("BM_SetByNameOneListener", "DoubleProp::setValue", ["*BM_SetByNameOneListener(*"]),
    ("BM_Get", "Prop::getValue", ["kad::KaInterface::get(*", "kad::KaInterface::release(*"]),
    ("BM_GetOtherListeners", "Prop::getValue", ["kad::KaInterface::get(*", "kad::KaInterface::release(*"]),
    ("BM_Create", "createObject", ["*BM_Create(*"]),
    ("BM_Deliver1", "handleEvent", ["*BM_Deliver1(*"]),
    ("BM_TreeDepthFirst", "KaDepthFirstIterator::nextElement", ["kad::KaDepthFirstIterator::nextElement*"]),
    # Transactions: one recorded command (begin, set, commit), one undo or
    # redo step of a committed transaction, one compressed set.
    ("BM_UndoRecord", "KaTransaction::commit", ["*record(*History*"]),
    ("BM_UndoUndoAll", "KaTransaction::applyInverse", ["kad::KaOperation::undo(*"]),
    ("BM_UndoRedoAll", "KaTransaction::apply(", ["kad::KaOperation::redo(*"]),
    ("BM_UndoCompressed", "kad::KaInterface::set(", ["kad::KaInterface::set(*"]),
]


def count(bindir, row, key, toggles):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        cmd = ["valgrind", "--tool=callgrind", "--compress-strings=no", f"--callgrind-out-file={out}"]
        cmd += [f"--toggle-collect={t}" for t in toggles]
        cmd += [os.path.join(bindir, "kad_bench"), f"--benchmark_filter=^{row}/",
                "--benchmark_min_time=0.05"]
        run = subprocess.run(cmd, capture_output=True, text=True)
        total = int(re.search(r"Collected : (\d+)", run.stderr).group(1))
        calls, target = 0, None
        with open(out) as f:
            for line in f:
                if line.startswith("cfn="):
                    target = line
                elif line.startswith("calls=") and target and key in target:
                    calls += int(line.split()[0][len("calls="):])
    return total / calls if calls else float("nan")


def main():
    bindir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench"
    print("| row | instructions per operation |")
    print("|---|---:|")
    for row, key, toggles in ROWS:
        print(f"| `{row}` | {count(bindir, row, key, toggles):.0f} |", flush=True)


if __name__ == "__main__":
    main()
