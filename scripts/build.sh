#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh [--sanitize] [--target NAME]... [build-dir]
# (every target when none is named). CMAKE_BUILD_PARALLEL_LEVEL, when set, chooses the number
# of build jobs; otherwise one per processor.
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=OFF
targets=()
dir=""
while (($#)); do
  case "$1" in
    --sanitize) sanitize=ON ;;
    --target) targets+=(--target "$2"); shift ;;
    *) dir="$1" ;;
  esac
  shift
done
[[ -z $dir ]] && { [[ $sanitize == ON ]] && dir=build-sanitize || dir=build; }
bash scripts/deps.sh
cmake -S . -B "$dir" -DTV_SANITIZE=$sanitize >/dev/null
jobs=()
[[ -z ${CMAKE_BUILD_PARALLEL_LEVEL:-} ]] && jobs=(-j"$(nproc)")
cmake --build "$dir" "${jobs[@]}" "${targets[@]}"
