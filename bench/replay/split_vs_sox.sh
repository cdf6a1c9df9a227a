#!/usr/bin/env bash
# `sonivell --split` against SoX's silence effect on the same recording, in
# the same run: one hour of 44.1 kHz stereo with 150 events (a second of tone
# every 24 seconds over a faint hiss), both at the same threshold. Prints each
# one's wall time, files written and peak memory (from /usr/bin/time -v).
# Figures to read, never asserted; build Release for them.
#
# Usage: split_vs_sox.sh <sonivell binary> [work folder]
set -euo pipefail
program=$(readlink -f "$1")
work=${2:-$(mktemp -d /tmp/sonivell-split-bench.XXXXXX)}
mkdir -p "$work"
cd "$work"
level=11000                             # the window's default threshold
percent=$(python3 -c "print(f'{100 * ($level // 63) / 32768:.4f}')")

if [ ! -f hour.wav ]; then
  sox -n -r 44100 -c 2 -b 16 -e signed-integer hiss.wav synth 23 whitenoise vol 0.0001
  sox -n -r 44100 -c 2 -b 16 -e signed-integer tone.wav synth 1 sine 440 vol 0.3
  sox hiss.wav tone.wav segment.wav
  sox segment.wav hour.wav repeat 149   # 150 x 24 s = one hour
fi
soxi -d hour.wav
cat hour.wav >/dev/null                  # both read it from the page cache

measure() {  # name, output folder, command...
  local name=$1 out=$2; shift 2
  rm -rf "$out"; mkdir -p "$out"
  /usr/bin/time -v -o "$name.time" "$@" >/dev/null
  local wall rss files
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$name.time")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$name.time")
  files=$(find "$out" -type f | wc -l)
  printf '%-9s wall %s  files %s  peak RSS %s MB\n' "$name" "$wall" "$files" "$((rss / 1024))"
}

measure sonivell split "$program" --split hour.wav --out split --level "$level" --start "2026-01-01 00:00:00" --quiet
measure sox sox sh -c "cd sox && sox ../hour.wav out.wav silence 1 0.001 ${percent}% 1 5.0 ${percent}% : newfile : restart"
