#!/bin/sh
# Runs both fuzzers side by side:  both.sh TREE SECONDS PROCESSES
# Each runs on PROCESSES cores for SECONDS; its output goes to a log beside
# it, whose last lines are shown (more of a fuzzer's that found a crash). Exits non-zero when either found a crash.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tree=$1 seconds=$2 processes=$3
sh "$here/run.sh" "$tree/convert_fuzzer" "$seconds" "$processes" >"$tree/convert_fuzzer.log" 2>&1 &
convert=$!
sh "$here/run.sh" "$tree/picture_fuzzer" "$seconds" "$processes" >"$tree/picture_fuzzer.log" 2>&1 &
picture=$!
status=0
show() {  # a fuzzer's final figures, or the report of what it found
    echo "== $1 ($tree/$1.log)"
    tail -n "$2" "$tree/$1.log"
}
if wait "$convert"; then show convert_fuzzer 12; else show convert_fuzzer 80; status=1; fi
if wait "$picture"; then show picture_fuzzer 12; else show picture_fuzzer 80; status=1; fi
exit $status
