#!/usr/bin/env bash
# Installs what the Windows builds and their checks under Wine need on Debian 12, on top of
# scripts/install-deps.sh: the mingw-w64 compilers with POSIX threads (std::thread and
# std::mutex need them), Wine, a PulseAudio server for Wine's sound, and zip for the
# release. Idempotent: when every package is already installed it only checks.
set -euo pipefail
packages=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine64 wine pulseaudio libpulse0 zip
)
missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
