#!/usr/bin/env bash
# The real program on a Wayland desktop: sway, headless, with xdg-activation
# and "focus_on_window_activation focus" (a window a launcher's token asks
# for is focused). One compositor for every part:
#  1. a first start shows the window as a Wayland window (app_id sonivell),
#     focused, 536 x 467; a screenshot (grim) shows every control of the form;
#  2. covered by another window, a second start that a launcher gave an
#     activation token focuses it: the same window, activated, not mapped anew;
#  3. started in the tray (a StatusNotifierWatcher on a private session bus),
#     a second start without a token maps the window and focuses it.
# sway refuses to run as root: as root the compositor and the program run as
# an unprivileged user (sonivell-wl, made when missing). Exits 77 (skipped)
# when a tool is missing, or fails where the Wayland checks are required
# (SONIVELL_REQUIRE_WAYLAND=1).
#
#   wayland_check.sh <sonivell> [screenshot.png]
set -u
program=$1
shot=${2:-form1-wayland.png}
here=$(dirname "$(readlink -f "$0")")
support="$here/../support"

requirement=SONIVELL_REQUIRE_WAYLAND
source "$support/x11-session.sh"
require_tools sway swaymsg grim convert /usr/bin/python3 dbus-daemon setpriv
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || missing "python3-dbus or python3-gi is not installed"
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
  ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 || missing "qt6-wayland is not installed"

# as_user <command...>: runs it as the compositor's user. setpriv replaces
# itself with the command, so a background start's $! is the program's pid.
as=()
if [ "$(id -u)" -eq 0 ]; then
  user=sonivell-wl
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user" ||
    missing "cannot make the user $user"
  chown "$user:" "$work"
  as=(setpriv --reuid="$user" --regid="$user" --clear-groups --)
fi
as_user() { "${as[@]}" "$@"; }
chmod 755 "$work"
run="$work/run"
as_user mkdir -m 700 "$run"

# ---- The compositor and a private session bus ----
printf '%s\n' 'xwayland disable' 'focus_on_window_activation focus' 'output HEADLESS-1 resolution 1024x768 position 0 0' \
  'default_border normal 2' 'for_window [app_id="sonivell"] floating enable' >"$work/sway.conf"
"${as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$run" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_RENDERER=pixman sway -c "$work/sway.conf" </dev/null >"$work/sway.log" 2>&1 &
pids+=($!)
sock() { ls "$run"/sway-ipc.*.sock 2>/dev/null | head -n 1 | grep .; }
waitfor 100 sock >/dev/null || fail "sway did not start"
waitfor 50 test -S "$run/wayland-1" || fail "sway made no Wayland socket"
export SWAYSOCK=$(sock)
"${as[@]}" dbus-daemon --session --address="unix:path=$run/bus" --nofork --nopidfile </dev/null >"$work/dbus.log" 2>&1 &
pids+=($!)
waitfor 50 test -S "$run/bus" || fail "the session bus did not start"

