#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the run need.
# Only what is missing is installed; a machine that has everything hears nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev libgl-dev
  liblog4cpp5-dev libsimpleini-dev libasio-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libx264-dev
  libudev-dev libasound2-dev libopus-dev libwebrtc-audio-processing-dev
  fonts-wqy-microhei fonts-dejavu-core fonts-font-awesome fonts-noto-color-emoji
  qt6-translations-l10n
  xvfb xauth xdotool imagemagick
  ffmpeg
  libx11-dev libxext-dev libxfixes-dev libxtst-dev
  clang libclang-rt-14-dev
  libreoffice-writer-nogui libreoffice-impress-nogui libreoffice-calc-nogui libreoffice-draw-nogui
  libpoppler-qt6-dev
  libsecret-1-dev gnome-keyring dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
