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
for t in Xvfb trayer xdotool xwininfo import convert; do
  command -v "$t" >/dev/null 2>&1 || { echo "skipped: $t is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; echo "--- tool output"; cat "$work/tool.out" "$work/tool.err" 2>/dev/null; exit 1; }
# waitfor <tenths of a second> <command...>: polls until the command succeeds.
waitfor() {
  local n=$1; shift
  for ((i = 0; i < n; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

Xvfb -displayfd 3 -screen 0 480x160x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
waitfor 100 test -s "$work/display" || { echo "skipped: Xvfb did not start"; exit 77; }
export DISPLAY=":$(head -n1 "$work/display")"

trayer --edge top --align right --widthtype request --height 32 --SetDockType true --transparent false \
  >"$work/trayer.log" 2>&1 &
pids+=($!)
waitfor 100 sh -c 'xwininfo -root -tree 2>/dev/null | grep -q "\"panel\""' || fail "trayer did not start"

# Qt's own tray icon (XEmbed), not a D-Bus one that this tray would not show.
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  "$tool" 60 >"$work/tool.out" 2>"$work/tool.err" &
toolpid=$!
pids+=($toolpid)

# The icon is the program's window that the tray has taken in: its parent is not the root.
embedded_icon() {
  local root w parent
  root=$(xwininfo -root | awk '/Window id:/ {print $4; exit}')
  for w in $(xdotool search --class desktop_tray_check 2>/dev/null); do
    parent=$(xwininfo -children -id "$w" 2>/dev/null | awk '/Parent window id:/ {print $4; exit}')
    if [ -n "$parent" ] && [ "$((parent))" -ne "$((root))" ]; then echo "$w"; return 0; fi
  done
  return 1
}
waitfor 200 embedded_icon >/dev/null || fail "the icon did not appear in the tray"
icon=$(embedded_icon)
grep -q "tray available: yes" "$work/tool.out" || fail "the program did not see the tray"
sleep 0.5  # let it paint

geometry=$(xwininfo -id "$icon")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
w=$(awk '/Width:/ {print $2}' <<<"$geometry")
h=$(awk '/Height:/ {print $2}' <<<"$geometry")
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
