#!/usr/bin/env bash
# Sets up, builds (with AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs every test through ctest, with a private PulseAudio daemon for the
# audio tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSONIVELL_SANITIZE=ON >/dev/null
cmake --build build-test -j"$(nproc)"
bash scripts/pulseaudio-session.sh \
  ctest --test-dir build-test --output-on-failure -j"$(nproc)" "$@"
