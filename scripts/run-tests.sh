#!/usr/bin/env bash
# Builds and runs every test: scripts/run-tests.sh [--sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
[[ "${1:-}" == "--sanitize" ]] && dir=build-sanitize
bash scripts/build.sh "$@"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
