#!/usr/bin/env bash
# Cross-builds the layers without a toolkit for 64-bit Windows (mingw-w64)
# and runs their suites under Wine through ctest: the same sources as on
# Linux, on the system they were shaped after. Needs the packages of
# scripts/setup.sh. Usage: windows-test.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DSONIVELL_BUILD_BENCH=OFF >/dev/null
cmake --build build-win -j"$(nproc)"

# A private Wine prefix, made once, and one Wine server for all the tests
# (each program would otherwise start and wait for its own).
export WINEPREFIX="${WINEPREFIX:-$PWD/build-win/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Makes the prefix the first time, and starts its services every time, here
# rather than in the first test, whose output pipe they would keep open.
wineboot </dev/null >/dev/null 2>&1
ctest --test-dir build-win --output-on-failure -j"$(nproc)" "$@"
