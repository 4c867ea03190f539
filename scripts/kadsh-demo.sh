#!/usr/bin/env bash
# Builds kadsh and runs the demonstration script: a small plotting scene made
# from the command line. The scene's tree is also written as Graphviz DOT to
# build/default/plot.dot (and rendered to plot.svg when dot is installed).
# Extra arguments go to kadsh; with none it runs examples/plot.kadsh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kadsh -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
if [ $# -eq 0 ]; then
  set -- --dot build/default/plot.dot examples/plot.kadsh
fi
exec build/default/tools/kadsh/kadsh "$@"
