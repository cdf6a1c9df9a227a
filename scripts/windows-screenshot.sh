#!/usr/bin/env bash
# The picture of the Windows window for the README: sonivell.exe under Wine
# on a virtual X server, in a Wine prefix of its own, monitoring a 440 Hz
# tone at -12 dBFS played into the private sound server, the threshold at
# its top (-30 dBFS), so a recording runs. Run inside the sound server's session:
#   bash scripts/pulseaudio-session.sh bash scripts/windows-screenshot.sh build-win/src/app/sonivell.exe docs/screenshot-windows.png
set -euo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tests/support/x11-session.sh
source "$here/tests/support/x11-session.sh"
require_tools Xvfb xdotool import convert sox paplay wine winepath

start_xvfb 800x600x24
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true; cleanup' EXIT
wineboot -i </dev/null >/dev/null 2>&1
# A folder whose name reads well in the picture.
mkdir -p "$WINEPREFIX/drive_c/Recordings"
appdata=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null </dev/null | tr -d '\r')
config=$(winepath -u "$appdata\\Tarnwheel" 2>/dev/null)
mkdir -p "$config"
# The file escapes a backslash as two.
printf 'Text1=C:\\\\Recordings\\\\\nSound Level=65535\nStartStopState=On\n' >"$config/Sonivell.conf"
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 120 sine 440 vol -12dB
paplay "$work/tone.wav" &
pids+=($!)
wine "$program" </dev/null >"$work/program.log" 2>&1 &
pids+=($!)
shown() { xdotool search --onlyvisible --name '^Sonivell$' >/dev/null 2>&1; }
waitfor 600 shown || { cat "$work/program.log"; echo "the window did not show"; exit 1; }
window=$(xdotool search --onlyvisible --name '^Sonivell$' | head -n1)
sleep 4  # a few seconds of recording on the clock
shoot_window "$window" "$out"
ls "$WINEPREFIX/drive_c/Recordings"
wine taskkill /im sonivell.exe </dev/null >/dev/null 2>&1 || true
echo "screenshot: $out (${box_w}x${box_h})"
