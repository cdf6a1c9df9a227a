#!/usr/bin/env bash
# sonivell.exe --headless under Wine on the session's PulseAudio null sink:
# with stored settings (the window's choice not to resume monitoring among
# them) it monitors at once without a window, a second --headless ends at
# once with status 0, the scripted phrase gives the same recordings as the
# window program (windows_program_check.py), and taskkill (WM_CLOSE to its
# hidden window) ends it with status 0 leaving "StartStopState" as it was.
# Then taskkill while a recording is open completes that file. (Wine 8 does
# not hand a SIGINT to the console's control handlers of a program it
# started from a Unix shell, so Ctrl-C is not tried here.) Runs inside
# scripts/pulseaudio-session.sh with the Wine prefix of scripts/windows-test.sh.
#   windows_headless_check.sh SONIVELL_EXE
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
skip() {
  if [ -n "${SONIVELL_REQUIRE_AUDIO:-}" ]; then echo "FAILED: $*"; exit 1; fi
  echo "SKIPPED: $*"; exit 77
}
[ -n "${SONIVELL_PULSE_SESSION:-}" ] || skip "no private PulseAudio session (scripts/pulseaudio-session.sh)"
for tool in wine winepath sox soxi espeak-ng paplay pactl python3; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/setup.sh)"
done
export WINEDEBUG=-all

dir=$(mktemp -d /tmp/sonivell-win-headless.XXXXXX)
pid=
config=
cleanup() {
  [ -z "$pid" ] || kill -9 "$pid" 2>/dev/null || true
  if [ -n "$config" ]; then
    if [ -f "$dir/saved.conf" ]; then cp "$dir/saved.conf" "$config"; else rm -f "$config"; fi
  fi
  [ -n "${SONIVELL_KEEP:-}" ] && echo "kept: $dir" || rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; for f in "$dir"/*.log; do echo "--- $f"; cat "$f"; done; exit 1; }

speech() { espeak-ng -w "$dir/$1-raw.wav" "$2" && sox "$dir/$1-raw.wav" -r 44100 -c 2 -b 16 -e signed-integer "$dir/$1.wav"; }
silence() { sox -n -r 44100 -c 2 -b 16 -e signed-integer "$dir/silence-$1.wav" trim 0 "$1"; }
speech a "The quick brown fox jumps over the lazy dog."
speech b "Sonivell records whenever it hears a voice."
speech c "And this is the third sentence."
speech d "Nobody sees a window, and the recorder still hears this."
for s in 1 2 7 6; do silence $s; done
sox "$dir/silence-1.wav" "$dir/a.wav" "$dir/silence-2.wav" "$dir/b.wav" "$dir/silence-7.wav" "$dir/c.wav" \
  "$dir/silence-6.wav" "$dir/stream.wav"
sox "$dir/silence-1.wav" "$dir/d.wav" "$dir/phrase.wav"
pactl set-sink-volume vsink 100% && pactl set-source-volume vsink.monitor 100%

appdata=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null </dev/null | tr -d '\r')
config_folder=$(winepath -u "$appdata\\Tarnwheel" 2>/dev/null)
mkdir -p "$config_folder"
config="$config_folder/Sonivell.conf"
[ ! -f "$config" ] || cp "$config" "$dir/saved.conf"
# The stored settings: the output folder, a threshold of 100, and monitoring
# off as the window left it (the file escapes a backslash as two).
store() {
  local out_windows
  out_windows=$(winepath -w "$1" 2>/dev/null)
  printf 'Text1=%s\\\\\nSound Level=6300\nStartStopState=Off\n' "${out_windows//\\/\\\\}" >"$config"
}
start_headless() {
  wine "$exe" --headless </dev/null >"$dir/$1.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 200); do
    [ -n "$(pactl list short source-outputs 2>/dev/null)" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "sonivell.exe --headless ended at start"
    sleep 0.1
  done
  fail "sonivell.exe --headless did not start monitoring"
}
wait_end() {
  for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "sonivell.exe --headless did not end on $1"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "sonivell.exe --headless ended with status $status on $1"
  grep -qx 'StartStopState=Off' <(tr -d '\r' <"$config") || fail "the stored StartStopState changed"
}

# The phrase of the program test; taskkill once the recordings are closed.
mkdir -p "$dir/out"
store "$dir/out"
start_headless first
timeout 30 wine "$exe" --headless </dev/null >"$dir/second.log" 2>&1 || fail "a second --headless ended with status $?"
kill -0 "$pid" 2>/dev/null || fail "the second start ended the first"
grep -q 'already running' "$dir/second.log" || fail "the second start did not say why it ended"
paplay "$dir/stream.wav"
wine taskkill /im sonivell.exe </dev/null >"$dir/taskkill.log" 2>&1 || true
wait_end "taskkill (WM_CLOSE)"
grep -q 'Recording ' "$dir/first.log" && grep -q 'Closed ' "$dir/first.log" || fail "the log does not tell the recordings"
sox "$dir/stream.wav" -t raw -e signed-integer -b 16 -L "$dir/played.raw"
python3 "$here/windows_program_check.py" "$dir/played.raw" "$dir/out" || fail "the recordings differ from the Linux program's"

# taskkill while the recording of a phrase is open (its silence timeout has
# not run out): the file is completed, its sizes those of the bytes written.
mkdir -p "$dir/out-open"
store "$dir/out-open"
start_headless open
paplay "$dir/phrase.wav"
ls "$dir/out-open" | grep -q . || fail "no recording open after the phrase"
wine taskkill /im sonivell.exe </dev/null >>"$dir/taskkill.log" 2>&1 || true
wait_end "taskkill with a recording open"
python3 - "$dir/out-open" "$(soxi -s "$dir/phrase.wav")" <<'PY' || fail "the recording open at the stop is not complete"
import os, struct, sys, wave
folder = sys.argv[1]
names = os.listdir(folder)
assert len(names) == 1, names
path = os.path.join(folder, names[0])
data = open(path, 'rb').read()
assert data[:4] == b'RIFF' and struct.unpack('<I', data[4:8])[0] == len(data) - 8, 'RIFF size'
at = data.find(b'data')
assert at > 0 and struct.unpack('<I', data[at + 4:at + 8])[0] == len(data) - at - 8, 'data size'
with wave.open(path, 'rb') as w:
    assert w.getnframes() > 44100, 'less than a second'
    # Its silence timeout would have made it five seconds longer than the speech.
    assert w.getnframes() < int(sys.argv[2]) + 3 * 44100, 'closed by its silence timeout, not by the stop'
print('%s: complete, %d frames' % (names[0], len(data[at + 8:]) // 4))
PY
echo "headless: recordings as the window's; taskkill ends it in order, an open file completed"
