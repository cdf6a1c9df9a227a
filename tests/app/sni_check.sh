#!/usr/bin/env bash
# The real program on a StatusNotifierItem tray: LXQt's panel with its status
# notifier plugin on a virtual X server and a private D-Bus session bus (its
# own home and XDG folders, so nothing is written outside the check).
#  1. "Start in system tray": the item is registered, the window is not shown;
#     a click on the icon in the panel brings the window up.
#  2. A second start while the first is hidden in the tray ends with status 0
#     within a second and brings the first one's window up; the settings file
#     is unchanged.
#  3. Monitoring and sound: the item's context menu (through its D-Bus menu,
#     as the panel calls it) "Show Sonivell" brings the window up, "Quit"
#     ends the program with status 0, the recording complete and "Off" stored.
#  4. A panel that starts 5 s after the program (both at logon): the program
#     waits in the tray, its icon comes up in the panel, a click brings the
#     window up. "Hide Sonivell" takes it back; the panel is restarted: the
#     icon comes up again and a click brings the window up.
# Needs the private sound server of scripts/pulseaudio-session.sh. Exits 77
# (skipped) when a tool is missing, or fails where the X11 checks are
# required (SONIVELL_REQUIRE_X11=1).
#
#   sni_check.sh <sonivell>
set -u
program=$1
source "$(dirname "$0")/../support/x11-session.sh"
require_tools Xvfb dbus-daemon dbus-send lxqt-panel xdotool xwininfo import convert paplay sox python3
[ -n "${SONIVELL_PULSE_SESSION:-}" ] || missing "no private sound server (run under scripts/pulseaudio-session.sh)"

start_xvfb 800x600x24
start_session_bus
start_lxqt_panel || fail "lxqt-panel's StatusNotifierWatcher did not appear on the bus"
panelpid=${pids[-1]}

# start <name> [settings]: the program with a home, configuration and runtime
# folder of its own, on the private bus.
start() {
  local name=$1 settings=${2:-}
  mkdir -p "$work/$name/home/Desktop" "$work/$name/config/Tarnwheel" "$work/$name/run" "$work/$name/out"
  chmod 700 "$work/$name/run"
  [ -n "$settings" ] && printf '%s' "$settings" >"$work/$name/config/Tarnwheel/Sonivell.conf"
  env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 HOME="$work/$name/home" XDG_CONFIG_HOME="$work/$name/config" \
    XDG_RUNTIME_DIR="$work/$name/run" "$program" >>"$work/$name.log" 2>&1 &
  programpid=$!
  pids+=($programpid)
}
# launch <name>: a later start of the program with the folders of <name>, in the foreground.
launch() {
  QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 HOME="$work/$1/home" XDG_CONFIG_HOME="$work/$1/config" \
    XDG_RUNTIME_DIR="$work/$1/run" "$program" >>"$work/$1.log" 2>&1
}
# The program's item: its bus name, once registered.
item_service() { sni_items | awk -F/ 'NR == 1 {print $1}' | grep .; }
# menu_click <label>: the panel's call when the user picks that entry of the
# item's menu.
menu_click() {
  local service path id
  service=$(item_service) || fail "no item"
  path=$(dbus-send --session --dest="$service" --print-reply /StatusNotifierItem org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierItem string:Menu | awk '/object path/ {gsub(/"/, "", $NF); print $NF}')
  [ -n "$path" ] || fail "the item has no menu"
  id=$(dbus-send --session --dest="$service" --print-reply "$path" com.canonical.dbusmenu.GetLayout int32:0 int32:-1 \
    array:string:label | awk -v label="$1" '/int32/ {id = $2} $0 ~ "string \"" label "\"" {print id; exit}')
  [ -n "$id" ] || fail "the menu has no entry \"$1\""
  dbus-send --session --dest="$service" --print-reply "$path" com.canonical.dbusmenu.Event int32:"$id" \
    string:clicked variant:int32:0 uint32:0 >/dev/null || fail "the menu did not take the click on \"$1\""
}
# The icon's place in the panel (a strip 32 pixels high at the top): the
# bluest column of the blue "T", from the right where the plugin sits.
icon_x() {
  import -window root "$work/panel.png" 2>/dev/null || return 1
  convert "$work/panel.png" -crop 800x1+0+16 +repage txt:- 2>/dev/null |
    awk -F'[(),: ]+' 'NR > 1 && $5 - $3 > 80 && $5 > 150 { if (first == "") first = $1; last = $1 } END { if (first == "") exit 1; print int((first + last) / 2) }'
}

# ---- 1. A click in the panel ----
start tray $'Minimized=On\nWindows Startup=On\n'
waitfor 300 item_service >/dev/null || fail "the program registered no StatusNotifierItem"
sleep 2
main_window >/dev/null && fail "the window was shown at start-up"
waitfor 100 icon_x >/dev/null || fail "the icon does not show in the panel"
x=$(icon_x)
xdotool mousemove "$x" 16 click 1
waitfor 50 main_window >/dev/null || fail "a click on the icon in the panel did not bring the window up"
echo "StatusNotifierItem $(item_service): a click at $x,16 in the panel brings the window up"
stop_program

