#!/usr/bin/env bash
# Installs what the browser build needs on Debian 12: Emscripten (with Debian's node), and
# with --browser also Chromium for the page's test. Idempotent: when every package is
# already installed it only checks.
set -euo pipefail
packages=(emscripten nodejs)
# npm packs and installs the npm package in the tests. Debian's nodejs comes without it;
# a node from elsewhere (NodeSource's) brings its own and conflicts with Debian's npm.
command -v npm >/dev/null || packages+=(npm)
[ "${1:-}" = --browser ] && packages+=(chromium)
"$(dirname "$0")/apt-install.sh" "${packages[@]}"