sw() { as_user env SWAYSOCK="$SWAYSOCK" swaymsg "$@"; }
# node <pid>: "<con id> <focused> <x> <y> <width> <height> <app_id>" of the
# program's window (its content, without the decoration), when it is mapped.
node() {
  sw -t get_tree 2>/dev/null | /usr/bin/python3 -c '
import json, sys
pid = int(sys.argv[1])
def walk(n):
    yield n
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        yield from walk(c)
for n in walk(json.load(sys.stdin)):
    if n.get("pid") == pid and n.get("visible", True):
        r, w = n["rect"], n["window_rect"]
        print(n["id"], "yes" if n["focused"] else "no", r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"], n.get("app_id"))
        sys.exit(0)
sys.exit(1)' "$1"
}
focused() { node "$1" | awk '{exit !($2 == "yes")}'; }

# start <name> [settings] [bus]: the program with a home, configuration and
# runtime folder of its own, on the compositor (its socket by path).
start() {
  local name=$1 settings=${2:-} bus=${3:-}
  as_user mkdir -p "$work/$name/home/Desktop" "$work/$name/config/Tarnwheel" "$work/$name/run"
  as_user chmod 700 "$work/$name/run"
  [ -n "$settings" ] && printf '%s' "$settings" | as_user tee "$work/$name/config/Tarnwheel/Sonivell.conf" >/dev/null
  "${as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/$name/home" XDG_CONFIG_HOME="$work/$name/config" \
    XDG_RUNTIME_DIR="$work/$name/run" WAYLAND_DISPLAY="$run/wayland-1" PULSE_SERVER=unix:/nonexistent \
    ${bus:+DBUS_SESSION_BUS_ADDRESS=unix:path=$run/bus} ASAN_OPTIONS=detect_leaks=0 "$program" \
    </dev/null >>"$work/$name.log" 2>&1 &
  programpid=$!
  pids+=($programpid)
}
# launch <name> [token] [bus]: a later start with the folders of <name>, in the foreground.
launch() {
  local name=$1 token=${2:-} bus=${3:-}
  as_user env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/$name/home" XDG_CONFIG_HOME="$work/$name/config" \
    XDG_RUNTIME_DIR="$work/$name/run" WAYLAND_DISPLAY="$run/wayland-1" PULSE_SERVER=unix:/nonexistent \
    ${token:+XDG_ACTIVATION_TOKEN=$token} ${bus:+DBUS_SESSION_BUS_ADDRESS=unix:path=$run/bus} \
    ASAN_OPTIONS=detect_leaks=0 "$program" </dev/null >>"$work/$name.log" 2>&1
}
stop() {
  local pid=$1
  kill -TERM "$pid"
  waitfor 150 sh -c "! kill -0 $pid 2>/dev/null" || fail "SIGTERM did not end the program"
  wait "$pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# ---- 1. The window, and what it shows ----
start first
first=$programpid
waitfor 300 node "$first" >/dev/null || fail "the window did not show"
waitfor 50 focused "$first" || fail "the new window is not focused ($(node "$first"))"
read -r id _ x y w h app < <(node "$first")
[ "$app" = sonivell ] || fail "the window is no Wayland window of app_id sonivell (app_id $app)"
[ "$w" -eq 536 ] && [ "$h" -eq 467 ] || fail "the window is ${w}x${h}, not 536x467"
sleep 0.5  # let it paint
as_user env XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY=wayland-1 grim -g "$x,$y ${w}x${h}" "$work/window.png" ||
  fail "grim took no screenshot"
cp "$work/window.png" "$shot" 2>/dev/null || true
# Every control of the form (Form1.ui's places): none is blank.
for control in PushButton1:520x27+8+8 Frame2:520x123+8+38 Frame1:520x84+8+164 Frame3:520x84+8+251 \
               Frame6:520x49+8+339 ProgressBar1:520x42+8+393 lblStatus:512x20+12+439; do
  deviation=$(convert "$work/window.png" -crop "${control#*:}" +repage -format '%[fx:standard_deviation]' info:)
  awk -v d="$deviation" 'BEGIN { exit !(d > 0.01) }' || fail "${control%%:*} is blank in the screenshot ($deviation)"
done
echo "Wayland window $id (app_id $app) ${w}x${h} at $x,$y, focused; every control shows; screenshot $shot"

# ---- 2. A covered window and a launcher's token ----
start cover
cover=$programpid
waitfor 300 node "$cover" >/dev/null || fail "the covering window did not show"
waitfor 50 focused "$cover" || fail "the covering window did not take the focus"
focused "$first" && fail "the covered window still has the focus"
token=$(as_user env XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY=wayland-1 /usr/bin/python3 "$support/wayland_token.py") ||
  fail "the compositor gave no activation token"
began=$(date +%s%N)
launch first "$token"
status=$?
[ "$status" -eq 0 ] || fail "the second start ended with status $status"
waitfor 50 focused "$first" || fail "a second start with the token $token did not focus the covered window ($(node "$first"))"
took=$(( ($(date +%s%N) - began) / 1000000 ))
read -r again _ < <(node "$first")
[ "$again" = "$id" ] || fail "the window was mapped anew ($id, now $again) instead of activated with the token"
echo "a second start with a launcher's token focused the covered window $id within $took ms"
stop "$cover"
stop "$first"

# ---- 3. From the tray, without a token ----
"${as[@]}" env DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus" /usr/bin/python3 "$support/sni_watcher.py" </dev/null >"$work/watcher.log" 2>&1 &
pids+=($!)
waitfor 100 grep -qs watching "$work/watcher.log" || fail "the StatusNotifierWatcher did not start"
start tray $'Minimized=On\nWindows Startup=On\n' bus
tray=$programpid
waitfor 300 grep -qs StatusNotifierItem "$work/watcher.log" || fail "the program put no icon into the tray"
sleep 1
node "$tray" >/dev/null && fail "the window was shown at start-up instead of the tray"
launch tray "" bus
status=$?
[ "$status" -eq 0 ] || fail "the second start ended with status $status"
waitfor 50 focused "$tray" || fail "a second start did not map and focus the window from the tray ($(node "$tray"))"
echo "from the tray, a second start without a token mapped and focused the window"
stop "$tray"
echo "the window is a focused Wayland window with every control, and second starts bring it forward"
