#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh [--sanitize] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=OFF
if [[ "${1:-}" == "--sanitize" ]]; then sanitize=ON; shift; fi
dir="${1:-build}"
[[ $sanitize == ON && -z "${1:-}" ]] && dir=build-sanitize
bash scripts/deps.sh
cmake -S . -B "$dir" -DTV_SANITIZE=$sanitize >/dev/null
cmake --build "$dir" -j"$(nproc)"
