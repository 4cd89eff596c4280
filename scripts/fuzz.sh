#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang and runs each for the given seconds
# (default 60) from its seed corpus, with tests/fuzz/<name>.dict when there is one:
# scripts/fuzz.sh [seconds] [build-dir]. Fails on any crash, leak, hang or sanitizer report;
# the offending inputs stay in <build-dir>/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
dir="${2:-build-fuzz}"

bash scripts/deps.sh clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S tests/fuzz -B "$dir" >/dev/null
cmake --build "$dir" -j"$(nproc)"

status=0
for corpus in tests/fuzz/corpus/*/; do
  name="$(basename "$corpus")"
  target="$dir/fuzz_$name"
  [[ -x $target ]] || continue
  # Fresh work corpus each run so that the seeds in the tree stay as committed.
  work="$dir/work/$name"
  rm -rf "$work"
  mkdir -p "$work" "$dir/artifacts/$name"
  dict=()
  [[ -f tests/fuzz/$name.dict ]] && dict=(-dict="tests/fuzz/$name.dict")
  echo "== fuzz_$name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      "${dict[@]}" -print_final_stats=1 -artifact_prefix="$dir/artifacts/$name/" "$work" "$corpus" \
      >"$dir/fuzz_$name.log" 2>&1; then
    echo "fuzz_$name failed; see $dir/fuzz_$name.log and $dir/artifacts/$name/"
    tail -n 40 "$dir/fuzz_$name.log"
    status=1
  else
    grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units)" "$dir/fuzz_$name.log" || true
  fi
done
exit $status
