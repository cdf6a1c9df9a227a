#!/usr/bin/env bash
# CPU time of sonivell against arecord capturing the same source, in the same
# run: first while monitoring silence, then while recording sound. Figures to
# read (target: sonivell at most 1.5 x arecord), never asserted.
#
# Beside them runs qt_tick_floor, a Qt program that does nothing but a 25 ms
# timer with one event-loop pass: what the level tick alone costs, which no
# change inside sonivell can go below.
#
# Usage: bench/monitor/cpu_vs_arecord.sh [path/to/sonivell [path/to/qt_tick_floor]]
#        (SECONDS_PER_PHASE=60; SONIVELL_BENCH_ENV="NAME=value ..." for sonivell)
# Build without sanitizers first, e.g.
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release &&
#   cmake --build build-bench --target sonivell qt_tick_floor
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
program="$(realpath "${1:-$here/build-bench/src/app/sonivell}")"
floor="$(realpath -m "${2:-$(dirname "$program")/../../bench/monitor/qt_tick_floor}")"
seconds="${SECONDS_PER_PHASE:-60}"

# Inside a private PulseAudio session with the null sink, like the tests.
if [ -z "${SONIVELL_BENCH_IN_SESSION:-}" ]; then
  export SONIVELL_BENCH_IN_SESSION=1
  exec bash "$here/scripts/pulseaudio-session.sh" bash "$0" "$program" "$floor"
fi

work="$(mktemp -d /tmp/sonivell-bench.XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/config/Tarnwheel" "$work/out"
printf 'Text1=%s/\nSound Level=6300\nStartStopState=On\n' "$work/out" > "$work/config/Tarnwheel/Sonivell.conf"
sox -n -r 44100 -c 2 -b 16 "$work/sound.wav" synth "$((seconds + 5))" pinknoise vol 0.3

# CPU time of all threads of a process, in nanoseconds (the scheduler's own
# account, finer than the clock ticks of /proc/PID/stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%d\n", t }'; }

# shellcheck disable=SC2086 # the extra environment is a list of words
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen env ${SONIVELL_BENCH_ENV:-} "$program" >"$work/sonivell.log" 2>&1 &
sonivell=$!; pids+=("$sonivell")
floor_pid=""
if [ -x "$floor" ]; then
  QT_QPA_PLATFORM=offscreen "$floor" >/dev/null 2>&1 &
  floor_pid=$!; pids+=("$floor_pid")
else
  echo "note: $floor is not built; the floor is not measured" >&2
fi
arecord -q -D default -f S16_LE -r 44100 -c 2 "$work/arecord.wav" &
arecord_pid=$!; pids+=("$arecord_pid")

for _ in $(seq 1 100); do
  [ "$(pactl list short source-outputs | wc -l)" -ge 2 ] && break
  sleep 0.1
done
sleep 2

measure() {  # phase name; runs for $seconds
  local s0 a0 f0=0 s1 a1 f1=0
  s0=$(cpu_ns "$sonivell"); a0=$(cpu_ns "$arecord_pid"); [ -n "$floor_pid" ] && f0=$(cpu_ns "$floor_pid")
  sleep "$seconds"
  s1=$(cpu_ns "$sonivell"); a1=$(cpu_ns "$arecord_pid"); [ -n "$floor_pid" ] && f1=$(cpu_ns "$floor_pid")
  awk -v n="$1" -v s=$((s1 - s0)) -v a=$((a1 - a0)) -v f=$((f1 - f0)) -v t="$seconds" -v hasf="$floor_pid" 'BEGIN {
    printf "%-20s sonivell %7.3f s  arecord %7.3f s  CPU over %d s  ratio %s\n",
      n, s / 1e9, a / 1e9, t, (a > 0 ? sprintf("%.2f", s / a) : "n/a")
    if (hasf != "")
      printf "%-20s 25 ms tick floor %7.3f s  = %s x arecord\n", "", f / 1e9, (a > 0 ? sprintf("%.2f", f / a) : "n/a")
  }'
}

measure "monitoring silence"
paplay "$work/sound.wav" &
pids+=("$!")
sleep 1
measure "recording sound"
ls "$work/out"/*.wav >/dev/null 2>&1 || echo "warning: sonivell wrote no recording" >&2
