#!/usr/bin/env bash
# Builds the component, registers it with the example host tvhost (its listing goes to stderr)
# and runs the message viewer: scripts/run-example.sh [FILE [--extract DIR]]
# (default FILE: examples/data/sample.eml).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
build/examples/tvhost >&2
if [[ $# -eq 0 ]]; then set -- examples/data/sample.eml; fi
exec build/examples/mailinfo "$@"
