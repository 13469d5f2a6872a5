#!/bin/sh
# The page's part of make bench: builds the page (make web) and the native
# build of its entry, then measures both in headless Chromium
# (bench/web/speed.py explains it), its table and targets into BENCH_OUT.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
make -s web JOBS="${JOBS:-2}" >/dev/null
cmake --build build/native --target page_entry_speed --parallel "${JOBS:-2}" >/dev/null
exec /usr/bin/python3 bench/web/speed.py build/web/quorvel.html build/native/bench/page_entry_speed
