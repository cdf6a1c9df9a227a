#!/usr/bin/env bash
# Runs a command with a private PulseAudio daemon whose null sink "vsink" is
# the default sink and whose monitor is the default source, the way the audio
# tests capture sound without a sound card. Usage: pulseaudio-session.sh CMD...
#
# Once the daemon answers, SONIVELL_PULSE_SESSION names its runtime folder:
# the tests talk to a sound server only when that is the one they would reach.
# When it does not start, the command still runs without the marker, so the
# audio tests say that the server is missing (and fail where it is required).
set -euo pipefail

export XDG_RUNTIME_DIR="${SONIVELL_PULSE_RUNTIME:-$(mktemp -d /tmp/sonivell-pulse.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
unset PULSE_SERVER SONIVELL_PULSE_SESSION
# No client of the session (pactl here, the tests, the program) starts a
# daemon of its own when this one is gone.
mkdir -p "$PULSE_RUNTIME_PATH"
echo "autospawn = no" >"$XDG_RUNTIME_DIR/client.conf"
export PULSE_CLIENTCONFIG="$XDG_RUNTIME_DIR/client.conf"

stop_daemon() { pulseaudio --kill >/dev/null 2>&1 || true; }
trap stop_daemon EXIT

pulseaudio --kill >/dev/null 2>&1 || true
started=no
if pulseaudio --daemonize=yes --exit-idle-time=-1 -n --disallow-exit=no \
  --load="module-null-sink sink_name=vsink rate=44100 channels=2" \
  --load=module-native-protocol-unix \
  --log-target=file:"$XDG_RUNTIME_DIR/pulseaudio.log"; then
  for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && { started=yes; break; }; sleep 0.1; done
fi
if [ "$started" = yes ] && pactl set-default-sink vsink && pactl set-default-source vsink.monitor; then
  export SONIVELL_PULSE_SESSION="$XDG_RUNTIME_DIR"
else
  echo "pulseaudio-session.sh: the PulseAudio daemon did not start ($(command -v pulseaudio || echo 'pulseaudio is not on the PATH')); log:" >&2
  cat "$XDG_RUNTIME_DIR/pulseaudio.log" >&2 2>/dev/null || true
fi

"$@"
