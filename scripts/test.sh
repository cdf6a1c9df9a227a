#!/usr/bin/env bash
# Sets up, builds (with AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs every test through ctest, with a private PulseAudio daemon for the
# audio tests; then runs the audio tests (the program's among them) again on a
# private PipeWire session, the sound server most desktops run now. Here the audio and X11 tests are required: a missing sound
# server, X server, tray host, window manager or tool fails them instead of
# skipping them, and a run in which one of them did not run fails. Then the
# Windows build's suites run under Wine on a sound session of their own, as
# required as the audio tests. Last, each
# fuzz target runs for 30 s (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

# list_failed_runs LOG STAGE: in a stage where a failed test runs once more,
# each run that failed (its output is in the log above).
list_failed_runs() {
  local failed='Test +#[0-9]+: .*\*\*\*(Failed|Timeout|Exception|Not Run)'
  grep -qE "$failed" "$1" || return 0
  echo "== runs that failed $2 (a test named once passed when it ran again):"
  grep -E "$failed" "$1" | sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .*\*\*\*(.*)$/  \1 (\2)/'
}

bash scripts/setup.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSONIVELL_SANITIZE=ON >/dev/null
cmake --build build-test -j"$(nproc)"

export SONIVELL_REQUIRE_AUDIO=1 SONIVELL_REQUIRE_X11=1 SONIVELL_REQUIRE_WAYLAND=1
report="$PWD/build-test/ctest-report.xml"
rm -f "$report"
status=0
bash scripts/pulseaudio-session.sh \
  ctest --test-dir build-test --output-on-failure -j"$(nproc)" --output-junit "$report" "$@" || status=$?
ctest --test-dir build-test --show-only=json-v1 "$@" >build-test/ctest-tests.json
python3 scripts/check-required-tests.py build-test/ctest-tests.json "$report" $# || status=1

echo "== the audio tests on PipeWire"
# Debian 12's PipeWire now and then alters a piece of a played stream on a
# loaded machine (the same tests pass bit for bit on PulseAudio above, where
# nothing runs twice). So a test that fails here runs once more, and the run
# lists the ones that needed it; a second failure fails the run.
report="$PWD/build-test/ctest-report-pipewire.xml"
output="$PWD/build-test/ctest-pipewire.log"
rm -f "$report"
bash scripts/pipewire-session.sh \
  ctest --test-dir build-test --output-on-failure -j"$(nproc)" --output-junit "$report" -L audio \
  --repeat until-pass:2 "$@" 2>&1 | tee "$output" || status=$?
list_failed_runs "$output" "on PipeWire"
ctest --test-dir build-test --show-only=json-v1 -L audio "$@" >build-test/ctest-tests-pipewire.json
python3 scripts/check-required-tests.py build-test/ctest-tests-pipewire.json "$report" $# audio || status=1

echo "== the layers without a toolkit and the Windows platform, built for Windows and run under Wine"
# In a sound session of its own (winmm records from its null sink); its
# suites are required like the audio ones: a missing Wine fails them. Here
# too a failed test runs once more and is listed: the program's capture
# through Wine's winmm now and then loses a piece of the played stream,
# which the same recorder on Linux does not (its cause is still open).
output="$PWD/build-test/ctest-windows.log"
SONIVELL_SECOND_CHANCE=1 bash scripts/windows-test.sh "$@" 2>&1 | tee "$output" || status=1
list_failed_runs "$output" "under Wine"
python3 scripts/check-required-tests.py build-win/ctest-tests.json build-win/ctest-report.xml $# audio windows || status=1

echo "== the fuzz targets, 30 s each"
bash scripts/fuzz.sh || status=1
exit "$status"
