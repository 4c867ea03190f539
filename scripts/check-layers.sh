#!/usr/bin/env bash
# Checks the include matrix: a source or header of KaD includes only headers of
# its own layer or of the layers below it. Layers, lowest first:
#
#   0 base          kad/Export.hpp, kad/kad.h
#   1 host          host/
#   2 foundation    foundation/
#   3 types         types/
#   4 core          classmodel/, instances/, events/ (one layer: they call each other directly)
#   5 packages      classmodel/KaApplication*, classmodel/PackagesLoad.hpp
#   6 transactions  transactions/
#   7 traversal     traversal/
#   8 meta          meta/
#   9 cpp           cpp/, kad/cpp.hpp (the C++ layer over everything below)
#  10 capi          capi/ (also the loader, which calls into every layer)
#  11 testing       testing/ (the kad_testing library, not part of libkad.so)
#
# A file's layer comes from its path under include/kad/ or src/; an included
# "kad/..." header is looked up under include/, any other quoted header under
# src/. The umbrella kad/kad.hpp is for users: no file of the library includes
# it. The edges listed in `allowed` below are the known upward includes, each
# with the reason it still exists; the check fails on any other, and also on an
# allowed edge that no longer exists (so the list shrinks as the code is mended).
# It also fails on a load-time initialiser outside src/capi/Loader.cpp.
# Usage: scripts/check-layers.sh   (exit status 1 on a violation)
set -euo pipefail
cd "$(dirname "$0")/.."

names=(base host foundation types core packages transactions traversal meta cpp capi testing)

# Known upward includes: "file -> included header".
allowed=(
  # Handle types resolve the class that restricts them by package and class
  # name, and compare node values through their class: they belong with the
  # package layer's class search, behind an upcall table.
  "src/types/HandleTypes.cpp -> classmodel/ClassModelUpcalls.hpp"
  "src/types/HandleTypes.cpp -> kad/classmodel/KaApplication.hpp"
  "src/types/HandleTypes.cpp -> kad/classmodel/KaApplicationManager.hpp"
  "src/types/HandleTypes.cpp -> kad/classmodel/KaClass.hpp"
  "src/types/HandleTypes.cpp -> kad/classmodel/KaPropInfo.hpp"
  "src/types/HandleTypes.cpp -> kad/instances/KaInterface.hpp"
  "src/types/HandleTypes.cpp -> instances/NodeUpcalls.hpp"
  "include/kad/types/HandleTypes.hpp -> kad/instances/WeakKaInterfaceRef.hpp"
  # A database creates and ends its transactions, until transactions reach
  # databases through a table.
  "src/instances/KaDatabase.cpp -> kad/transactions/KaTransaction.hpp"
)

# The layer of a path relative to the repository (include/kad/... or src/...).
layer_of() {
  local p=$1 rel
  case $p in
    include/kad/Export.hpp | include/kad/kad.h) echo 0; return ;;
    include/kad/kad.hpp) echo 99; return ;;
    include/kad/cpp.hpp) echo 9; return ;;
    include/kad/*) rel=${p#include/kad/} ;;
    src/*) rel=${p#src/} ;;
    *) echo -1; return ;;
  esac
  case $rel in
    classmodel/KaApplication* | classmodel/PackagesLoad.hpp) echo 5; return ;;
  esac
  case ${rel%%/*} in
    host) echo 1 ;;
    foundation) echo 2 ;;
    types) echo 3 ;;
    classmodel | instances | events) echo 4 ;;
    transactions) echo 6 ;;
    traversal) echo 7 ;;
    meta) echo 8 ;;
    cpp) echo 9 ;;
    capi) echo 10 ;;
    testing) echo 11 ;;
    *) echo -1 ;;
  esac
}

name_of() {
  if [ "$1" -eq 99 ]; then echo "the umbrella header"; else echo "${names[$1]}"; fi
}

declare -A allowed_set=() seen=()
for edge in "${allowed[@]}"; do allowed_set[$edge]=1; done

status=0
while IFS= read -r file; do
  from=$(layer_of "$file")
  [ "$from" -lt 0 ] && continue
  while IFS= read -r inc; do
    if [[ $inc == kad/* ]]; then target=include/$inc; else target=src/$inc; fi
    to=$(layer_of "$target")
    [ "$to" -le "$from" ] && continue
    edge="$file -> $inc"
    if [ -n "${allowed_set[$edge]:-}" ]; then
      seen[$edge]=1
      continue
    fi
    echo "$file ($(name_of "$from")) includes $inc ($(name_of "$to")), a higher layer"
    status=1
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find include/kad src -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) | sort)

for edge in "${allowed[@]}"; do
  if [ -z "${seen[$edge]:-}" ]; then
    echo "scripts/check-layers.sh: the allowed edge \"$edge\" no longer exists; remove it from the list"
    status=1
  fi
done

[ $status -eq 0 ] && echo "include matrix: no file includes a header of a higher layer"

# Nothing but the loader runs code at load time: flag the usual shapes of a
# namespace-scope initialiser (an immediately invoked lambda, or a constant
# initialised by a call) in the library's sources.
initialisers=$(grep -nE '^\}\(\);|^\[\[maybe_unused\]\][^(]*=[^;]*\(' src --include='*.cpp' -r | grep -v '^src/capi/Loader.cpp:' || true)
if [ -n "$initialisers" ]; then
  echo "$initialisers"
  echo "load-time initialisers outside src/capi/Loader.cpp: add a load step instead"
  status=1
fi
exit $status
