#!/usr/bin/env bash
# What `cmake --install` leaves for a Linux desktop: the program, its launcher
# and its icon, where the desktop looks for them, and a launcher that
# desktop-file-validate accepts and that names the installed program and icon.
# Exits 77 (skipped) when desktop-file-validate is missing.
#
#   install_check.sh <build dir> <source dir>
set -u
build=$1
source=$2
command -v desktop-file-validate >/dev/null 2>&1 || { echo "skipped: desktop-file-validate is not installed"; exit 77; }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; fail "cmake --install"; }
rm -f "$prefix.log"

program="$prefix/bin/sonivell"
launcher="$prefix/share/applications/sonivell.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/sonivell.svg"
[ -f "$program" ] && [ -x "$program" ] || fail "no executable $program"
[ -f "$launcher" ] || fail "no launcher $launcher"
[ -f "$icon" ] || fail "no icon $icon"

desktop-file-validate "$launcher" || fail "desktop-file-validate rejects the launcher"
# The launcher starts the installed program by name and shows the installed icon.
grep -qx 'Type=Application' "$launcher" || fail "the launcher is not an application"
grep -qx 'Exec=sonivell' "$launcher" || fail "the launcher does not start sonivell"
grep -qx 'Icon=sonivell' "$launcher" || fail "the launcher does not name the icon sonivell"
cmp -s "$icon" "$source/resources/sonivell.svg" || fail "the installed icon is not the program's"
grep -q '<svg' "$icon" || fail "the icon is not an SVG image"
# The user unit that runs the recorder without a window, and the man page.
unit="$prefix/lib/systemd/user/sonivell.service"
[ -f "$unit" ] || fail "no user unit $unit"
grep -qx 'ExecStart=sonivell --headless' "$unit" || fail "the unit does not start sonivell --headless"
[ -f "$prefix/share/man/man1/sonivell.1.gz" ] || fail "no man page"
echo "installed: lib/systemd/user/sonivell.service, share/man/man1/sonivell.1.gz"
echo "installed: bin/sonivell, share/applications/sonivell.desktop, share/icons/hicolor/scalable/apps/sonivell.svg"
