#!/usr/bin/env bash
# Installs what building and testing KaD needs, only when it is missing.
# Non-interactive; needs root (or sudo) only when something must be installed.
set -euo pipefail

packages=(cmake ninja-build g++ clang clang-format clang-tidy libclang-rt-dev libicu-dev libgtest-dev libgmock-dev libbenchmark-dev
          pkg-config)  # libclang-rt-dev: libFuzzer for scripts/fuzz.sh

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
