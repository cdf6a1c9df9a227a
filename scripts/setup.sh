#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Sonivell need.
# Non-interactive and safe to run again. Never dbus-x11 (Qt would start stray
# session buses in the X11 checks) nor pipewire-alsa (it removes PulseAudio,
# which the tests run on as well as on PipeWire).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-svg-dev qt6-qpa-plugins libxcb1-dev
  libasound2-dev libasound2-plugins alsa-utils
  libsoxr-dev libflac++-dev flac
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  pulseaudio pulseaudio-utils
  pipewire wireplumber pipewire-pulse dbus-daemon dbus-bin
  sox libsox-fmt-all espeak-ng
  xvfb xauth imagemagick trayer x11-utils xdotool twm lxqt-panel
  sway grim qt6-wayland python3-dbus python3-gi
  desktop-file-utils libglib2.0-bin python3
  lintian appstream dpkg-dev file mmdebstrap
  fonts-liberation fonts-liberation2 fonts-dejavu-core
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi
  g++-mingw-w64-x86-64-posix wine wine64 fonts-wine nsis
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
