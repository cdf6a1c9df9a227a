#!/usr/bin/env bash
# sonivell.exe's window under Wine, driven as a user's mouse and keyboard
# would drive it on the tray's display: stored to start in the tray, it shows
# only its icon; a double click on the icon brings the window; a click on the
# toggle starts monitoring (the sound server sees the capture, "On" is
# stored); "Hide Sonivell" from the icon's menu takes it back to the tray; a
# second start brings the window forward and ends with status 0; taskkill
# closes it in order ("Off" stored). Runs inside scripts/pulseaudio-session.sh
# with the display, tray and Wine prefix of scripts/windows-test.sh.
#   windows_window_check.sh SONIVELL_EXE
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/wine-check.sh"
require_session display
require_tools wine winepath xdotool xwininfo pactl
begin_check window

waitfor() {  # waitfor <tenths of a second> <command...>
  local n=$1; shift
  for ((i = 0; i < n; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
window_shown() { xdotool search --onlyvisible --name '^Sonivell$' >/dev/null 2>&1; }
window_hidden() { ! window_shown; }
# click_icon <button> <repeat>: through the tray's panel, as the platform suite does.
click_icon() {
  rm -f "$dir/click"
  sh "$here/../platform/win32/click-tray-icon.sh" "$1" "$2" "$dir/click"
  [ "$(cat "$dir/click" 2>/dev/null)" = 0 ]
}

mkdir -p "$dir/out"
use_prefix_settings
store_settings "$dir/out" "Minimized=On" "StartStopState=Off"
start_program program

# In the tray: the icon, and no window.
click_icon 1 0 || fail "no icon in the tray"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "sonivell.exe ended at start"
window_hidden || fail "started in the tray, the window shows"

# A double click on the icon brings the window.
click_icon 1 2 || fail "no icon in the tray"
waitfor 100 window_shown || fail "a double click on the icon did not bring the window"
window=$(xdotool search --onlyvisible --name '^Sonivell$' | head -n1)
echo "the tray's icon brought the window ($window)"

# The toggle, at the top of the window: monitoring starts.
capturing && fail "capturing before the toggle was pressed"
xdotool mousemove --window "$window" 268 20 click 1
waitfor 100 capturing || fail "a click on the toggle did not start monitoring"
waitfor 50 stored StartStopState=On || fail "the toggle did not store On"
echo "a click on the toggle started monitoring"

# The icon's menu: "Hide Sonivell" (its second entry) takes the window away.
click_icon 3 1 || fail "no icon for the menu"
sleep 1
xdotool key Down Down Return
waitfor 100 window_hidden || fail "Hide Sonivell from the icon's menu did not hide the window"
capturing || fail "hiding the window stopped monitoring"
echo "the icon's menu hid the window; monitoring goes on"

# A second start brings it forward and ends at once with status 0.
timeout 30 wine "$exe" </dev/null >"$dir/second.log" 2>&1 || fail "a second start ended with status $?"
waitfor 100 window_shown || fail "a second start did not bring the window"
kill -0 "$pid" 2>/dev/null || fail "the second start ended the first"
echo "a second start brought the window and ended with 0"

# taskkill (WM_CLOSE): the orderly close.
close_in_order sonivell.exe
stored StartStopState=Off || fail "the close did not store Off"
echo "window: the tray brings it, the toggle starts monitoring, the menu hides it, a second start shows it"
