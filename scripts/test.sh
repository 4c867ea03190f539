#!/usr/bin/env bash
# Builds KaD and runs every test in the default and the sanitizer
# configuration; the C program that includes kad.h is compiled, linked and run
# in both; the default build is then installed and consumed (consumer-test.sh).
# The include matrix and the formatting are checked first, clang-tidy after
# the default build, and when clang++ is available
# the default configuration is built and tested with clang as well.
# Usage: scripts/test.sh [preset...]   (default: default asan, then clang)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

echo "==== include matrix"
scripts/check-layers.sh
echo "==== formatting"
scripts/format.sh --check

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
  presets=(default asan)
  # The clang pass runs without sanitizers to keep CI time reasonable.
  command -v clang++ >/dev/null 2>&1 && presets+=(clang)
fi
jobs=$(nproc 2>/dev/null || echo 2)

for preset in "${presets[@]}"; do
  echo "==== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "==== $preset: test"
  ctest --preset "$preset" -j "$jobs"
done
if [[ " ${presets[*]} " == *" default "* ]]; then
  scripts/consumer-test.sh build/default
  echo "==== clang-tidy"
  scripts/tidy.sh
fi
if [[ " ${presets[*]} " == *" asan "* ]]; then scripts/fuzz.sh 10; fi
