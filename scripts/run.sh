#!/usr/bin/env bash
# Sets up, builds and starts Sonivell.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONIVELL_BUILD_TESTS=OFF -DSONIVELL_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target sonivell
exec ./build/src/app/sonivell "$@"
