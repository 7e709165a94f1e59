#!/usr/bin/env bash
# Installs 32-bit Wine for the i686 programs, on top of scripts/install-deps-windows.sh:
# the i386 architecture, wine32, and the 32-bit libraries Wine reaches for them (GL for the
# slideshow's window, without which it stops at "SetPixelFormat failed", and the
# PulseAudio client for sound, without which no device opens). Only useful where the
# kernel runs 32-bit programs (tests/windows/runs_32bit.sh). Idempotent.
set -euo pipefail
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd dpkg --add-architecture i386
fi
# apt-install.sh updates the package lists whenever something is missing, as the i386
# packages are after the architecture is added.
packages=(wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 libpulse0:i386)
"$(dirname "$0")/apt-install.sh" "${packages[@]}"
