#!/usr/bin/env bash
# sonivell.exe --split under Wine: the program test's phrase as a WAV file
# gives the pieces the live recorder gives (windows_program_check.py, the
# judge of the window program's recordings), listed on standard output with
# their names from --start; a folder named with a blank and an accent comes
# through the wide command line; FLAC, a missing file and an unknown option
# end with status 2 and a message, as on Linux. Runs with the Wine prefix of
# scripts/windows-test.sh.
#   windows_split_check.sh SONIVELL_EXE
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/wine-check.sh"
# Not an audio check: what it needs is required.
skip() { echo "FAILED: $*"; exit 1; }
require_tools wine winepath sox espeak-ng python3
begin_check split
make_phrase_stream

out="$dir/pièces out"
mkdir -p "$out"
in_windows=$(winepath -w "$dir/stream.wav" 2>/dev/null)
out_windows=$(winepath -w "$out" 2>/dev/null)
split() { wine "$exe" --split "$in_windows" --out "$out_windows" --level 6300 --start "2026-01-02 03:04:05" "$@" </dev/null; }

status=0
split >"$dir/split.log" 2>"$dir/split-errors.log" || status=$?
[ "$status" -eq 0 ] || fail "--split ended with status $status"
python3 "$here/windows_program_check.py" "$dir/played.raw" "$out" || fail "the pieces are not the live recorder's"
# Each listed piece is a file, named for --start plus where it begins.
python3 - "$dir/split.log" "$out" <<'PY' || fail "the listing does not match the files"
import os, re, sys
lines = [l.rstrip('\r\n') for l in open(sys.argv[1], encoding='utf-8') if l.strip()]
files = sorted(os.listdir(sys.argv[2]))
assert len(lines) == len(files) == 2, (lines, files)
for line, name in zip(lines, files):
    m = re.fullmatch(r'(.+)\tat (\d+):(\d\d):(\d\d)\.(\d{3})\tlength \d+:\d\d:\d\d\.\d{3}', line)
    assert m and m.group(1) == name, (line, name)
    at = (int(m.group(2)) * 3600 + int(m.group(3)) * 60 + int(m.group(4)))
    opened = 3 * 3600 + 4 * 60 + 5 + at
    expected = 'Recorded_01-02-26 %02d%02d%02d.wav' % (opened // 3600, opened // 60 % 60, opened % 60)
    assert name == expected, (name, expected)
print('listed as written: %s' % ', '.join(files))
PY

# What it cannot do ends with status 2 and says why.
check_refused() {
  local says=$1; shift
  local status=0
  wine "$exe" "$@" </dev/null >"$dir/refused.log" 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "$* ended with status $status, not 2"
  grep -q -- "$says" "$dir/refused.log" || fail "$* did not say \"$says\""
}
check_refused "FLAC is not available" --split "$in_windows" --out "$out_windows" --format flac
check_refused "not a file that can be read" --split "$in_windows.missing" --out "$out_windows"
check_refused "Unknown option 'no-such-option'" --no-such-option
check_refused "--level belongs to --split" --level 100
[ "$(ls "$out" | wc -l)" -eq 2 ] || fail "a refused split wrote files"
help=$(wine "$exe" --help </dev/null 2>&1) || fail "--help ended with status $?"
for option in --split --headless --out --level --pre-roll --start --format --quiet Ctrl-C; do
  grep -q -- "$option" <<<"$help" || fail "--help does not name $option"
done
echo "split: the live recorder's pieces, listed as written; bad input refused with status 2"
