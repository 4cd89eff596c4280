#!/usr/bin/env bash
# Whole-process comparison of the viewer with a GMime program doing the same work
# (bench/gmime-mailinfo): the CPU time (user + system) of each over several runs on one
# message, in one session, and their ratio (above 1: the viewer is slower).
#   bench/compare-mailinfo.sh BENCH-BUILD-DIR FILE [RUNS]
set -euo pipefail
build="$1"
file="$2"
runs="${3:-5}"
/usr/bin/python3 - "$build/examples/mailinfo" "$build/bench/gmime-mailinfo" "$file" "$runs" <<'PY'
import resource, subprocess, sys
ours, theirs, path, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def cpu(program):
    best = None
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([program, path], stdout=subprocess.DEVNULL, check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        used = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        best = used if best is None else min(best, used)
    return best
subprocess.run([ours, path], stdout=subprocess.DEVNULL, check=True)  # registers, warms caches
a, b = cpu(ours), cpu(theirs)
print(f"mailinfo {a*1000:.1f} ms CPU, gmime-mailinfo {b*1000:.1f} ms CPU, ratio {a/b:.2f}x (best of {runs})")
PY
