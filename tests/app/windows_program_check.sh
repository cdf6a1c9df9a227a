#!/usr/bin/env bash
# sonivell.exe under Wine on the session's PulseAudio null sink, as the Linux
# program test runs the Linux program: with stored settings (monitoring was
# on) it resumes monitoring, a second start ends at once with status 0, the
# scripted phrase played into the null sink
# gives the same recordings (names, count, samples bit for bit as played,
# lengths), and taskkill (WM_CLOSE to its window) completes the open file and
# stores "Off". Runs inside scripts/pulseaudio-session.sh with a display and
# the Wine prefix of scripts/windows-test.sh.
#   windows_program_check.sh SONIVELL_EXE [OUTPUT_FOLDER]
# OUTPUT_FOLDER: where the recordings go and stay (a fresh folder otherwise).
set -euo pipefail
exe=$1
out=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/wine-check.sh"
require_session display
require_tools wine winepath sox espeak-ng paplay pactl python3
begin_check e2e
make_phrase_stream
pactl set-sink-volume vsink 100% && pactl set-source-volume vsink.monitor 100%

# The stored settings, in the user's %APPDATA%\Tarnwheel\Sonivell.conf:
# monitoring was on, a threshold of 100, the output folder.
out=${out:-$dir/out}
mkdir -p "$out"
use_prefix_settings
store_settings "$out" "Sound Level=6300" "StartStopState=On"

start_program program
wait_for_capture sonivell.exe
# A second start asks the running one to show its window and ends at once
# with status 0; the first goes on monitoring.
timeout 30 wine "$exe" </dev/null >"$dir/second.log" 2>&1 || fail "a second start ended with status $?"
kill -0 "$pid" 2>/dev/null || fail "the second start ended the first"
paplay "$dir/stream.wav"

close_in_order sonivell.exe
stored StartStopState=Off || { cat "$config"; fail "the close did not store Off"; }
python3 "$here/windows_program_check.py" "$dir/played.raw" "$out"
