#!/usr/bin/env bash
# Installs what the Windows builds and their checks under Wine need on Debian 12, on top of
# scripts/install-deps.sh: the mingw-w64 compilers with POSIX threads (std::thread and
# std::mutex need them), Wine, a PulseAudio server for Wine's sound, and zip and unzip for the
# release (unzip lists what was packed). Idempotent: when every package is already installed it only checks.
set -euo pipefail
packages=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine64 wine pulseaudio libpulse0 zip unzip
)
"$(dirname "$0")/apt-install.sh" "${packages[@]}"
