#!/usr/bin/env bash
# run-golden.sh KADSH SCRIPT - runs SCRIPT in its folder and compares what it
# prints (output and error lines as they come, then the exit status) with the
# .out file beside it. KADSH_UPDATE_GOLDEN=1 rewrites the .out file instead.
set -uo pipefail
kadsh=$(realpath "$1")
dir=$(dirname "$2")
name=$(basename "$2")
golden="${name%.kadsh}.out"
cd "$dir" || exit 2
actual=$("$kadsh" --check-nodes "$name" 2>&1; echo "[exit status $?]")
if [[ "${KADSH_UPDATE_GOLDEN:-}" == 1 ]]; then
  printf '%s\n' "$actual" >"$golden"
  exit 0
fi
if ! diff -u "$golden" <(printf '%s\n' "$actual"); then
  echo "output of $name differs from $golden (KADSH_UPDATE_GOLDEN=1 rewrites it)"
  exit 1
fi
