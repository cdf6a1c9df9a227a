#!/usr/bin/env bash
# Takes the picture of the main window that the package's description shows:
# the program on a virtual X server, monitoring a 440 Hz tone at -12 dBFS
# played into the private sound server, with the threshold at its top
# (-30 dBFS), so a recording runs. Run inside the sound server's session:
#   bash scripts/pulseaudio-session.sh bash scripts/screenshot.sh build/src/app/sonivell docs/screenshot.png
set -euo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tests/support/x11-session.sh
source "$here/tests/support/x11-session.sh"
require_tools Xvfb xdotool import convert sox paplay

start_xvfb 800x600x24
mkdir -p "$work/home/Desktop" "$work/config/Tarnwheel" "$work/run"
chmod 700 "$work/run"
# A folder whose name reads well in the picture; made and removed here.
folder=/tmp/Recordings
[ -e "$folder" ] && { echo "$folder exists: move it away first"; exit 1; }
mkdir "$folder"
trap 'rm -rf "$folder"; cleanup' EXIT
printf 'Text1=%s/\nSound Level=65535\nDevice=Default\nStartStopState=On\n' "$folder" \
  >"$work/config/Tarnwheel/Sonivell.conf"
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 120 sine 440 vol -12dB
paplay "$work/tone.wav" &
pids+=($!)
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" \
  "$program" >"$work/program.log" 2>&1 &
pids+=($!)
shown() { xdotool search --onlyvisible --name '^Sonivell$' >/dev/null 2>&1; }
waitfor 300 shown || { cat "$work/program.log"; echo "the window did not show"; exit 1; }
window=$(xdotool search --onlyvisible --name '^Sonivell$' | head -n1)
sleep 4  # a few seconds of recording on the clock
import -window root "$work/root.png"
geometry=$(xwininfo -id "$window")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
w=$(awk '/Width:/ {print $2}' <<<"$geometry")
h=$(awk '/Height:/ {print $2}' <<<"$geometry")
convert "$work/root.png" -crop "${w}x${h}+${x}+${y}" +repage "$out"
ls "$folder"
echo "screenshot: $out (${w}x${h})"
