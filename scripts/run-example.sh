#!/usr/bin/env bash
# Builds what the message viewer needs and runs it on a message (default
# examples/data/sample.eml): scripts/run-example.sh [--list-classes] [FILE [--extract DIR]].
# FILE and DIR are taken relative to where the script is run. The viewer registers the
# component in build/tessaravine.reg when that registry lacks it; --list-classes also runs the
# example host tvhost, which registers the component and lists its classes on stderr.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
list=0
if [[ "${1:-}" == "--list-classes" ]]; then list=1; shift; fi
targets=(--target mailinfo)
((list)) && targets+=(--target tvhost)
bash "$top/scripts/build.sh" "${targets[@]}" >/dev/null
((list)) && "$top/build/examples/tvhost" >&2
if [[ $# -eq 0 ]]; then set -- "$top/examples/data/sample.eml"; fi
exec "$top/build/examples/mailinfo" "$@"
