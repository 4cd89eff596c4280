#!/usr/bin/env bash
# Installs the component into a fresh prefix and builds the host guide's example against the
# installed tree, once with find_package and once with pkg-config; runs it with a registry that
# lacks the component (it must say so), registers the installed component with the installed
# tvregsvr into the per-user default file (of a private data folder), and runs both builds.
#   scripts/install-check.sh [build-dir]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
bash "$top/scripts/build.sh" "$build" >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# The example and the CMake lines are taken from the guide itself, so the guide cannot rot.
guide="$top/docs/host-guide.md"
mkdir -p "$work/host"
awk '/^## A complete host/{on=1} on&&/^```cpp/{grab=1;next} grab&&/^```/{exit} grab' "$guide" \
  >"$work/host/main.cpp"
{
  echo 'cmake_minimum_required(VERSION 3.20)'
  echo 'project(GuideHost CXX)'
  awk '/^```cmake/{grab=1;next} grab&&/^```/{exit} grab' "$guide" | sed 's/#.*$//'
} >"$work/host/CMakeLists.txt"
[[ -s $work/host/main.cpp ]] || { echo "install-check: no example in $guide"; exit 1; }

cmake -S "$work/host" -B "$work/host/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/host/build" >/dev/null
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
c++ -std=c++20 -o "$work/host/host-pc" "$work/host/main.cpp" $(pkg-config --cflags --libs tessaravine)
echo "install-check: the guide's example builds with find_package and with pkg-config"

export XDG_DATA_HOME="$work/data"
unset TV_REGISTRY_FILE
sample="$top/examples/data/sample.eml"
if "$work/host/build/myhost" "$sample" >"$work/out.txt" 2>"$work/err.txt"; then
  echo "install-check: the host ran without the component registered"; exit 1
fi
grep -q 'is not registered in registry file' "$work/err.txt" ||
  { echo "install-check: no registration hint:"; cat "$work/err.txt"; exit 1; }
echo "install-check: without registration: $(cat "$work/err.txt")"

"$prefix/bin/tvregsvr" "$prefix/lib/$(pkg-config --variable=component tessaravine | xargs basename)"
[[ -f $XDG_DATA_HOME/tessaravine/registry.reg ]] || { echo "install-check: no default registry file"; exit 1; }

for host in "$work/host/build/myhost" "$work/host/host-pc"; do
  "$host" "$sample" "$work/saved.eml" >"$work/out.txt"
  cat "$work/out.txt"
  grep -q '^Subject: ' "$work/out.txt"
  grep -q '^Subject by name: ' "$work/out.txt"
  grep -q '^From memory: ' "$work/out.txt"
  grep -q '^part 1' "$work/out.txt"
  "$prefix/bin/mailinfo" "$work/saved.eml" | grep -q '"subject": "Re: the notes"' ||
    { echo "install-check: the saved message does not read back"; exit 1; }
done
echo "install-check: passed"
