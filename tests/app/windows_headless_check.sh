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
. "$here/../support/wine-check.sh"
require_session
require_tools wine winepath sox soxi espeak-ng paplay pactl python3
begin_check headless
make_phrase_stream
speech d "Nobody sees a window, and the recorder still hears this."
sox "$dir/silence-1.wav" "$dir/d.wav" "$dir/phrase.wav"
pactl set-sink-volume vsink 100% && pactl set-source-volume vsink.monitor 100%

# The stored settings: the output folder, a threshold of 100, and monitoring
# off as the window left it.
use_prefix_settings
store() { store_settings "$1" "Sound Level=6300" "StartStopState=Off"; }
start_headless() {
  start_program "$1" --headless
  wait_for_capture "sonivell.exe --headless"
}
wait_end() {
  close_in_order "sonivell.exe --headless ($1)"
  stored StartStopState=Off || fail "the stored StartStopState changed"
}

# The phrase of the program test; taskkill once the recordings are closed.
mkdir -p "$dir/out"
store "$dir/out"
start_headless first
timeout 30 wine "$exe" --headless </dev/null >"$dir/second.log" 2>&1 || fail "a second --headless ended with status $?"
kill -0 "$pid" 2>/dev/null || fail "the second start ended the first"
grep -q 'already running' "$dir/second.log" || fail "the second start did not say why it ended"
paplay "$dir/stream.wav"
wait_end "its recordings closed"
grep -q 'Recording ' "$dir/first.log" && grep -q 'Closed ' "$dir/first.log" || fail "the log does not tell the recordings"
python3 "$here/windows_program_check.py" "$dir/played.raw" "$dir/out" || fail "the recordings differ from the Linux program's"

# taskkill while the recording of a phrase is open (its silence timeout has
# not run out): the file is completed, its sizes those of the bytes written.
mkdir -p "$dir/out-open"
store "$dir/out-open"
start_headless open
paplay "$dir/phrase.wav"
ls "$dir/out-open" | grep -q . || fail "no recording open after the phrase"
wait_end "a recording open"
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
