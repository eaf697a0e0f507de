#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. Extra arguments go to the game
# (for example --headless --frames 600 --report report.json).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"

build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DINVERTIA_TESTS=OFF -DINVERTIA_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target invertia
exec "$build/invertia" "$@"
