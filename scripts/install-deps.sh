#!/usr/bin/env bash
# Installs everything Velmarin needs to build, run and test, from Debian 12 packages only.
# Idempotent: a machine that has them all is left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-websockets-dev qt6-svg-dev libsqlite3-dev zlib1g-dev
  qt6-qpa-plugins qtkeychain-qt6-dev libsodium-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-color-emoji fonts-noto-core fonts-quicksand libxcb1-dev libxcb-shape0-dev
  xvfb xauth x11-utils xdotool xcompmgr dbus dbus-x11 gnome-keyring libsecret-tools at-spi2-core python3-pyatspi
  libfaketime tzdata
  ccache qt6-l10n-tools qt6-tools-dev libboost1.81-dev clang-14 libclang-rt-14-dev imagemagick
  qt6-image-formats-plugins qt6-translations-l10n
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
