#!/usr/bin/env bash
# Builds Sonivell for 64-bit Windows (mingw-w64, Release, without tests) and
# its installer, Sonivell-<version>-setup.exe, in build-win-rel/. Needs the
# packages of scripts/setup.sh (the cross compiler and nsis).
# Usage: packaging/windows/build-installer.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v makensis >/dev/null || { echo "build-installer.sh: makensis is missing (scripts/setup.sh installs nsis)" >&2; exit 1; }
cmake -S . -B build-win-rel -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DSONIVELL_BUILD_TESTS=OFF -DSONIVELL_BUILD_BENCH=OFF >/dev/null
cmake --build build-win-rel --target installer -j"$(nproc)"
ls build-win-rel/Sonivell-*-setup.exe
