#!/usr/bin/env bash
# Installs what the browser build needs on Debian 12: Emscripten (with Debian's node), and
# with --browser also Chromium for the page's test. Idempotent: when every package is
# already installed it only checks.
set -euo pipefail
packages=(emscripten nodejs)
[ "${1:-}" = --browser ] && packages+=(chromium)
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
