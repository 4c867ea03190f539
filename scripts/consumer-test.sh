#!/usr/bin/env bash
# Installs a built KaD into a temporary prefix and builds two consumers
# against the installed tree only: a CMake project (find_package(kad CONFIG),
# target kad::kad) and a C program compiled with pkg-config. Both are run.
# Usage: scripts/consumer-test.sh [build-dir]   (default: build/default, built first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
[ -f "$build/build.ninja" ] || { echo "consumer-test: $build is not a configured build" >&2; exit 1; }
cmake --build "$build" --target kad -j "${KAD_JOBS:-4}" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

libdir=$(dirname "$(find "$prefix" -name 'libkad.so' -print -quit)")
soname=$(readelf -d "$libdir/libkad.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ -n "$soname" ] && [ -e "$libdir/$soname" ] || { echo "consumer-test: installed libkad.so has no SONAME file" >&2; exit 1; }

echo "==== consumer: CMake project with find_package(kad) against $prefix"
cmake -S tests/consumer -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$work/cmake" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/cmake/kad_consumer"

echo "==== consumer: C program with pkg-config against $prefix"
export PKG_CONFIG_PATH=$libdir/pkgconfig
"${CC:-cc}" -std=c99 -Wall -Wextra -Werror -pedantic tests/consumer/consumer.c -o "$work/consumer_c" \
   $(pkg-config --cflags --libs kad)
LD_LIBRARY_PATH=$libdir "$work/consumer_c"
