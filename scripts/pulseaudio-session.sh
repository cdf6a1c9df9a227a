#!/usr/bin/env bash
# Runs a command with a private PulseAudio daemon whose null sink "vsink" is
# the default sink and whose monitor is the default source, the way the audio
# tests capture sound without a sound card. Usage: pulseaudio-session.sh CMD...
set -euo pipefail

export XDG_RUNTIME_DIR="${SONIVELL_PULSE_RUNTIME:-$(mktemp -d /tmp/sonivell-pulse.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
unset PULSE_SERVER

stop_daemon() { pulseaudio --kill >/dev/null 2>&1 || true; }
trap stop_daemon EXIT

pulseaudio --kill >/dev/null 2>&1 || true
pulseaudio --daemonize=yes --exit-idle-time=-1 -n --disallow-exit=no \
  --load="module-null-sink sink_name=vsink rate=44100 channels=2" \
  --load=module-native-protocol-unix \
  --log-target=file:"$XDG_RUNTIME_DIR/pulseaudio.log"
for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink vsink
pactl set-default-source vsink.monitor

"$@"