# ---- 2. A second start ----
start second $'Minimized=On\nWindows Startup=On\n'
waitfor 300 item_service >/dev/null || fail "the program registered no StatusNotifierItem"
sleep 1
main_window >/dev/null && fail "the window was shown at start-up"
cp "$work/second/config/Tarnwheel/Sonivell.conf" "$work/settings-before"
began=$(date +%s%N)
launch second
status=$?
took=$(( ($(date +%s%N) - began) / 1000000 ))
[ "$status" -eq 0 ] || fail "the second start ended with status $status"
[ "$took" -lt 1000 ] || fail "the second start took $took ms"
waitfor 50 main_window >/dev/null || fail "the second start did not bring the first one's window up"
cmp -s "$work/settings-before" "$work/second/config/Tarnwheel/Sonivell.conf" || fail "the second start changed the settings"
echo "a second start ended in $took ms with status 0 and the window came up"
stop_program

# ---- 3. The menu: "Show Sonivell", then "Quit" while recording ----
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 4 sine 440 vol 0.6 || fail "sox could not make the tone"
pactl set-source-volume vsink.monitor 100% >/dev/null 2>&1
start menu "Text1=$work/menu/out/"$'\nSound Level=3000\nStartStopState=On\nMinimized=On\nWindows Startup=On\n'
waitfor 300 item_service >/dev/null || fail "the program registered no StatusNotifierItem"
sleep 1
menu_click "Show Sonivell"
waitfor 50 main_window >/dev/null || fail "\"Show Sonivell\" did not bring the window up"
paplay "$work/tone.wav" &
player=$!
pids+=($player)
recording() { ls "$work/menu/out/"*.wav >/dev/null 2>&1; }
waitfor 100 recording || fail "nothing was recorded from the tone"
sleep 0.5
menu_click "Quit"
waitfor 150 sh -c "! kill -0 $programpid 2>/dev/null" || fail "\"Quit\" did not end the program"
wait "$programpid"
status=$?
[ "$status" -eq 0 ] || fail "after \"Quit\" the program ended with status $status"
grep -q '^StartStopState=Off$' "$work/menu/config/Tarnwheel/Sonivell.conf" || fail "\"Quit\" did not store Off"
python3 - "$work"/menu/out/*.wav <<'PY' || fail "the recording is not complete"
import struct, sys, os
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    riff, = struct.unpack_from("<I", data, 4)
    at = data.index(b"data", 12)
    size, = struct.unpack_from("<I", data, at + 4)
    assert data[:4] == b"RIFF" and riff == len(data) - 8 and size == len(data) - at - 8 and size > 0, (path, riff, size, len(data))
    print(f"{os.path.basename(path)}: {size} bytes of sound, header complete")
PY
echo "the item's menu shows the window, and Quit ends the program with the recording complete"

# ---- 4. A panel that comes later, and comes back ----
stop_panel() {
  kill "$panelpid" 2>/dev/null
  wait "$panelpid" 2>/dev/null
  waitfor 100 sh -c '! dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus org.freedesktop.DBus.ListNames | grep -q "org.kde.StatusNotifierWatcher"' ||
    fail "the panel's StatusNotifierWatcher did not go"
}
stop_panel
start late $'Minimized=On\nWindows Startup=On\n'
sleep 5
main_window >/dev/null && fail "the window was shown while the panel was still starting"
start_lxqt_panel || fail "the late lxqt-panel's StatusNotifierWatcher did not appear on the bus"
panelpid=${pids[-1]}
waitfor 100 item_service >/dev/null || fail "the icon did not go to the panel that started 5 s later"
sleep 1
main_window >/dev/null && fail "the window was shown instead of going to the late tray"
waitfor 100 icon_x >/dev/null || fail "the icon does not show in the late panel"
xdotool mousemove "$(icon_x)" 16 click 1
waitfor 50 main_window >/dev/null || fail "a click on the icon in the late panel did not bring the window up"
echo "a panel that started 5 s later shows the icon, and a click on it brings the window up"
# The icon's menu (the panel asks the program for it): "Hide Sonivell".
xdotool mousemove "$(icon_x)" 16 click 3
sleep 1
xdotool key Down Down Return
no_window() { ! main_window >/dev/null; }
waitfor 50 no_window || fail "\"Hide Sonivell\" did not take the window to the tray"
stop_panel
start_lxqt_panel || fail "the restarted lxqt-panel's StatusNotifierWatcher did not appear on the bus"
panelpid=${pids[-1]}
waitfor 100 item_service >/dev/null || fail "the icon did not come back to the restarted panel"
waitfor 100 icon_x >/dev/null || fail "the icon does not show in the restarted panel"
xdotool mousemove "$(icon_x)" 16 click 1
waitfor 50 main_window >/dev/null || fail "a click on the icon in the restarted panel did not bring the window up"
echo "a restarted panel shows the icon again, and a click on it brings the window up"
stop_program
