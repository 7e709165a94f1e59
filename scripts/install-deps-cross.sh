#!/usr/bin/env bash
# Installs what the Linux cross builds and their runs need on Debian 12, on top of
# scripts/install-deps.sh: the arm64, s390x and 32-bit x86 compilers and qemu-user to run
# their programs. GoogleTest's source comes with libgtest-dev. Idempotent: when every
# package is already installed it only checks.
set -euo pipefail
packages=(g++-aarch64-linux-gnu g++-s390x-linux-gnu g++-i686-linux-gnu qemu-user googletest)
"$(dirname "$0")/apt-install.sh" "${packages[@]}"
