#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (build-fuzz) and runs each
# for a set time, starting from its corpus in tests/fuzz/corpus. Fails on any
# crash, sanitizer report, leak, broken promise, or an input that takes more
# than a second or 256 MB. A finding's input is left in
# build-fuzz/fuzz-findings/<target>/; keep it in the target's corpus with
# the fix. New inputs the fuzzer finds go to build-fuzz/fuzz-corpus/<target>/,
# not into the repository.
#
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#   SECONDS per target: default $SONIVELL_FUZZ_SECONDS, else 30 (what CI runs).
#   TARGET: wav_input wav_repair flac_repair settings_file cursor_file
#           skin_file command_line show_request (default: all of them).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${SONIVELL_FUZZ_SECONDS:-30}}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(wav_input wav_repair flac_repair settings_file cursor_file skin_file command_line
                                     show_request)
build=${SONIVELL_FUZZ_BUILD:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" "-DCMAKE_C_FLAGS_DEBUG=-g -O1" \
  -DSONIVELL_FUZZ=ON -DSONIVELL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j"$(nproc)"

export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
# The 256 MB are the input's: AddressSanitizer's quarantine of freed memory
# (256 MB by default) would pass them on its own, and so would its store of
# allocation stacks over millions of inputs (two frames each keep it flat).
# Run the target on a finding's input alone for the full stacks.
export ASAN_OPTIONS="detect_stack_use_after_return=0:strict_init_order=1:quarantine_size_mb=16:malloc_context_size=2"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The targets' files on a memory file system where there is one: the
# settings store syncs every write.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

status=0
summary=()
for target in "${targets[@]}"; do
  program="$build/tests/fuzz/fuzz_$target"
  seeds="tests/fuzz/corpus/$target"
  corpus="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  log="$build/fuzz-$target.log"
  if [ ! -x "$program" ] || [ ! -d "$seeds" ]; then
    echo "fuzz: no target $target" >&2
    status=1
    continue
  fi
  mkdir -p "$corpus" "$findings"
  echo "== fuzz_$target for ${seconds} s"
  result=0
  "$program" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=256 -malloc_limit_mb=256 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1 || result=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$result" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz_$target: FINDING (status $result); input in $findings/, log in $log"
    summary+=("$target: FINDING")
    status=1
  else
    summary+=("$target: ${runs:-?} runs, ${speed:-?} exec/s")
  fi
done
echo "== fuzzing, ${seconds} s per target"
printf '  %s\n' "${summary[@]}"
exit "$status"
