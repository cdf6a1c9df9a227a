#!/usr/bin/env bash
# The real program on a virtual X server:
#  1. a first start shows the main window at its size (536 x 467), with the
#     program's icon; a screenshot of it is not blank; SIGTERM ends it with
#     status 0 after it stored the folder; a second start that a launcher
#     gave a startup id hands it to the running window (with its time, for
#     the window manager's focus-stealing prevention); on a desktop that names a Wayland
#     display Qt cannot use, the window comes up through X11 all the same;
#  2. with "Start in system tray" and a tray host (trayer) the window is never
#     shown at start-up, the icon is in the tray, a single click on it does
#     nothing and a double-click brings the window up at its size;
#  3. with a window manager (twm) as well, the first minimise takes the window
#     off the desktop (withdrawn) with the notice, the second leaves it
#     minimised (iconic); a right click on the icon opens its menu and leaves
#     the window there, a left double-click brings it back (normal) both times.
# Exits 77 (skipped) when a tool it needs is missing; without trayer only
# part 1 runs, without twm parts 1 and 2. Where the X11 checks are required
# (SONIVELL_REQUIRE_X11=1) a missing tool fails the check instead.
#
#   window_check.sh <sonivell> [screenshot.png]
set -u
program=$1
shot=${2:-form1.png}
source "$(dirname "$0")/../support/x11-session.sh"
require_tools Xvfb xdotool xwininfo xprop import convert

start_xvfb 800x600x24

# The display platform of the next start: X11 unless a part says otherwise.
platform_env=(QT_QPA_PLATFORM=xcb)
# start <name> [settings]: the program with a home, configuration and runtime
# folder of its own (so no other running instance counts), Qt's own tray icon.
start() {
  local name=$1 settings=${2:-}
  mkdir -p "$work/$name/home/Desktop" "$work/$name/config/Tarnwheel" "$work/$name/run"
  chmod 700 "$work/$name/run"
  [ -n "$settings" ] && printf '%s' "$settings" >"$work/$name/config/Tarnwheel/Sonivell.conf"
  env -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM "${platform_env[@]}" ASAN_OPTIONS=detect_leaks=0 \
    HOME="$work/$name/home" XDG_CONFIG_HOME="$work/$name/config" XDG_RUNTIME_DIR="$work/$name/run" \
    "$program" >"$work/$name.log" 2>&1 &
  programpid=$!
  pids+=($programpid)
}

# ---- 1. The window ----
start first
waitfor 300 main_window >/dev/null || fail "the main window did not show"
window=$(main_window)
xdotool getwindowgeometry "$window" | grep -q 'Geometry: 536x467' || fail "the window is not 536x467"
xprop -id "$window" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = ' || fail "the window has no icon"
sleep 0.5  # let it paint
import -window root "$shot" || fail "no screenshot"
window_box "$window" || fail "the main window went away"
x=$box_x y=$box_y
convert "$shot" -crop "536x467+${x}+${y}" +repage "$work/window.png" || fail "the window is not in the screenshot"
read -r mean deviation < <(convert "$work/window.png" -format '%[fx:mean] %[fx:standard_deviation]\n' info:)
# The level bar's strip: its frame must show.
bar=$(convert "$work/window.png" -crop 520x42+8+393 +repage -format '%[fx:standard_deviation]' info:)
echo "window $window: 536x467 at $x,$y; mean $mean, deviation $deviation, level bar deviation $bar; screenshot $shot"
awk -v m="$mean" -v d="$deviation" -v b="$bar" 'BEGIN { exit !(m > 0.6 && m < 0.99 && d > 0.05 && b > 0.005) }' ||
  fail "the window looks blank (mean $mean, deviation $deviation, level bar $bar)"
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb DESKTOP_STARTUP_ID=sonivell-check_TIME4242 ASAN_OPTIONS=detect_leaks=0 \
  HOME="$work/first/home" XDG_CONFIG_HOME="$work/first/config" XDG_RUNTIME_DIR="$work/first/run" \
  "$program" >>"$work/first.log" 2>&1 || fail "the second start failed"
startup_id_taken() {
  xprop -id "$window" _NET_STARTUP_ID 2>/dev/null | grep -q '"sonivell-check_TIME4242"' &&
    xprop -id "$window" _NET_WM_USER_TIME 2>/dev/null | grep -q '= 4242$'
}
waitfor 50 startup_id_taken || fail "the running window did not take the second start's startup id and its time"
echo "a second start's startup id reached the running window with its time"
stop_program
grep -q "^Text1=$work/first/home/Desktop/\$" "$work/first/config/Tarnwheel/Sonivell.conf" ||
  fail "the first start did not store the desktop folder"

# A Wayland display is named but cannot be reached (no compositor there, or
# Qt's Wayland platform not installed): the program chooses Wayland first
# and comes up through X11 (XWayland on a real desktop).
platform_env=(WAYLAND_DISPLAY=sonivell-no-compositor)
start fallback
waitfor 300 main_window >/dev/null || fail "without a usable Wayland display the window did not come up through X11"
grep -q 'wl_display\|platform plugin "wayland"' "$work/fallback.log" || fail "the program did not try Wayland first"
stop_program
platform_env=(QT_QPA_PLATFORM=xcb)
echo "a Wayland display that cannot be used: the window came up through X11"

