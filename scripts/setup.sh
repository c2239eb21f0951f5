#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the run need.
# Only what is missing is installed; a machine that has everything hears nothing.
set -euo pipefail

# Each name is the one dpkg-query reports once installed (not a virtual or
# transitional name), or every start would run apt again.
packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  liblog4cpp5-dev libsimpleini-dev libasio-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libx264-dev
  libudev-dev libasound2-dev libopus-dev libwebrtc-audio-processing-dev
  fonts-wqy-microhei fonts-dejavu-core fonts-font-awesome fonts-noto-color-emoji
  qt6-translations-l10n
  xvfb xauth xdotool x11-utils imagemagick xterm python3 openbox iproute2
  ffmpeg
  libx11-dev libxext-dev libxfixes-dev libxcomposite-dev libxtst-dev libxi-dev libxcb1-dev
  clang libclang-rt-14-dev
  libreoffice-writer-nogui libreoffice-impress-nogui libreoffice-calc-nogui libreoffice-draw-nogui
  libpoppler-qt6-dev
  libsecret-1-dev gnome-keyring dbus-daemon
)

# One query for all of them; a name dpkg does not know prints nothing.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
