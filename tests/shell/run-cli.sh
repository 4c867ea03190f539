#!/usr/bin/env bash
# run-cli.sh KADSH README - the command line of kadsh: standard input, --dot,
# bad arguments, and the example session the README shows.
set -uo pipefail
kadsh=$1
readme=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # check WHAT EXPECTED ACTUAL
  if [[ "$2" != "$3" ]]; then
    printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3"
    failed=1
  fi
}

# Standard input that is no terminal: no prompt, errors located as <stdin>.
out=$(printf 'package p\nclass A\nnew a A\nfrobnicate\nlist names\n' | "$kadsh" 2>&1; echo "[exit $?]")
check "standard input" $'<stdin>:4: unknown command \'frobnicate\' (try \'help\')\n  a  p.A\n[exit 1]' "$out"

# --dot writes the trees of the named instances when the scripts are done.
printf 'package p\nclass A\nnew a A\nnew b A in a\n' >"$work/s.kadsh"
out=$("$kadsh" --check-nodes --dot "$work/t.dot" "$work/s.kadsh" 2>&1; echo "[exit $?]")
check "--dot status" "[exit 0]" "$(tail -n 1 <<<"$out")"
check "--dot graph" $'digraph tree {\n  node [shape=box, fontname="Helvetica"];\n  n0 [label="a: A"];\n  n1 [label="b: A"];\n  n0 -> n1;\n}' "$(cat "$work/t.dot" 2>/dev/null)"

# Arguments kadsh cannot use.
"$kadsh" --frobnicate >/dev/null 2>&1
check "unknown option" 2 $?
"$kadsh" "$work/missing.kadsh" >/dev/null 2>&1
check "missing script" 1 $?
# The README's example session runs without a mistake.
sed -n '/^package plot /,/^count/p' "$readme" >"$work/readme.kadsh"
out=$(cd "$work" && "$kadsh" --check-nodes readme.kadsh 2>&1 >/dev/null; echo "[exit $?]")
check "the README's session" "[exit 0]" "$out"
exit $failed
