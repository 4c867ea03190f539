#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build/fuzz, and runs each one.
# Usage: scripts/fuzz.sh [seconds per target] [target...]
#   seconds  how long each target runs (default 300); 0 only replays the seed corpora
#   target   NameTables, TextRoundTrip, TreeOperations, CInterface (default: all)
# New inputs are kept in build/fuzz/corpus/<target>; a crashing input is
# written to build/fuzz/crash-<target>-*. Without clang and libFuzzer the
# script says so and does nothing (the corpora still replay in ctest).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-300}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(NameTables TextRoundTrip TreeOperations CInterface)
jobs=${KAD_FUZZ_JOBS:-$(n=$(nproc 2>/dev/null || echo 2); echo $((n < 4 ? n : 4)))}

if ! command -v clang++ >/dev/null || ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
  echo "fuzz.sh: clang with libFuzzer is not installed; skipping the fuzz runs"
  exit 0
fi

build=build/fuzz
# The library and the programs share clang's sanitizer runtime as a shared library.
runtime=$(dirname "$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)")
link="-shared-libasan -Wl,-rpath,$runtime"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DCMAKE_SHARED_LINKER_FLAGS="$link" -DCMAKE_EXE_LINKER_FLAGS="$link" \
  -DKAD_SANITIZE=ON -DKAD_FUZZ=ON -DKAD_BUILD_BENCH=OFF -DKAD_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/kad_fuzz_}"

# The fuzzer links its own runtime pieces before the shared sanitizer runtime.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in "${targets[@]}"; do
  seeds=tests/fuzz/corpus/$t
  work=$build/corpus/$t
  mkdir -p "$work"
  if [ "$seconds" -eq 0 ]; then
    echo "==== $t: replaying $seeds"
    "$build/tests/fuzz/kad_fuzz_$t" -runs=0 "$seeds"
  else
    echo "==== $t: $seconds s"
    "$build/tests/fuzz/kad_fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/crash-$t-" "$work" "$seeds"
  fi
done
