#!/usr/bin/env bash
# Cross-builds the layers without a toolkit and the Windows platform for
# 64-bit Windows (mingw-w64) and runs their suites under Wine through ctest,
# inside a private PulseAudio session (scripts/pulseaudio-session.sh) whose
# null sink Wine's winmm records from: the same sources as on Linux, on the
# system they were shaped after. Needs the packages of scripts/setup.sh.
# Leaves ctest's report in build-win/ctest-report.xml and the list of tests in
# build-win/ctest-tests.json, for scripts/check-required-tests.py.
# Usage: windows-test.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
report="$PWD/build-win/ctest-report.xml"
listing="$PWD/build-win/ctest-tests.json"

if [ -z "${SONIVELL_WINDOWS_IN_SESSION:-}" ]; then
  rm -f "$report" "$listing"
  # Without Wine the Windows suites cannot run: that is a failure, not a skip.
  for tool in wine wineserver x86_64-w64-mingw32-g++-posix; do
    command -v "$tool" >/dev/null || { echo "windows-test.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DSONIVELL_BUILD_BENCH=OFF >/dev/null
  cmake --build build-win -j"$(nproc)"
  SONIVELL_WINDOWS_IN_SESSION=1 exec bash scripts/pulseaudio-session.sh bash "$0" "$@"
fi

# A private Wine prefix, made once, and one Wine server for all the tests
# (each program would otherwise start and wait for its own).
export WINEPREFIX="${WINEPREFIX:-$PWD/build-win/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"

# The tests that show windows (message boxes, the folder browser, the tray
# icon) need a display with a tray: a private X server and trayer, unless
# the caller gave a display. Wine's desktop takes the display its first
# process sees, so they come before the Wine server.
helpers=()
stop_helpers() {
  wineserver -k >/dev/null 2>&1 || true
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -z "${xdir:-}" ] || rm -rf "$xdir"
}
trap stop_helpers EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  xdir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$xdir/display" </dev/null >"$xdir/xvfb.log" 2>&1 &
  helpers+=($!)
  for _ in $(seq 1 100); do [ -s "$xdir/display" ] && break; sleep 0.1; done
  if [ -s "$xdir/display" ]; then
    export DISPLAY=":$(head -n1 "$xdir/display")"
    if command -v trayer >/dev/null; then
      trayer --edge top --align right --widthtype request --height 32 --SetDockType true --transparent false \
        </dev/null >"$xdir/trayer.log" 2>&1 &
      helpers+=($!)
    fi
  fi
fi
wineserver -p </dev/null >/dev/null 2>&1 || true  # one may run already
# Makes the prefix the first time, and starts its services every time, here
# rather than in the first test, whose output pipe they would keep open.
wineboot </dev/null >/dev/null 2>&1

status=0
# Wine's programs must reach the session's daemon (its sound driver finds it
# through XDG_RUNTIME_DIR, and PULSE_SERVER would name another).
if [ -n "${SONIVELL_PULSE_SESSION:-}" ]; then
  seen=$(wine cmd /c 'echo %XDG_RUNTIME_DIR%;%PULSE_SERVER%' </dev/null 2>/dev/null | tr -d '\r')
  if [ "$seen" != "$SONIVELL_PULSE_SESSION;%PULSE_SERVER%" ]; then
    echo "windows-test.sh: Wine's programs do not see the sound session (they see '$seen')" >&2
    status=1
  fi
fi
# SONIVELL_SECOND_CHANCE=1 (scripts/test.sh): a failed test runs once more.
repeat=()
[ "${SONIVELL_SECOND_CHANCE:-}" != 1 ] || repeat=(--repeat until-pass:2)
ctest --test-dir build-win --output-on-failure -j"$(nproc)" --output-junit "$report" "${repeat[@]}" "$@" || status=$?
ctest --test-dir build-win --show-only=json-v1 "$@" >"$listing" || status=1
exit "$status"
