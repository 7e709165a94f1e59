#!/usr/bin/env bash
# Installs what building, testing and running need on Debian 12. Idempotent: when every
# package is already installed it only checks.
set -euo pipefail
packages=(
  build-essential cmake g++ clang clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl1-mesa-dev libgl1-mesa-dri libstb-dev
  xvfb xdotool imagemagick xfonts-base x11-utils x11-apps
  dpkg-dev file pkg-config lintian desktop-file-utils ccache abigail-tools
  libflac-dev flac sox
  python3 dash
)
"$(dirname "$0")/apt-install.sh" "${packages[@]}"
