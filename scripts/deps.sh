#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named as arguments, when
# any is missing: scripts/deps.sh [package ...]
set -euo pipefail
pkgs=(build-essential cmake flex bison python3 python3-aiosmtpd libgtest-dev libgmock-dev pkg-config tzdata libssl-dev "$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
