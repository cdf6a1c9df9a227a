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
exec "$@"
