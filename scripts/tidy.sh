#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the library's sources, with the compile
# commands of the default build (configured here when missing). Exits non-zero
# on any finding. Usage: scripts/tidy.sh [file...]   (default: every src/**/*.cpp)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-tidy >/dev/null || { echo "scripts/tidy.sh: clang-tidy is not installed (apt-get install clang-tidy)" >&2; exit 2; }
[ -f build/default/compile_commands.json ] || cmake --preset default >/dev/null

files=("$@")
[ ${#files[@]} -eq 0 ] && mapfile -t files < <(find src -name '*.cpp' | sort)
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

# One clang-tidy per few files, in parallel; each prints only its findings.
if printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p build/default --quiet 2>/dev/null; then
  echo "clang-tidy: no findings in ${#files[@]} files"
else
  echo "clang-tidy: findings above" >&2
  exit 1
fi
