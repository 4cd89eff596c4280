#!/usr/bin/env bash
# Builds the component and runs the example host: scripts/run-example.sh [args...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
exec build/examples/tvhost "$@"
