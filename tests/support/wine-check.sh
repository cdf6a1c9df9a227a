# Sourced by the checks that run sonivell.exe under Wine (tests/app/windows_*):
# what they need, their folder, the Wine prefix's settings file kept as it
# was, the program test's phrases and the orderly close. Set `here` (the
# check's own folder) and `exe` first.

# A check that cannot run skips (77), or fails where the run requires audio.
skip() {
  if [ -n "${SONIVELL_REQUIRE_AUDIO:-}" ]; then echo "FAILED: $*"; exit 1; fi
  echo "SKIPPED: $*"; exit 77
}

# require_session [display]: the private sound session, and a display if asked.
require_session() {
  [ -n "${SONIVELL_PULSE_SESSION:-}" ] || skip "no private PulseAudio session (scripts/pulseaudio-session.sh)"
  [ "${1:-}" != display ] || [ -n "${DISPLAY:-}" ] || skip "no display for the window"
}

# require_tools TOOL...: skip unless every one is on the PATH.
require_tools() {
  local tool
  for tool in "$@"; do command -v "$tool" >/dev/null || skip "$tool is missing (scripts/setup.sh)"; done
}

# fail MESSAGE: says so with every log of the check, and ends it.
fail() {
  local f
  echo "FAILED: $*"
  for f in "$dir"/*.log; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}

# begin_check NAME: the check's own folder ($dir), gone at the end unless
# SONIVELL_KEEP=1; a program still running ($pid) is killed then and the
# prefix's settings file ($config, once use_prefix_settings has run) comes
# back as it was.
begin_check() {
  export WINEDEBUG=-all
  dir=$(mktemp -d "/tmp/sonivell-win-$1.XXXXXX")
  pid=
  config=
  trap end_check EXIT
}
end_check() {
  [ -z "$pid" ] || kill -9 "$pid" 2>/dev/null || true
  if [ -n "$config" ]; then
    if [ -f "$dir/saved.conf" ]; then cp "$dir/saved.conf" "$config"; else rm -f "$config"; fi
  fi
  if [ -n "${SONIVELL_KEEP:-}" ]; then echo "kept: $dir"; else rm -rf "$dir"; fi
}

# use_prefix_settings: $config is the user's %APPDATA%\Tarnwheel\Sonivell.conf
# in the prefix, its folder made, what it held saved for the end.
use_prefix_settings() {
  local appdata folder
  appdata=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null </dev/null | tr -d '\r')
  folder=$(winepath -u "$appdata\\Tarnwheel" 2>/dev/null)
  mkdir -p "$folder"
  config="$folder/Sonivell.conf"
  [ ! -f "$config" ] || cp "$config" "$dir/saved.conf"
}

# store_settings FOLDER LINE...: the settings file with FOLDER as the output
# folder (a backslash stored as two, as the file escapes it) and the lines.
store_settings() {
  local folder
  folder=$(winepath -w "$1" 2>/dev/null)
  shift
  { printf 'Text1=%s\\\\\n' "${folder//\\/\\\\}"; printf '%s\n' "$@"; } >"$config"
}

# stored LINE: the settings file holds it.
stored() { tr -d '\r' <"$config" | grep -qx "$1"; }

speech() { espeak-ng -w "$dir/$1-raw.wav" "$2" && sox "$dir/$1-raw.wav" -r 44100 -c 2 -b 16 -e signed-integer "$dir/$1.wav"; }
silence() { sox -n -r 44100 -c 2 -b 16 -e signed-integer "$dir/silence-$1.wav" trim 0 "$1"; }

# The Linux program test's stream ($dir/stream.wav, its samples in
# $dir/played.raw): silence, speech, a pause under five seconds, speech, seven
# seconds of silence, speech, six seconds of silence.
make_phrase_stream() {
  speech a "The quick brown fox jumps over the lazy dog."
  speech b "Sonivell records whenever it hears a voice."
  speech c "And this is the third sentence."
  local s
  for s in 1 2 7 6; do silence $s; done
  sox "$dir/silence-1.wav" "$dir/a.wav" "$dir/silence-2.wav" "$dir/b.wav" "$dir/silence-7.wav" "$dir/c.wav" \
    "$dir/silence-6.wav" "$dir/stream.wav"
  sox "$dir/stream.wav" -t raw -e signed-integer -b 16 -L "$dir/played.raw"
}

capturing() { [ -n "$(pactl list short source-outputs 2>/dev/null)" ]; }

# start_program LOG ARG...: sonivell.exe in the background ($pid), its output
# in $dir/LOG.log.
start_program() {
  local log=$1; shift
  wine "$exe" "$@" </dev/null >"$dir/$log.log" 2>&1 &
  pid=$!
}

# wait_for_capture WHAT: the program's capture reaches the sound server
# within 20 s, or the check fails naming WHAT.
wait_for_capture() {
  local _
  for _ in $(seq 1 200); do
    capturing && return 0
    kill -0 "$pid" 2>/dev/null || fail "$1 ended at start"
    sleep 0.1
  done
  fail "$1 did not start monitoring"
}

# close_in_order WHAT: taskkill without /f asks the window to close
# (WM_CLOSE), the orderly close; the program ends within 15 s with status 0.
close_in_order() {
  wine taskkill /im sonivell.exe </dev/null >>"$dir/taskkill.log" 2>&1 || true
  local _ status=0
  for _ in $(seq 1 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$1 did not end on taskkill (WM_CLOSE)"
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "$1 ended with status $status on taskkill (WM_CLOSE)"
}
