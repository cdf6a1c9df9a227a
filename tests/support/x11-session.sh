# Shell pieces the X11 and Wayland checks share; source it, then call what
# you need. Sets $work (a scratch folder removed at exit) and $pids (killed at
# exit).

# missing <what>: a check cannot run. It fails (status 1) where the checks
# are required (SONIVELL_REQUIRE_X11=1, as scripts/test.sh sets; a check
# that sets `requirement` before sourcing names its own variable), and is
# skipped (status 77) elsewhere.
missing() {
  local variable=${requirement:-SONIVELL_REQUIRE_X11}
  if [ "${!variable:-}" = 1 ]; then
    echo "FAILED: $* (required: $variable=1)"
    exit 1
  fi
  echo "skipped: $*"
  exit 77
}

# require_tools <tool...>: the check cannot run without each of them.
require_tools() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 || missing "$t is not installed"
  done
}

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# waitfor <tenths of a second> <command...>: polls until the command succeeds.
waitfor() {
  local n=$1; shift
  for ((i = 0; i < n; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

# fail <what>: the check failed; every log of it follows.
fail() {
  echo "FAILED: $*"
  local f
  for f in "$work"/*.log; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}

# main_window: the program's main window while it is shown (mapped), the
# form's size; fails when there is none.
main_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Sonivell$' 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 536x467' && { echo "$w"; return 0; }
  done
  return 1
}

# stop_program: SIGTERM to $programpid; the program must end by itself with status 0.
stop_program() {
  kill -TERM "$programpid"
  waitfor 150 sh -c "! kill -0 $programpid 2>/dev/null" || fail "SIGTERM did not end the program"
  wait "$programpid"
  local status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# start_xvfb <width>x<height>x<depth>: a virtual X server; exports DISPLAY.
# -noreset: by default the server resets when its last client leaves and drops
# a client that connects meanwhile (a tool started right after the program ended
# then "cannot open display").
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  waitfor 100 test -s "$work/display" || missing "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
}

# window_box <window id>: sets box_x, box_y (on the screen), box_w and box_h.
window_box() {
  local geometry
  geometry=$(xwininfo -id "$1") || return 1
  box_x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
  box_y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
  box_w=$(awk '/Width:/ {print $2}' <<<"$geometry")
  box_h=$(awk '/Height:/ {print $2}' <<<"$geometry")
}

# shoot_window <window id> <png>: that window's part of the screen, as the
# screen shows it (with what lies over it).
shoot_window() {
  window_box "$1" || return 1
  import -window root "$work/screen.png" || return 1
  convert "$work/screen.png" -crop "${box_w}x${box_h}+${box_x}+${box_y}" +repage "$2"
}

# tray_panel_shown: whether trayer's panel window is up.
tray_panel_shown() { xwininfo -root -tree 2>/dev/null | grep -q '"panel"'; }

# tray_panel_shown_or_gone <trayer pid>: there is no point waiting any longer.
tray_panel_shown_or_gone() { tray_panel_shown || ! kill -0 "$1" 2>/dev/null; }

# start_trayer: a tray host at the top right; fails (status 1) when it does not
# come up in two tries.
start_trayer() {
  local attempt pid
  for attempt in 1 2; do
    trayer --edge top --align right --widthtype request --height 32 --SetDockType true --transparent false \
      >>"$work/trayer.log" 2>&1 &
    pid=$!
    pids+=($pid)
    waitfor 100 tray_panel_shown_or_gone "$pid"
    tray_panel_shown && return 0
    kill "$pid" 2>/dev/null
  done
  return 1
}

# embedded_icon <window class>: the tray icon window of that class that the
# tray host has taken in (its parent is not the root); fails when there is none.
embedded_icon() {
  local root w parent
  root=$(xwininfo -root | awk '/Window id:/ {print $4; exit}')
  for w in $(xdotool search --class "$1" 2>/dev/null); do
    parent=$(xwininfo -children -id "$w" 2>/dev/null | awk '/Parent window id:/ {print $4; exit}')
    if [ -n "$parent" ] && [ "$((parent))" -ne "$((root))" ]; then echo "$w"; return 0; fi
  done
  return 1
}

# start_session_bus: a private D-Bus session bus in $work (never the user's);
# exports DBUS_SESSION_BUS_ADDRESS.
start_session_bus() {
  dbus-daemon --session --address="unix:path=$work/bus" --nofork --nopidfile >"$work/dbus.log" 2>&1 &
  pids+=($!)
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
  waitfor 100 dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
    org.freedesktop.DBus.GetId >/dev/null 2>&1 || missing "the D-Bus session bus did not start: $(cat "$work/dbus.log")"
}

# bus_has_name <name>: whether the name is owned on the session bus.
bus_has_name() {
  dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames 2>/dev/null | grep -q "string \"$1\""
}

# start_lxqt_panel: LXQt's panel with only its status notifier plugin at the
# top of the screen, its settings in $work; fails (status 1) when its
# StatusNotifierWatcher does not appear on the bus.
start_lxqt_panel() {
  local home="$work/panel"
  mkdir -p "$home/config/lxqt" "$home/data" "$home/cache" "$home/run"
  chmod 700 "$home/run"
  printf '%s\n' '[General]' 'panels=panel1' '[panel1]' 'plugins=statusnotifier' 'position=Top' 'desktop=0' \
    '[statusnotifier]' 'alignment=Right' 'type=statusnotifier' >"$home/config/lxqt/panel.conf"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb lxqt-panel >"$work/lxqt-panel.log" 2>&1 &
  pids+=($!)
  waitfor 150 bus_has_name org.kde.StatusNotifierWatcher
}

# sni_items: the items registered with the StatusNotifierWatcher, one a line
# ("<bus name>/<object path>").
sni_items() {
  dbus-send --session --dest=org.kde.StatusNotifierWatcher --print-reply /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems \
    2>/dev/null | awk -F'"' '/string "/ {print $2}'
}

# start_atspi: the accessibility bus and the AT-SPI registry on the private
# session bus (start_session_bus first), with assistive technology switched
# on, as a screen reader's session has them; fails (status 1) when the
# registry does not answer.
start_atspi() {
  local launcher
  launcher=$(ls /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher 2>/dev/null | head -n1)
  [ -n "$launcher" ] || missing "at-spi-bus-launcher is not installed (at-spi2-core)"
  "$launcher" --launch-immediately </dev/null >"$work/atspi.log" 2>&1 &
  pids+=($!)
  waitfor 100 bus_has_name org.a11y.Bus || return 1
  dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 || return 1
  # The registry starts on the accessibility bus when first asked.
  local address
  address=$(dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
    awk -F'"' '/string "/ {print $2}')
  [ -n "$address" ] || return 1
  waitfor 100 dbus-send --bus="$address" --dest=org.a11y.atspi.Registry --print-reply /org/a11y/atspi/accessible/root \
    org.freedesktop.DBus.Properties.Get string:org.a11y.atspi.Accessible string:Name >/dev/null 2>&1
}

# atspi_python: a Python that has the AT-SPI bindings (pyatspi); empty when none has.
atspi_python() {
  local p
  for p in python3 /usr/bin/python3; do
    "$p" -c 'import pyatspi' >/dev/null 2>&1 && { echo "$p"; return 0; }
  done
  return 1
}
