#!/usr/bin/env bash
# Runs every test program of the default build under valgrind's memcheck (by
# hand; too slow for CI). Builds the default preset first.
# Usage: scripts/valgrind.sh [gtest filter]   (default: all tests)
# Exits non-zero when a program fails or memcheck reports an error or a
# definite or indirect leak; the logs are in build/valgrind/<program>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "valgrind.sh: valgrind is not installed" >&2; exit 2; }

filter=${1:-*}
jobs=${KAD_VALGRIND_JOBS:-4}
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"

logs=build/valgrind
mkdir -p "$logs"
programs=(build/default/tests/kad_*_tests build/default/tests/kad_c_test)
status=0
for program in "${programs[@]}"; do
  [ -x "$program" ] || continue
  name=$(basename "$program")
  args=()
  [[ $name == *_tests ]] && args=(--gtest_filter="$filter")
  echo "==== $name"
  if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
      --track-origins=yes --log-file="$logs/$name.log" "$program" "${args[@]}" >"$logs/$name.out" 2>&1; then
    echo "     clean"
  else
    echo "     FAILED (exit $?): see $logs/$name.log and $logs/$name.out"
    status=1
  fi
done
exit $status