# ---- 2. Start in the system tray ----
if ! command -v trayer >/dev/null 2>&1; then
  [ "${SONIVELL_REQUIRE_X11:-}" = 1 ] && fail "trayer is not installed: the tray part cannot run"
  echo "tray part skipped: trayer is not installed"
  exit 0
fi
start_trayer || fail "trayer did not start"

start tray $'Minimized=On\nWindows Startup=On\n'
waitfor 300 embedded_icon sonivell >/dev/null || fail "the icon did not appear in the tray"
icon=$(embedded_icon sonivell)
sleep 2
main_window >/dev/null && fail "the window was shown at start-up"
geometry=$(xwininfo -id "$icon")
w=$(awk '/Width:/ {print $2}' <<<"$geometry")
h=$(awk '/Height:/ {print $2}' <<<"$geometry")
# double_click <button> <until command...>: double-clicks the tray icon until the
# command holds. A busy machine may stretch the two clicks apart into two
# single clicks; a user would double-click again (a left double-click on a
# shown window does nothing).
double_click() {
  local button=$1; shift
  for attempt in 1 2 3; do
    xdotool mousemove --window "$icon" $((w / 2)) $((h / 2)) click --repeat 2 --delay 80 "$button"
    waitfor 30 "$@" >/dev/null && return 0
  done
  return 1
}
# The program's shown windows other than the main one: its tray menu when it is open.
popup_shown() {
  local v
  for v in $(xdotool search --onlyvisible --class sonivell 2>/dev/null); do
    [ "$v" = "$icon" ] && continue
    xdotool getwindowgeometry "$v" 2>/dev/null | grep -q 'Geometry: 536x467' || return 0
  done
  return 1
}
# The right button restores nothing; it opens the icon's menu, which Escape
# closes. right_click menu: the menu must show. (Under twm Qt shows no tray
# menu while the main window is iconic.)
right_click() {
  xdotool mousemove --window "$icon" $((w / 2)) $((h / 2)) click 3
  if waitfor 30 popup_shown; then
    xdotool key Escape
  elif [ "${1:-}" = menu ]; then
    fail "a right click on the icon opened no menu"
  fi
  sleep 1
}
double_click 1 main_window || fail "a double-click on the icon did not bring the window up"
echo "start in tray: hidden at start-up, icon $icon in the tray, the window back after a double-click"
stop_program
grep -q '^Minimized=On$' "$work/tray/config/Tarnwheel/Sonivell.conf" || fail "\"Start in system tray\" was lost"

# ---- 3. Minimising under a window manager ----
if ! command -v twm >/dev/null 2>&1; then
  [ "${SONIVELL_REQUIRE_X11:-}" = 1 ] && fail "twm is not installed: the window manager part cannot run"
  echo "window manager part skipped: twm is not installed"
  exit 0
fi
# The server's built-in font, so twm needs no font packages.
printf '%s\n' 'RandomPlacement' 'TitleFont "fixed"' 'ResizeFont "fixed"' 'MenuFont "fixed"' 'IconFont "fixed"' \
  'IconManagerFont "fixed"' >"$work/twmrc"
twm -f "$work/twmrc" >"$work/twm.log" 2>&1 &
pids+=($!)
sleep 0.5  # twm takes in the windows that are there when it starts, too
start wm
waitfor 300 embedded_icon sonivell >/dev/null || fail "the icon did not appear in the tray"
icon=$(embedded_icon sonivell)
geometry=$(xwininfo -id "$icon")
w=$(awk '/Width:/ {print $2}' <<<"$geometry")
h=$(awk '/Height:/ {print $2}' <<<"$geometry")
waitfor 300 main_window >/dev/null || fail "the main window did not show under the window manager"
window=$(main_window)
# The window's ICCCM state: Normal, Iconic (minimised) or Withdrawn (off the desktop).
state() { xprop -id "$window" WM_STATE 2>/dev/null | awk '/window state:/ {print $3}'; }
is() { [ "$(state)" = "$1" ]; }
waitfor 50 is Normal || fail "the window manager does not manage the window ($(state))"

xdotool windowminimize "$window"
waitfor 50 is Withdrawn || fail "the first minimise did not take the window to the tray ($(state))"
right_click menu
is Withdrawn || fail "a right click brought the window back ($(state))"
double_click 1 is Normal || fail "a double-click did not bring the window back from the tray ($(state))"
main_window >/dev/null || fail "the window came back at another size"

xdotool windowminimize "$window"
waitfor 50 is Iconic || fail "the second minimise did not minimise the window ($(state))"
sleep 1
is Iconic || fail "the second minimise took the window to the tray ($(state))"
right_click
is Iconic || fail "a right click restored the minimised window ($(state))"
double_click 1 is Normal || fail "a double-click did not restore the minimised window ($(state))"
echo "window manager: first minimise withdrawn, second iconic, a left double-click restores both"
stop_program
echo "the window shows at its size, starts in the tray when asked, and minimises to the tray once"
