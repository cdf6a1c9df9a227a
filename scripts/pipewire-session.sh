#!/usr/bin/env bash
# Runs a command with a private PipeWire session (pipewire, wireplumber and
# pipewire-pulse, its PulseAudio server) whose null sink "vsink" is the default
# sink and whose monitor is the default source: the same setting as
# scripts/pulseaudio-session.sh, on the sound server Debian and Ubuntu
# desktops run. Usage: pipewire-session.sh CMD...
#
# Like pulseaudio-session.sh it marks the session (SONIVELL_PULSE_SESSION)
# once the server answers; SONIVELL_SOUND_SERVER_CONTROL is this script, which
# a test calls with "stop" or "start" to take the servers away and bring them
# back. The graph runs at 44100 Hz, so the 44.1 kHz test sound is not resampled.
set -euo pipefail
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

# The daemons' own folders, all inside the session's runtime folder, and a
# D-Bus session bus of their own (wireplumber does not run without one); the
# command does not get that bus.
daemon() {
  local name=$1; shift
  env DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus" XDG_CONFIG_HOME="$XDG_RUNTIME_DIR/config" XDG_STATE_HOME="$XDG_RUNTIME_DIR/state" \
    XDG_DATA_HOME="$XDG_RUNTIME_DIR/data" setsid "$@" </dev/null >>"$XDG_RUNTIME_DIR/$name.log" 2>&1 &
  echo $! >"$XDG_RUNTIME_DIR/$name.pid"
}

stop_servers() {
  local name pid
  for name in pipewire-pulse wireplumber pipewire dbus; do
    [ "$name" = dbus ] && [ "${stop_servers_only:-}" = yes ] && continue
    [ -f "$XDG_RUNTIME_DIR/$name.pid" ] || continue
    pid=$(cat "$XDG_RUNTIME_DIR/$name.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$XDG_RUNTIME_DIR/$name.pid"
  done
}

# Starts the three and waits for the PulseAudio server; sets up the null sink.
start_servers() {
  mkdir -p "$XDG_RUNTIME_DIR/config/pipewire/pipewire.conf.d" "$XDG_RUNTIME_DIR/state" "$XDG_RUNTIME_DIR/data"
  printf '%s\n' 'context.properties = {' '  default.clock.rate = 44100' '  default.clock.allowed-rates = [ 44100 ]' '}' \
    >"$XDG_RUNTIME_DIR/config/pipewire/pipewire.conf.d/10-sonivell-rate.conf"
  command -v pipewire >/dev/null && command -v wireplumber >/dev/null && command -v pipewire-pulse >/dev/null &&
    command -v dbus-daemon >/dev/null || return 1
  if [ ! -f "$XDG_RUNTIME_DIR/dbus.pid" ]; then
    daemon dbus dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/bus" --nofork --nopidfile
    for _ in $(seq 1 50); do [ -S "$XDG_RUNTIME_DIR/bus" ] && break; sleep 0.1; done
  fi
  daemon pipewire pipewire
  for _ in $(seq 1 50); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
  daemon wireplumber wireplumber
  daemon pipewire-pulse pipewire-pulse
  local ok=no
  for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && { ok=yes; break; }; sleep 0.1; done
  [ "$ok" = yes ] || return 1
  pactl list short sinks 2>/dev/null | grep -q vsink ||
    pactl load-module module-null-sink sink_name=vsink rate=44100 channels=2 >/dev/null || return 1
  # The session manager names the defaults once it has seen the sink.
  for _ in $(seq 1 50); do
    pactl set-default-sink vsink 2>/dev/null && pactl set-default-source vsink.monitor 2>/dev/null &&
      pactl info 2>/dev/null | grep -q '^Default Source: vsink.monitor$' && return 0
    sleep 0.1
  done
  return 1
}

case "${1:-}" in
  # The sound servers go; the bus stays for their return.
  stop) stop_servers_only=yes; stop_servers; exit 0 ;;
  start) start_servers; exit $? ;;
esac

export XDG_RUNTIME_DIR="${SONIVELL_PIPEWIRE_RUNTIME:-$(mktemp -d /tmp/sonivell-pipewire.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
unset PULSE_SERVER SONIVELL_PULSE_SESSION PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR
mkdir -p "$PULSE_RUNTIME_PATH"
# No client of the session starts a PulseAudio daemon of its own.
echo "autospawn = no" >"$XDG_RUNTIME_DIR/client.conf"
export PULSE_CLIENTCONFIG="$XDG_RUNTIME_DIR/client.conf"
export SONIVELL_SOUND_SERVER_CONTROL="$script"
# What the servers warned about goes to the log of the run: a glitch of the
# graph shows there, beside a test that found its sound altered.
report_warnings() {
  local warnings
  warnings=$(grep -hE '^\[[WE]\]|^[WE] [0-9]' "$XDG_RUNTIME_DIR"/pipewire*.log "$XDG_RUNTIME_DIR"/wireplumber.log 2>/dev/null || true)
  [ -n "$warnings" ] || return 0
  echo "pipewire-session.sh: the servers warned $(printf '%s\n' "$warnings" | wc -l) times; the last ones:" >&2
  printf '%s\n' "$warnings" | tail -n 20 >&2
}
trap 'status=$?; report_warnings; stop_servers; exit $status' EXIT

if start_servers; then
  export SONIVELL_PULSE_SESSION="$XDG_RUNTIME_DIR"
else
  echo "pipewire-session.sh: the PipeWire session did not start ($(command -v pipewire-pulse || echo 'pipewire-pulse is not on the PATH')); logs:" >&2
  tail -n 20 "$XDG_RUNTIME_DIR"/*.log >&2 2>/dev/null || true
fi

"$@"
