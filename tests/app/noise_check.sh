#!/usr/bin/env bash
# "Set from noise" on the real platform: the program on a virtual X server,
# monitoring off, a steady tone of known peak played into the private sound
# server's null sink; a click on the button opens capture for 3 s and stores
# the threshold 6 dB above the tone's peak (the slider's value for it), and
# capture ends again. Exits 77 (skipped) when a tool it needs is missing.
#
#   noise_check.sh <sonivell>
set -u
program=$1
source "$(dirname "$0")/../support/x11-session.sh"
require_tools Xvfb xdotool xwininfo sox paplay pactl python3
pactl info >/dev/null 2>&1 || missing "no sound server (run inside scripts/pulseaudio-session.sh)"
pactl set-sink-volume vsink 100% && pactl set-source-volume vsink.monitor 100%

start_xvfb 800x600x24
conf="$work/config/Tarnwheel/Sonivell.conf"
mkdir -p "$work/home/Desktop" "$work/config/Tarnwheel" "$work/run" "$work/out"
chmod 700 "$work/run"
printf 'Text1=%s/\nSound Level=30000\nStartStopState=Off\n' "$work/out" >"$conf"

# A tone at -42 dBFS: its peak, and the slider's value 6 dB above it
# (threshold = value / 63, the lowest value whose threshold clears the margin).
sox -n -r 44100 -c 2 -b 16 -e signed-integer "$work/tone.wav" synth 30 sine 440 vol -42dB
expected=$(python3 - "$work/tone.wav" <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1])
data = w.readframes(w.getnframes())
peak = max(abs(s) for s in struct.unpack('<%dh' % (len(data) // 2), data))
print(min(math.ceil(max(peak, 1) * 10 ** (6 / 20)) * 63, 65535))
PY
)
paplay "$work/tone.wav" &
pids+=($!)

env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" \
  "$program" >"$work/program.log" 2>&1 &
programpid=$!
pids+=($programpid)
shown() { xdotool search --onlyvisible --name '^Sonivell$' >/dev/null 2>&1; }
waitfor 300 shown || fail "the window did not show"
window=$(xdotool search --onlyvisible --name '^Sonivell$' | head -n1)
sleep 1
captures() { pactl list short source-outputs 2>/dev/null | wc -l; }
[ "$(captures)" -eq 0 ] || fail "capture runs before the click"

# "Set from noise" sits in the threshold's frame (8, 164) at (384, 52), 121 x 23.
xdotool mousemove --window "$window" $((8 + 384 + 60)) $((164 + 52 + 11)) click 1
waitfor 50 sh -c "[ \$(pactl list short source-outputs 2>/dev/null | wc -l) -gt 0 ]" || fail "no capture after the click"
stored() { sed -n 's/^Sound Level=//p' "$conf"; }
waitfor 100 sh -c "! grep -qx 'Sound Level=30000' '$conf'" || fail "the threshold was not stored"
level=$(stored)
# The sound server's stream ends with the listening.
waitfor 50 sh -c "[ \$(pactl list short source-outputs 2>/dev/null | wc -l) -eq 0 ]" || fail "capture still runs"
[ "$level" = "$expected" ] || fail "stored Sound Level=$level, expected $expected"
kill -TERM "$programpid"
waitfor 150 sh -c "! kill -0 $programpid 2>/dev/null" || fail "SIGTERM did not end the program"
wait "$programpid" || fail "the program ended with status $?"
grep -qx 'StartStopState=Off' "$conf" || fail "monitoring was turned on"
[ -z "$(ls "$work/out")" ] || fail "listening recorded files: $(ls "$work/out")"
echo "stored Sound Level=$level for the tone's peak"
