#!/usr/bin/env bash
# What monitoring costs, against arecord capturing the same source in the same
# run: CPU time, wake-ups per second (context switches of every thread, from
# /proc/PID/task/*/status) and resident memory, in four phases: monitoring
# silence and recording sound, each with the window visible and with the
# window hidden in the tray. Figures to read (targets: CPU at most 1.0 x
# arecord, wake-ups at most 1.25 x, RSS at most 40 MB), never asserted.
# With the window hidden nobody watches the level, so the device hands
# buffers back every two seconds instead of one by one.
#
# Beside them runs qt_tick_floor, a Qt program that does nothing but a 25 ms
# timer: what a polling level tick alone would cost.
#
# Usage: bench/monitor/cpu_vs_arecord.sh [path/to/sonivell [path/to/qt_tick_floor]]
#        (SECONDS_PER_PHASE=60; SONIVELL_BENCH_ENV="NAME=value ..." for sonivell;
#        SONIVELL_BENCH_THREADS=1 adds each thread's CPU and wake-ups)
# Build without sanitizers first, e.g.
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONIVELL_BUILD_TESTS=OFF &&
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

# A virtual X server with a tray, so the window can really be hidden in it.
# shellcheck source=../../tests/support/x11-session.sh
source "$here/tests/support/x11-session.sh"
require_tools Xvfb trayer xwininfo arecord paplay sox
start_xvfb 1024x768x24 || { echo "Xvfb did not start" >&2; exit 1; }
start_trayer || { echo "trayer did not start" >&2; exit 1; }

mkdir -p "$work/out"
sox -n -r 44100 -c 2 -b 16 "$work/sound.wav" synth "$((2 * seconds + 10))" pinknoise vol 0.3

# CPU time of all threads of a process, in nanoseconds (the scheduler's own
# account, finer than the clock ticks of /proc/PID/stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%d\n", t }'; }
# Context switches of all threads: each one a wake-up of that thread.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { t += $2 } END { printf "%d\n", t }'
}
rss_mb() { awk '/^VmRSS/ { printf "%.1f\n", $2 / 1024 }' /proc/"$1"/status; }
# Per thread: "tid name cpu-ns switches", for SONIVELL_BENCH_THREADS=1.
threads() {
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm")" "$(awk '{ print $1 }' "$t/schedstat")" \
      "$(awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n }' "$t/status")"
  done 2>/dev/null
}

floor_pid=""
if [ -x "$floor" ]; then
  QT_QPA_PLATFORM=offscreen "$floor" >/dev/null 2>&1 &
  floor_pid=$!; pids+=("$floor_pid")
else
  echo "note: $floor is not built; the floor is not measured" >&2
fi
arecord -q -D default -f S16_LE -r 44100 -c 2 "$work/arecord.wav" &
arecord_pid=$!; pids+=("$arecord_pid")

sonivell=""
start_sonivell() {  # "On" to start hidden in the tray
  mkdir -p "$work/config/Tarnwheel"
  printf 'Text1=%s/\nSound Level=6300\nStartStopState=On\nMinimized=%s\n' "$work/out" "$1" \
    > "$work/config/Tarnwheel/Sonivell.conf"
  # shellcheck disable=SC2086 # the extra environment is a list of words
  XDG_CONFIG_HOME="$work/config" env ${SONIVELL_BENCH_ENV:-} "$program" >"$work/sonivell.log" 2>&1 &
  sonivell=$!; pids+=("$sonivell")
  for _ in $(seq 1 100); do
    [ "$(pactl list short source-outputs | wc -l)" -ge 2 ] && break
    sleep 0.1
  done
  sleep 2
}
stop_sonivell() { kill -TERM "$sonivell"; wait "$sonivell" 2>/dev/null || true; }

measure() {  # phase name; runs for $seconds
  local s0 a0 f0=0 sw0 aw0 s1 a1 f1=0 sw1 aw1
  s0=$(cpu_ns "$sonivell"); a0=$(cpu_ns "$arecord_pid"); [ -n "$floor_pid" ] && f0=$(cpu_ns "$floor_pid")
  sw0=$(switches "$sonivell"); aw0=$(switches "$arecord_pid")
  local t0 ta0
  [ -n "${SONIVELL_BENCH_THREADS:-}" ] && { t0=$(threads "$sonivell"); ta0=$(threads "$arecord_pid"); }
  sleep "$seconds"
  s1=$(cpu_ns "$sonivell"); a1=$(cpu_ns "$arecord_pid"); [ -n "$floor_pid" ] && f1=$(cpu_ns "$floor_pid")
  sw1=$(switches "$sonivell"); aw1=$(switches "$arecord_pid")
  awk -v n="$1" -v s=$((s1 - s0)) -v a=$((a1 - a0)) -v f=$((f1 - f0)) -v t="$seconds" -v hasf="$floor_pid" \
      -v sw=$((sw1 - sw0)) -v aw=$((aw1 - aw0)) -v rs="$(rss_mb "$sonivell")" -v ra="$(rss_mb "$arecord_pid")" 'BEGIN {
    printf "%-26s CPU      sonivell %7.3f s  arecord %7.3f s  over %d s  ratio %s\n",
      n, s / 1e9, a / 1e9, t, (a > 0 ? sprintf("%.2f", s / a) : "n/a")
    printf "%-26s wake-ups sonivell %7.1f/s  arecord %7.1f/s             ratio %s\n",
      "", sw / t, aw / t, (aw > 0 ? sprintf("%.2f", sw / aw) : "n/a")
    printf "%-26s RSS      sonivell %7.1f MB arecord %7.1f MB\n", "", rs, ra
    if (hasf != "")
      printf "%-26s a 25 ms tick alone: %7.3f s CPU = %s x arecord\n", "", f / 1e9, (a > 0 ? sprintf("%.2f", f / a) : "n/a")
  }'
  if [ -n "${SONIVELL_BENCH_THREADS:-}" ]; then
    for who in sonivell arecord; do
      local before after
      if [ "$who" = sonivell ]; then before=$t0; after=$(threads "$sonivell"); else before=$ta0; after=$(threads "$arecord_pid"); fi
      awk -v who="$who" -v t="$seconds" 'NR == FNR { c[$1] = $3; w[$1] = $4; next }
        ($1 in c) && ($4 - w[$1] > 0) { printf "%-26s   %-8s thread %-16s %6.2f ms/s  %6.1f wake-ups/s\n", "", who, $2, ($3 - c[$1]) / 1e6 / t, ($4 - w[$1]) / t }' \
        <(printf '%s\n' "$before") <(printf '%s\n' "$after")
    done
  fi
}

for window in visible hidden; do
  start_sonivell "$([ "$window" = hidden ] && echo On || echo Off)"
  measure "silence, window $window"
  paplay "$work/sound.wav" &
  player=$!; pids+=("$player")
  sleep 1
  measure "recording, window $window"
  kill "$player" 2>/dev/null || true
  wait "$player" 2>/dev/null || true
  stop_sonivell
  sleep 6  # the recording's tail, before the next phase's silence
done
ls "$work/out"/*.wav >/dev/null 2>&1 || echo "warning: sonivell wrote no recording" >&2
