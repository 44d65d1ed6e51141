#!/usr/bin/env bash
# Installs every Debian 12 package the project builds, runs and tests with.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build tools
  build-essential cmake ninja-build pkg-config git
  # FFmpeg 5.1
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libavfilter-dev libavdevice-dev libpostproc-dev
  # audio/video output, subtitles, DTS, GIF writing
  libsdl2-dev libass-dev libfontconfig-dev libdca-dev libmagickwand-6.q16-dev
  # application toolkit
  qt6-base-dev libqt6opengl6-dev qt6-image-formats-plugins libgl-dev
  # tests and benchmarks
  googletest libgmock-dev libgtest-dev libbenchmark-dev
  fonts-dejavu-core fonts-dejavu-extra xvfb x11-apps xauth dbus libxtst-dev
  # fuzz targets (libFuzzer)
  clang libclang-rt-14-dev
  # DVD title sets
  dvdauthor libdvdread-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
