#!/usr/bin/env bash
# Builds KaD and runs the tour: a short program showing what KaD does.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kad_tour -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
exec build/default/examples/kad_tour
