#!/usr/bin/env bash
# The Debian package, as README tells to make it: a Release build of these
# sources (with Debian's hardening flags), `cpack -G DEB`. Then: lintian finds
# no error; the AppStream file, the launcher and the user unit it ships are
# valid; its dependencies come from the binary; `dpkg -i` installs it;
# `sonivell --version` runs from the installed path; `apt-get remove` takes
# away every file it brought. And on a clean system with only what it depends
# on (clean_system_check.sh), the window comes up whole in the font it asks
# for; its picture is left in <build dir>/clean-system.png.
#
# It installs into this machine, so it runs only as root (CI's throwaway
# machine) and only where no sonivell package is installed already; it
# exits 77 (skipped) otherwise, or when a tool is missing.
#
#   package_check.sh <build dir> <source dir> <version>
set -u
build=$1
source=$2
version=$3

skip() { echo "skipped: $*"; exit 77; }
for tool in cmake cpack lintian appstreamcli desktop-file-validate dpkg dpkg-deb dpkg-buildflags apt-get mmdebstrap; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/setup.sh)"
done
[ "$(id -u)" -eq 0 ] || skip "dpkg -i needs root"
if dpkg-query -W -f='${db:Status-Status}' sonivell 2>/dev/null | grep -qv '^not-installed$'; then
  skip "a sonivell package is installed already; it is left alone"
fi

work=$(mktemp -d)
installed=no
cleanup() {
  [ "$installed" = yes ] && dpkg -r sonivell >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
run() {  # runs a step quietly, shows its output when it fails
  "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log"; fail "$*"; }
}

# ---- Build and pack ----
tree="$build/package-release"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
run cmake -S "$source" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSONIVELL_BUILD_TESTS=OFF -DSONIVELL_BUILD_BENCH=OFF -DSONIVELL_SANITIZE=OFF \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
run cmake --build "$tree" -j2
rm -f "$tree"/sonivell_*.deb
(cd "$tree" && cpack -G DEB) >"$work/step.log" 2>&1 || { cat "$work/step.log"; fail "cpack -G DEB"; }
deb="$tree/sonivell_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$tree"; fail "no $deb"; }
echo "built $(basename "$deb")"

# ---- What the package is ----
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log"; fail "lintian reports errors"; }
grep -v '^running with root' "$work/lintian.log" || true

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6widgets6 libasound2 libc6; do
  echo "$depends" | grep -q "\b$lib\b" || fail "Depends lacks $lib (shlibdeps): $depends"
done

recommends=$(dpkg-deb -f "$deb" Recommends)
for p in libasound2-plugins qt6-wayland; do
  echo "$recommends" | grep -q "\b$p\b" || fail "Recommends lacks $p: $recommends"
done

root="$work/root"
run dpkg-deb -x "$deb" "$root"
for f in usr/bin/sonivell usr/share/applications/sonivell.desktop \
         usr/share/icons/hicolor/scalable/apps/sonivell.svg usr/share/man/man1/sonivell.1.gz \
         usr/share/metainfo/org.tarnwheel.Sonivell.metainfo.xml usr/lib/systemd/user/sonivell.service \
         usr/share/doc/sonivell/copyright usr/share/doc/sonivell/changelog.gz; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
run appstreamcli validate --no-net "$root/usr/share/metainfo/org.tarnwheel.Sonivell.metainfo.xml"
run desktop-file-validate "$root/usr/share/applications/sonivell.desktop"
unit="$root/usr/lib/systemd/user/sonivell.service"
grep -qx 'ExecStart=sonivell --headless' "$unit" || fail "the unit does not start sonivell --headless"
grep -qx 'WantedBy=default.target' "$unit" || fail "the unit cannot be enabled"
zcat "$root/usr/share/man/man1/sonivell.1.gz" | grep -q "^\.TH SONIVELL 1 .*Sonivell $version" \
  || fail "the man page does not carry the version"

# ---- On a clean system, with only what it depends on ----
bash "$source/tests/app/clean_system_check.sh" "$deb" "$build/clean-system.png" || fail "the clean system check"

# ---- Install, run, remove ----
dpkg -i "$deb" >"$work/step.log" 2>&1 || { cat "$work/step.log"; installed=yes; fail "dpkg -i"; }
installed=yes
[ "$(command -v sonivell)" = /usr/bin/sonivell ] || fail "sonivell is not on the PATH as /usr/bin/sonivell"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/sonivell --version 2>&1) || fail "sonivell --version failed: $out"
[ "$out" = "sonivell $version" ] || fail "sonivell --version said '$out'"
echo "installed: $out"
# --split from the installed path: no display, no setting, a file with one
# burst of sound gives one recording.
mkdir -p "$work/split-out" "$work/split-config"
python3 - "$work/burst.wav" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    frames = [8000 if 44100 <= i < 66150 and i % 2 else 0 for i in range(44100 * 8)]
    w.writeframes(b"".join(struct.pack("<hh", s, s) for s in frames))
PY
said=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$work/split-config" /usr/bin/sonivell \
  --split "$work/burst.wav" --out "$work/split-out" --level 6300 2>&1) || fail "sonivell --split failed: $said"
[ "$(find "$work/split-out" -name 'Recorded_*.wav' | wc -l)" = 1 ] || fail "sonivell --split wrote no single recording: $said"
[ -z "$(ls -A "$work/split-config")" ] || fail "sonivell --split touched the settings"
echo "split: $said"
if command -v systemd-analyze >/dev/null 2>&1; then
  # The unit as systemd reads it, now that the program and man page it names are there.
  said=$(systemd-analyze verify /usr/lib/systemd/user/sonivell.service 2>&1)
  [ -z "$said" ] || { echo "$said"; fail "systemd-analyze verify complains about the unit"; }
fi
dpkg-query -L sonivell | sort >"$work/files"

DEBIAN_FRONTEND=noninteractive apt-get remove -y sonivell >"$work/step.log" 2>&1 || { cat "$work/step.log"; fail "apt-get remove"; }
installed=no
status=$(dpkg-query -W -f='${db:Status-Status}' sonivell 2>/dev/null || true)
case "$status" in "" | not-installed | config-files) ;; *) fail "still $status after apt-get remove" ;; esac
left=0
while read -r path; do
  # Shared folders (/usr/bin, /usr/share/man/man1 ...) stay; the package's own files and folders go.
  if [ -f "$path" ] || [ -L "$path" ]; then echo "left behind: $path"; left=1; fi
done <"$work/files"
[ -e /usr/share/doc/sonivell ] && { echo "left behind: /usr/share/doc/sonivell"; left=1; }
[ "$left" -eq 0 ] || fail "apt-get remove left files of the package"
echo "removed: nothing of it is left"
