#!/usr/bin/env bash
# Build the release preset with the peer benchmarks, run every benchmark
# program with repetitions, and write bench/results/REPORT.md.
#
#   bench/run.sh                 # 5 repetitions (default)
#   BENCH_REPETITIONS=2 bench/run.sh
#   BENCH_MIN_TIME=0.1 bench/run.sh   # seconds per benchmark run
#   BENCH_FILTER=BM_Set bench/run.sh  # only rows matching a regex
#   BENCH_NO_INSTALL=1 bench/run.sh   # never call apt-get
#   BENCH_CPU=3 bench/run.sh          # pin every program to one CPU (taskset)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
results="$root/bench/results"
reps="${BENCH_REPETITIONS:-5}"
min_time="${BENCH_MIN_TIME:-}"
filter="${BENCH_FILTER:-}"

# --- peer libraries: install only what is missing ---------------------------
install_missing() {
  local missing=()
  for pkg in libglib2.0-dev qt6-base-dev; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  if [[ -n "${BENCH_NO_INSTALL:-}" ]]; then
    echo "run.sh: not installing ${missing[*]} (BENCH_NO_INSTALL set); their rows will be missing" >&2
    return 0
  fi
  local sudo=()
  if ((EUID != 0)); then
    sudo=(sudo)
  fi
  echo "run.sh: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
install_missing

# --- build -------------------------------------------------------------------
# The release preset builds libkad and every benchmark. While libkad does not
# build yet, bench/ alone is built (plain and peer rows, no KaD rows).
cd "$root"
configure_args=()
if [[ ! -f "$root/examples/CMakeLists.txt" ]]; then
  configure_args+=(-DKAD_BUILD_EXAMPLES=OFF)
fi
bindir="$root/build/release/bench"
# Build output goes to stderr so that stdout carries only the report.
if ! { cmake --preset release "${configure_args[@]}" ${BENCH_CMAKE_ARGS:-} && cmake --build --preset release; } >&2; then
  echo "run.sh: WARNING: the release preset did not build; building bench/ alone (no KaD rows)" >&2
  bindir="$root/build/release-bench-only"
  cmake -S "$root/bench" -B "$bindir" -G Ninja -DCMAKE_BUILD_TYPE=Release ${BENCH_CMAKE_ARGS:-} >&2
  cmake --build "$bindir" >&2
fi

# --- run -----------------------------------------------------------------------
mkdir -p "$results"
rm -f "$results"/*.json

args=(--benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true --benchmark_format=json)
if [[ -n "$min_time" ]]; then
  args+=(--benchmark_min_time="$min_time")
fi
if [[ -n "$filter" ]]; then
  args+=(--benchmark_filter="$filter")
fi

pin=()
if [[ -n "${BENCH_CPU:-}" ]] && command -v taskset >/dev/null; then
  pin=(taskset -c "$BENCH_CPU")
fi

shopt -s nullglob
ran=0
for prog in "$bindir"/*_bench; do
  [[ -x "$prog" ]] || continue
  name="$(basename "$prog")"
  echo "run.sh: running $name" >&2
  "${pin[@]}" "$prog" "${args[@]}" >"$results/$name.json"
  ran=$((ran + 1))
done
for prog in "$bindir"/*_memory; do
  [[ -x "$prog" ]] || continue
  name="$(basename "$prog")"
  echo "run.sh: running $name" >&2
  "${pin[@]}" "$prog" >"$results/$name.json"
done
if ((ran == 0)); then
  echo "run.sh: no benchmark programs were built in $bindir" >&2
  exit 1
fi

python3 "$root/bench/report.py" "$results" >"$results/REPORT.md"
# Cost per operation as the work grows, with its own table.
if [[ -x "$bindir/kad_scaling" && -z "$filter" ]]; then
  echo "run.sh: running kad_scaling" >&2
  { echo; "${pin[@]}" "$bindir/kad_scaling"; } >>"$results/REPORT.md"
fi
cat "$results/REPORT.md"
