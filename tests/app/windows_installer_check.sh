#!/usr/bin/env bash
# The NSIS installer under Wine: a silent per-user install puts the program
# in %LOCALAPPDATA%\Programs\Sonivell with its Start-menu shortcut and its
# entry in HKCU's list of installed programs; the installed program records
# (the program test, windows_program_check.sh, run on it); a silent uninstall
# removes the program, the shortcut, the entry and the start at logon, and
# leaves the recordings and the settings. Runs where windows_program_check.sh
# runs.
#   windows_installer_check.sh SONIVELL_EXE NSI_SCRIPT VERSION
set -euo pipefail
exe=$1
nsi=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)
skip() {
  if [ -n "${SONIVELL_REQUIRE_AUDIO:-}" ]; then echo "FAILED: $*"; exit 1; fi
  echo "SKIPPED: $*"; exit 77
}
for tool in wine winepath makensis file; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/setup.sh)"
done
export WINEDEBUG=-all
fail() { echo "FAILED: $*"; exit 1; }
winvar() { wine cmd /c "echo %$1%" 2>/dev/null </dev/null | tr -d '\r'; }
hostpath() { winepath -u "$1" 2>/dev/null; }
has_key() { wine reg query "$1" ${2:+/v "$2"} </dev/null >/dev/null 2>&1; }

dir=$(mktemp -d /tmp/sonivell-win-setup.XXXXXX)
trap 'rm -rf "$dir"' EXIT
makensis -V2 -WX "-DEXE=$exe" "-DVERSION=$version" "-DOUTFILE=$dir/sonivell-setup.exe" "$nsi" >"$dir/makensis.log" ||
  { cat "$dir/makensis.log"; fail "makensis"; }
# A 32-bit installer under 64-bit Wine exits 0 without running: a false pass.
file "$dir/sonivell-setup.exe" | grep -q 'PE32+' || fail "the installer is not a 64-bit program: $(file "$dir/sonivell-setup.exe")"

install=$(hostpath "$(winvar LOCALAPPDATA)\\Programs\\Sonivell")
shortcut=$(hostpath "$(winvar APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Sonivell.lnk")
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sonivell'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

wine "$dir/sonivell-setup.exe" /S </dev/null >/dev/null 2>&1 || fail "the silent install ended with status $?"
[ -f "$install/sonivell.exe" ] || fail "no $install/sonivell.exe"
[ -f "$install/uninstall.exe" ] || fail "no uninstaller"
[ -f "$shortcut" ] || fail "no Start-menu shortcut $shortcut"
has_key "$uninstall_key" UninstallString || fail "no entry in HKCU's installed programs"
wine reg query "$uninstall_key" /v DisplayVersion </dev/null 2>/dev/null | grep -q "$version" || fail "the entry names another version"

# The installed program records, as the built one does; its recordings and
# settings must outlive the uninstall.
mkdir -p "$dir/kept"
bash "$here/windows_program_check.sh" "$install/sonivell.exe" "$dir/kept"
settings=$(hostpath "$(winvar APPDATA)\\Tarnwheel")/Sonivell.conf
created_settings=
if [ ! -f "$settings" ]; then
  mkdir -p "$(dirname "$settings")"
  printf 'Sound Level=6300\n' >"$settings"
  created_settings=yes
fi
cp "$settings" "$dir/settings-before"
# Start at logon as the program sets it (the user's Run value).
wine reg add "$run_key" /v sonivell.exe /d "\"$(winepath -w "$install/sonivell.exe")\"" /f </dev/null >/dev/null 2>&1
has_key "$run_key" sonivell.exe || fail "could not set the Run value"

# The uninstaller copies itself away and returns at once: wait for its work.
wine "$install/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the silent uninstall ended with status $?"
for _ in $(seq 1 300); do [ -e "$install" ] || break; sleep 0.1; done
[ ! -e "$install" ] || fail "the program's folder is still there: $(ls "$install")"
[ ! -e "$shortcut" ] || fail "the Start-menu shortcut is still there"
! has_key "$uninstall_key" || fail "the entry in HKCU's installed programs is still there"
! has_key "$run_key" sonivell.exe || fail "the start at logon is still there"
ls "$dir/kept"/Recorded_*.wav >/dev/null 2>&1 || fail "the recordings are gone"
cmp -s "$settings" "$dir/settings-before" || fail "the settings are gone or changed"
[ -z "$created_settings" ] || rm -f "$settings"
echo "installed, recorded, uninstalled; recordings and settings kept"
