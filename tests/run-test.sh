#!/usr/bin/env bash
# Runs one test program with the environment every test expects.
# Usage: run-test.sh [--gui] [--binary-dir=DIR] PROGRAM ARGS...
here=$(cd "$(dirname "$0")" && pwd)
export SONIVELL_SOURCE_DIR="$(dirname "$here")"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_stack_use_after_return=0:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
while [[ "${1:-}" == --* ]]; do
  case "$1" in
    --gui) export QT_QPA_PLATFORM=offscreen ;;
    --binary-dir=*) export SONIVELL_BINARY_DIR="${1#*=}" ;;
  esac
  shift
done
case "$(basename "${1:-}")" in
  wine | wine64) ;;
  *) exec "$@" ;;
esac
# Under Wine: once in a few thousand starts, wine has ended at once with a
# failure status and no output at all. The test programs print unbuffered
# (support/WindowsTestOutput.cpp), and Google Test's first line comes as main
# begins, so no output means the program's main never ran: that run tested
# nothing; it is said, and the program is started once more. A program that
# printed anything and failed is never run again.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
  started=$(date +%s.%N)
  "$@" >"$out" 2>&1
  status=$?
  cat "$out"
  [ "$status" -eq 0 ] || [ -s "$out" ] || [ "$attempt" -eq 2 ] && exit "$status"
  echo "run-test.sh: $1 ended with status $status after $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }') s and printed nothing: the program never ran; starting it again" >&2
done
