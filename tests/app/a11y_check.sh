#!/usr/bin/env bash
# The real program as a screen reader sees it: a virtual X server, a private
# D-Bus session bus with the accessibility bus and the AT-SPI registry on it,
# no window manager.
#  1. Every control a user reaches has its role and its own name; the meter is
#     an indicator "Input level" whose value is the level in dBFS while a tone
#     plays; the status line is a status bar that says what monitoring does.
#  2. Through AT-SPI alone: the toggle starts and stops monitoring, the
#     threshold set to -40 dBFS and both check boxes ticked run the same
#     handlers as the mouse: the settings file says so, and the logon entry
#     is written.
#  3. With an ALSA that has no pulse plugin (ALSA_CONFIG_PATH), the toggle's
#     failure is said in the status line, and --headless says it on standard
#     error, with the device and what to install.
# Needs the private sound server of scripts/pulseaudio-session.sh. Exits 77
# (skipped) when a tool is missing, or fails where the X11 checks are
# required (SONIVELL_REQUIRE_X11=1).
#
#   a11y_check.sh <sonivell>
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/x11-session.sh"
require_tools Xvfb dbus-daemon dbus-send paplay sox
[ -n "${SONIVELL_PULSE_SESSION:-}" ] || missing "no private sound server (run under scripts/pulseaudio-session.sh)"
py=$(atspi_python) || missing "no Python with the AT-SPI bindings (python3-pyatspi)"
at() { "$py" "$here/a11y_check.py" "$@"; }

start_xvfb 800x600x24
start_session_bus
start_atspi || fail "the AT-SPI registry did not answer on the private bus"

# start <name> [env...]: the program with folders of its own, on the private bus.
start() {
  local name=$1; shift
  mkdir -p "$work/$name/home/Desktop" "$work/$name/config/Tarnwheel" "$work/$name/run" "$work/$name/out"
  chmod 700 "$work/$name/run"
  printf '[Sonivell]\nText1=%s/\n' "$work/$name/out" >"$work/$name/config/Tarnwheel/Sonivell.conf"
  env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ASAN_OPTIONS=detect_leaks=0 \
    HOME="$work/$name/home" XDG_CONFIG_HOME="$work/$name/config" XDG_RUNTIME_DIR="$work/$name/run" "$@" \
    "$program" >>"$work/$name.log" 2>&1 &
  programpid=$!
  pids+=($programpid)
}
stop() {
  kill -TERM "$programpid"
  waitfor 150 sh -c "! kill -0 $programpid 2>/dev/null" || fail "SIGTERM did not end the program"
  wait "$programpid"
}
setting() { grep -q "^$2\$" "$work/$1/config/Tarnwheel/Sonivell.conf"; }

# ---- 1. Names, the meter and the status line ----
start first
at controls || fail "the controls as a screen reader hears them"
at press "push button" "Start Monitoring" || fail "the toggle through AT-SPI"
waitfor 100 sh -c "'$py' '$here/a11y_check.py' name 'status bar' | grep -q '^Listening'" ||
  fail "the status line does not say Listening: $(at name 'status bar')"
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 4 sine 1000 vol 0.5 || fail "no tone"
paplay "$work/tone.wav" &
player=$!
pids+=($player)
# A 0.5 sine peaks at -6 dBFS; the meter's value is its reading.
meter_reads_tone() { at value "progress bar" "Input level" | awk '{ exit !($1 > -7.5 && $1 < -5) }'; }
waitfor 40 meter_reads_tone || fail "the meter does not read the tone: $(at value 'progress bar' 'Input level')"
reading=$(at value "progress bar" "Input level")
echo "meter while the tone plays: $reading"
[[ "$reading" == *" "$'\xe2\x88\x92'*" dBFS" ]] || fail "the meter's reading is not in dBFS: $reading"
wait "$player" 2>/dev/null

