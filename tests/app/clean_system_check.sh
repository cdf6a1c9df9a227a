#!/usr/bin/env bash
# The package on a Debian system that has nothing but what it depends on: a
# minimal root made by mmdebstrap from this machine's apt sources, the package
# installed into it by apt without recommended packages, the program started
# there and shown on a virtual X server of this machine. The form asks for
# Arial; the system must answer with a font of Arial's metrics (the package
# pulls one in), the window must come up, and its picture is kept: look at it.
# The same root without a sound server says why monitoring cannot start.
#
# Needs root (mmdebstrap's root mode, chroot, mounts).
#
#   clean_system_check.sh <deb> <screenshot.png>
set -u
deb=$(realpath "$1")
shot=$(realpath -m "$2")
here=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../support/x11-session.sh
source "$here/tests/support/x11-session.sh"

fail() { echo "FAILED: $*"; exit 1; }
for tool in mmdebstrap chroot mount Xvfb xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (scripts/setup.sh)"
done
[ "$(id -u)" -eq 0 ] || fail "a clean root needs root"

sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || fail "this machine has no apt sources to make a root from"

root="$work/root"
mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null; done
  mounted=()
}
trap 'unmount_all; cleanup' EXIT

# ---- A system with only what the package depends on ----
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mmdebstrap --mode=root --variant=apt --aptopt='APT::Install-Recommends "false"' \
  --hook-dir=/usr/share/mmdebstrap/hooks/file-mirror-automount --include="$deb" \
  "$suite" "$root" "${sources[@]}" >"$work/mmdebstrap.log" 2>&1 \
  || { tail -n 30 "$work/mmdebstrap.log"; fail "mmdebstrap could not make a root with the package"; }
inroot() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
inroot dpkg-query -W -f='${Status}' sonivell 2>/dev/null | grep -q "install ok installed" \
  || fail "the package is not installed in the clean root"
count=$(inroot dpkg-query -W -f='${db:Status-Status}\n' | grep -c '^installed$')
echo "clean root: $suite, $count packages, the package and what it depends on"
for p in libasound2-plugins qt6-wayland pulseaudio pipewire; do
  inroot dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed \
    && fail "$p is in the clean root: it is not a dependency"
done

# The form's font: Arial, answered by a font of its metrics.
arial=$(inroot fc-match -f '%{family[0]}' Arial 2>&1)
[ "$arial" = "Liberation Sans" ] || fail "the clean root answers Arial with '$arial', not Liberation Sans"
echo "Arial in the clean root: $arial"

# ---- The program, there, on this machine's X server ----
start_xvfb 640x480x24
mkdir -p "$root/tmp/.X11-unix" "$root/proc" "$root/root/run"
chmod 700 "$root/root/run"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" && mounted+=("$root/tmp/.X11-unix") \
  || fail "cannot lend the X server's socket to the clean root"
mount -t proc proc "$root/proc" && mounted+=("$root/proc") || fail "cannot mount /proc in the clean root"
mkdir -p "$root/root/Recordings"
run_program() {  # run_program <log> <args...>: the installed program in the root, in the background
  local log=$1; shift
  chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR=/root/run QT_QPA_PLATFORM=xcb /usr/bin/sonivell "$@" >"$log" 2>&1 &
  pids+=($!)
}
run_program "$work/program.log"
shown() { xdotool search --onlyvisible --name '^Sonivell$' >/dev/null 2>&1; }
waitfor 300 shown || { cat "$work/program.log"; fail "the window did not show"; }
window=$(xdotool search --onlyvisible --name '^Sonivell$' | head -n1)
sleep 1  # the first paint
mkdir -p "$(dirname "$shot")"
shoot_window "$window" "$shot" || fail "no screenshot"
echo "screenshot of the window in the clean root: $shot (${box_w}x${box_h}); look at it"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key ctrl+q
gone() { ! xdotool search --onlyvisible --name '^Sonivell$' >/dev/null 2>&1; }
waitfor 100 gone || fail "Ctrl+Q did not close the window"

# ---- No sound server, no pulse plugin: --headless says why ----
mkdir -p "$root/root/.config/Tarnwheel"
printf 'Text1=/root/Recordings/\n' >"$root/root/.config/Tarnwheel/Sonivell.conf"
said=$(chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 XDG_RUNTIME_DIR=/root/run \
  timeout 20 /usr/bin/sonivell --headless 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "--headless without a sound device ended with $status: $said"
grep -q "Could not start monitoring!" <<<"$said" || fail "--headless lost the box's words: $said"
# No card and no pulse plugin: exactly what is missing, and what to install.
grep -q "ALSA has no 'default' device: install libasound2-plugins" <<<"$said" \
  || fail "--headless does not say why: $said"
echo "--headless in the clean root: $(grep '^sonivell:' <<<"$said" | tr '\n' ' ')"
echo "clean root: installed, shown, closed with Ctrl+Q"
