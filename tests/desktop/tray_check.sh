#!/usr/bin/env bash
# A look at the real tray: a virtual X server with a tray host (trayer), the
# program's icon put into it by desktop_tray_check, a screenshot, the icon's
# pixels checked for the blue "T", and a double-click that must reach the
# control. Exits 77 (skipped) when a tool it needs is missing.
#
#   tray_check.sh <desktop_tray_check> [screenshot.png]
set -u
tool=$1
shot=${2:-tray.png}
source "$(dirname "$0")/../support/x11-session.sh"
require_tools Xvfb trayer xdotool xwininfo import convert
fail() { echo "FAILED: $*"; echo "--- tool output"; cat "$work/tool.out" "$work/tool.err" 2>/dev/null; exit 1; }

start_xvfb 480x160x24
start_trayer || fail "trayer did not start"

# Qt's own tray icon (XEmbed), not a D-Bus one that this tray would not show.
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  "$tool" 60 >"$work/tool.out" 2>"$work/tool.err" &
toolpid=$!
pids+=($toolpid)

waitfor 200 embedded_icon desktop_tray_check >/dev/null || fail "the icon did not appear in the tray"
icon=$(embedded_icon desktop_tray_check)
grep -q "tray available: yes" "$work/tool.out" || fail "the program did not see the tray"
sleep 0.5  # let it paint

window_box "$icon" || fail "the icon window went away"
x=$box_x y=$box_y w=$box_w h=$box_h
import -window root "$shot" || fail "no screenshot"
blue=$(convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -format '%[fx:mean.b - mean.r]' info:)
echo "icon window $icon at ${w}x${h}+${x}+${y}, blue over red: $blue, screenshot: $shot"
awk -v b="$blue" 'BEGIN { exit !(b > 0.05) }' || fail "the icon shows no blue T"

xdotool mousemove --window "$icon" $((w / 2)) $((h / 2)) click --repeat 2 --delay 80 1
waitfor 100 sh -c "! kill -0 $toolpid 2>/dev/null" || fail "the double-click did not reach the control"
wait "$toolpid"
status=$?
cat "$work/tool.out"
[ "$status" -eq 0 ] && grep -q "^MouseDblClick 1 0$" "$work/tool.out" || fail "no MouseDblClick 1 0 (status $status)"
echo "the icon shows and a double-click reaches the control"