# ---- 2. Changed through AT-SPI, handled as clicks ----
threshold=$(at value slider "Sound Level To Trigger Start Recording")
[[ "$threshold" == "-45.5 "$'\xe2\x88\x92'"45.5 dBFS" ]] || fail "the threshold is not read as its level: $threshold"
at set slider "Sound Level To Trigger Start Recording" -40 || fail "the threshold through AT-SPI"
waitfor 30 setting first "Sound Level=20664" || fail "the threshold set to -40 dBFS was not stored"
[[ "$(at value slider 'Sound Level To Trigger Start Recording')" == "-40.0 "* ]] || fail "the threshold reads $(at value slider 'Sound Level To Trigger Start Recording')"
# The logon entry is the user's, or the machine's where that may be written
# (as root): unticked again below, which removes both.
machine_entry=/etc/xdg/autostart/sonivell.desktop
ours() { [ -f "$1" ] && grep -qF "$program" "$1"; }
remove_machine_entry() { ours "$machine_entry" && rm -f "$machine_entry"; }
trap 'remove_machine_entry; cleanup' EXIT
logon_entry() { ours "$work/first/config/autostart/sonivell.desktop" || ours "$machine_entry"; }
at press "check box" "Load this software on *" || fail "the logon option through AT-SPI"
waitfor 30 setting first "Windows Startup=On" || fail "ticking the logon option through AT-SPI stored nothing"
logon_entry || fail "ticking the logon option wrote no logon entry"
at checked "check box" "Load this software on *" || fail "the logon option does not read as ticked"
at press "check box" "Start in system tray" || fail "the tray option through AT-SPI"
waitfor 30 setting first "Minimized=On" || fail "ticking the tray option through AT-SPI stored nothing"
at press "check box" "Load this software on *" || fail "unticking the logon option through AT-SPI"
waitfor 30 setting first "Windows Startup=Off" || fail "unticking the logon option through AT-SPI stored nothing"
waitfor 30 sh -c "! grep -qsF '$program' '$machine_entry' '$work/first/config/autostart/sonivell.desktop'" ||
  fail "unticking the logon option left its entry"
at press "push button" "Stop Monitoring" || fail "the toggle's stop through AT-SPI"
waitfor 30 setting first "StartStopState=Off" || fail "the stop through AT-SPI was not stored"
stop
echo "through AT-SPI: toggle, threshold (-40 dBFS = 20664) and both check boxes stored, the logon entry written and removed"

# ---- 3. A failure that says why ----
{ grep -v 'alsa/conf.d"' /usr/share/alsa/alsa.conf; printf 'defaults.pcm.card 31\ndefaults.ctl.card 31\n'; } \
  >"$work/alsa-without-pulse.conf"
why="Could not start monitoring the default input: ALSA has no 'default' device: install libasound2-plugins"
start second ALSA_CONFIG_PATH="$work/alsa-without-pulse.conf"
at press "push button" "Start Monitoring" || fail "the toggle through AT-SPI without the pulse plugin"
# The window names the device its list shows (a first start shows the
# default one); --headless, which lists none, says "the default input".
reason="ALSA has no 'default' device: install libasound2-plugins"
waitfor 100 sh -c "'$py' '$here/a11y_check.py' name 'status bar' | grep -F 'Could not start monitoring' | grep -qF \"$reason\"" ||
  fail "the status line does not say why: $(at name 'status bar')"
line=$(at name 'status bar')
stop
echo "status line: $line"

mkdir -p "$work/third/config/Tarnwheel" "$work/third/run" "$work/third/out"
chmod 700 "$work/third/run"
printf '[Sonivell]\nText1=%s/\n' "$work/third/out" >"$work/third/config/Tarnwheel/Sonivell.conf"
env -u DISPLAY ALSA_CONFIG_PATH="$work/alsa-without-pulse.conf" ASAN_OPTIONS=detect_leaks=0 HOME="$work/third" \
  XDG_CONFIG_HOME="$work/third/config" XDG_RUNTIME_DIR="$work/third/run" \
  timeout 30 "$program" --headless >"$work/headless.log" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "--headless without a device ended with status $status"
grep -qF "sonivell: $why" "$work/headless.log" || fail "--headless does not say why"
grep -qF "sonivell: Could not start monitoring!" "$work/headless.log" || fail "--headless lost its message"
echo "--headless: $why"
