#!/usr/bin/env bash
# sonivell.exe under Wine on the session's PulseAudio null sink, as the Linux
# program test runs the Linux program: with stored settings (monitoring was
# on) it resumes monitoring, the scripted phrase played into the null sink
# gives the same recordings (names, count, samples bit for bit as played,
# lengths), and taskkill (WM_CLOSE to its window) completes the open file and
# stores "Off". Runs inside scripts/pulseaudio-session.sh with a display and
# the Wine prefix of scripts/windows-test.sh.
#   windows_program_check.sh SONIVELL_EXE
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
skip() {
  if [ -n "${SONIVELL_REQUIRE_AUDIO:-}" ]; then echo "FAILED: $*"; exit 1; fi
  echo "SKIPPED: $*"; exit 77
}
[ -n "${SONIVELL_PULSE_SESSION:-}" ] || skip "no private PulseAudio session (scripts/pulseaudio-session.sh)"
[ -n "${DISPLAY:-}" ] || skip "no display for the window"
for tool in wine winepath sox espeak-ng paplay pactl python3; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/setup.sh)"
done
export WINEDEBUG=-all

dir=$(mktemp -d /tmp/sonivell-win-e2e.XXXXXX)
pid=
config=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  # The prefix's own settings come back as they were.
  if [ -n "$config" ]; then
    if [ -f "$dir/saved.conf" ]; then cp "$dir/saved.conf" "$config"; else rm -f "$config"; fi
  fi
  # SONIVELL_KEEP=1 leaves the files for a look.
  [ -n "${SONIVELL_KEEP:-}" ] && echo "kept: $dir" || rm -rf "$dir"
}
trap cleanup EXIT

# The same stream as the Linux program test: silence, speech, a pause under
# five seconds, speech, seven seconds of silence, speech, six seconds of silence.
speech() { espeak-ng -w "$dir/$1-raw.wav" "$2" && sox "$dir/$1-raw.wav" -r 44100 -c 2 -b 16 -e signed-integer "$dir/$1.wav"; }
silence() { sox -n -r 44100 -c 2 -b 16 -e signed-integer "$dir/silence-$1.wav" trim 0 "$1"; }
speech a "The quick brown fox jumps over the lazy dog."
speech b "Sonivell records whenever it hears a voice."
speech c "And this is the third sentence."
for s in 1 2 7 6; do silence $s; done
sox "$dir/silence-1.wav" "$dir/a.wav" "$dir/silence-2.wav" "$dir/b.wav" "$dir/silence-7.wav" "$dir/c.wav" \
  "$dir/silence-6.wav" "$dir/stream.wav"
pactl set-sink-volume vsink 100% && pactl set-source-volume vsink.monitor 100%

# The stored settings, in the user's %APPDATA%\Tarnwheel\Sonivell.conf:
# monitoring was on, a threshold of 100, the output folder.
mkdir -p "$dir/out"
out_windows=$(winepath -w "$dir/out" 2>/dev/null)
appdata=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null </dev/null | tr -d '\r')
config_folder=$(winepath -u "$appdata\\Tarnwheel" 2>/dev/null)
mkdir -p "$config_folder"
config="$config_folder/Sonivell.conf"
[ ! -f "$config" ] || cp "$config" "$dir/saved.conf"
# The file escapes a backslash as two.
printf 'Text1=%s\\\\\nSound Level=6300\nStartStopState=On\n' "${out_windows//\\/\\\\}" >"$config"

wine "$exe" </dev/null >"$dir/program.log" 2>&1 &
pid=$!
for _ in $(seq 1 200); do
  [ -n "$(pactl list short source-outputs 2>/dev/null)" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "FAILED: sonivell.exe ended at start"; cat "$dir/program.log"; exit 1; }
  sleep 0.1
done
[ -n "$(pactl list short source-outputs 2>/dev/null)" ] || { echo "FAILED: sonivell.exe did not resume monitoring"; exit 1; }
paplay "$dir/stream.wav"

# taskkill without /f asks the window to close (WM_CLOSE): the orderly close.
wine taskkill /im sonivell.exe </dev/null >"$dir/taskkill.log" 2>&1 || true
for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "FAILED: sonivell.exe did not end on WM_CLOSE"; exit 1; fi
wait "$pid" || { echo "FAILED: sonivell.exe ended with status $?"; exit 1; }
pid=

grep -qx 'StartStopState=Off' <(tr -d '\r' <"$config") || { echo "FAILED: the close did not store Off"; cat "$config"; exit 1; }
sox "$dir/stream.wav" -t raw -e signed-integer -b 16 -L "$dir/played.raw"
python3 "$here/windows_program_check.py" "$dir/played.raw" "$dir/out"
