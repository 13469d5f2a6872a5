#!/bin/sh
# Runs one of the fuzzers:  run.sh FUZZER SECONDS [PROCESSES]
# It starts from its committed seeds (tests/fuzz/corpus for the conversion,
# tests/fuzz/picture_corpus for the picture decoders; never written to) and
# the corpus it has grown in earlier runs beside the fuzzer; inputs that crash
# it land in artifacts/ there. With more than one process it runs libFuzzer's
# fork mode, which shares one corpus between them. Exits non-zero on a crash.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
fuzzer=$1 seconds=$2 processes=${3:-1}
work=$(cd "$(dirname "$fuzzer")" && pwd)
case $(basename "$fuzzer") in
    picture_fuzzer) seeds=picture_corpus dictionary=picture.dict grown=picture_corpus artifacts=picture_artifacts ;;
    *) seeds=corpus dictionary=bmp.dict grown=corpus artifacts=artifacts ;;
esac
mkdir -p "$work/$grown" "$work/$artifacts"

parallel=""
[ "$processes" -gt 1 ] && parallel="-fork=$processes"

# The conversions' temporary folders go to memory rather than the disk, in one
# folder for the run: fork mode ends its processes at the time limit without
# giving them the chance to clean up.
base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
scratch=$(mktemp -d "$base/quorvel-fuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
export TMPDIR="$scratch"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# An input that takes longer than the timeout is reported as a crash would
# be: the slowest that the checks above meet (a picture at the size cap,
# decoded six times over under the sanitizers) take a few seconds.
# shellcheck disable=SC2086
"$fuzzer" $parallel -max_total_time="$seconds" -timeout=60 -max_len=30000 -dict="$here/$dictionary" \
    -artifact_prefix="$work/$artifacts/" -print_final_stats=1 "$work/$grown" "$here/$seeds"
