#!/bin/sh
# The Windows program's part of make bench, its drop under Wine against the
# Win32 I/O floor: builds what it needs, then writes its table into
# BENCH_OUT/report.md (bench/wine/drop_bench.py explains the measurement).
# Takes a few minutes.
#   ROUNDS=N        rounds to take the medians of (default 3)
#   QUORVEL_EXE=F   time another build of Quorvel.exe
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
make -s win32 >/dev/null
exec sh tests/wine/with-wine.sh --display /usr/bin/python3 bench/wine/drop_bench.py
