#!/usr/bin/env bash
# Formats KaD's C and C++ sources with clang-format (.clang-format).
# Usage: scripts/format.sh            rewrite every file that is not formatted
#        scripts/format.sh --check    change nothing; list the files that are not
#                                     formatted and exit 1 if there are any
#        scripts/format.sh [--check] file...   only these files
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "scripts/format.sh: clang-format is not installed (apt-get install clang-format)" >&2; exit 2; }

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
files=("$@")
[ ${#files[@]} -eq 0 ] && mapfile -t files < <(find include src tests examples bench tools \
    -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) | sort)

if [ $check -eq 0 ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi

unformatted=0
for f in "${files[@]}"; do
  if ! clang-format --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f"
    unformatted=$((unformatted + 1))
  fi
done
if [ $unformatted -gt 0 ]; then
  echo "$unformatted file(s) not formatted; run scripts/format.sh" >&2
  exit 1
fi
echo "clang-format: all ${#files[@]} files formatted"
