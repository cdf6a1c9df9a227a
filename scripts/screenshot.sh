#!/usr/bin/env bash
# Takes the picture of the main window that the package's description shows:
# the program on a virtual X server, monitoring a 440 Hz tone at -12 dBFS
# played into the private sound server, with the threshold at its top
# (-30 dBFS), so a recording runs. Run inside the sound server's session:
#   bash scripts/pulseaudio-session.sh bash scripts/screenshot.sh build/src/app/sonivell docs/screenshot.png
# With two more paths it also takes the "Options…" dialog and the tray menu
# (in a tray host, with recordings cut every 6 s so that it lists some):
#   ... docs/screenshot.png docs/options.png docs/tray-menu.png
set -euo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
options_out=${3:+$(realpath -m "$3")}
menu_out=${4:+$(realpath -m "$4")}
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tests/support/x11-session.sh
source "$here/tests/support/x11-session.sh"
require_tools Xvfb xdotool import convert sox paplay

start_xvfb 800x600x24
if [ -n "$menu_out" ]; then
  require_tools trayer
  start_trayer || { echo "the tray host did not start"; exit 1; }
fi
mkdir -p "$work/home/Desktop" "$work/config/Tarnwheel" "$work/run"
chmod 700 "$work/run"
# A folder whose name reads well in the picture; made and removed here.
folder=/tmp/Recordings
[ -e "$folder" ] && { echo "$folder exists: move it away first"; exit 1; }
mkdir "$folder"
trap 'rm -rf "$folder"; cleanup' EXIT
printf 'Text1=%s/\nSound Level=65535\nDevice=Default\nStartStopState=On\n' "$folder" \
  >"$work/config/Tarnwheel/Sonivell.conf"
[ -n "$menu_out" ] && printf 'Maximum Length=0.1\nMinimum Sound=1\n' >>"$work/config/Tarnwheel/Sonivell.conf"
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

# crop_window <window id> <png>: that window's part of the screen.
crop_window() {
  shoot_window "$1" "$2"
  echo "screenshot: $2 (${box_w}x${box_h})"
}
crop_window "$window" "$out"

if [ -n "$options_out" ]; then
  # "Options…" sits in the folder's frame (8, 251) at (384, 52), 121 x 23.
  xdotool mousemove --window "$window" $((8 + 384 + 60)) $((251 + 52 + 11)) click 1
  dialog_shown() { xdotool search --onlyvisible --name '^Options$' >/dev/null 2>&1; }
  waitfor 100 dialog_shown || { cat "$work/program.log"; echo "the dialog did not show"; exit 1; }
  sleep 1
  dialog=$(xdotool search --onlyvisible --name '^Options$' | head -n1)
  crop_window "$dialog" "$options_out"
  # Its "Cancel" at (216, 148), 80 x 25.
  xdotool mousemove --window "$dialog" 256 160 click 1
  waitfor 50 bash -c '! xdotool search --onlyvisible --name "^Options$" >/dev/null 2>&1'
fi

if [ -n "$menu_out" ]; then
  waitfor 300 embedded_icon sonivell >/dev/null || { echo "the icon did not appear in the tray"; exit 1; }
  # A few files finished, for the menu to list.
  waitfor 300 bash -c "[ \$(ls '$folder' | wc -l) -ge 4 ]" || { echo "no recordings were cut"; exit 1; }
  icon=$(embedded_icon sonivell)
  before=$(xdotool search --onlyvisible --class sonivell | sort)
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove --window "$icon" $((WIDTH / 2)) $((HEIGHT / 2)) click 3
  menu_window() { comm -13 <(echo "$before") <(xdotool search --onlyvisible --class sonivell | sort) | head -n1; }
  menu_shown() { [ -n "$(menu_window)" ]; }
  waitfor 100 menu_shown || { echo "the tray menu did not show"; exit 1; }
  sleep 1
  crop_window "$(menu_window)" "$menu_out"
  xdotool key Escape
fi
ls "$folder"
