#!/bin/sh
# Builds the command-line tool of one git revision apart from the working
# tree, in build/bench/reference-REVISION (Release, as make native builds it),
# and prints the path of the tool. Built once; later calls only print it.
#   sh bench/build_revision.sh REVISION
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: sh bench/build_revision.sh REVISION" >&2; exit 2; }
revision=$(git -C "$root" rev-parse --short "$1^{commit}")
reference=$root/build/bench/reference-$revision
if [ ! -x "$reference/build/quorvel" ]; then
    rm -rf "$reference"
    mkdir -p "$reference/source"
    git -C "$root" archive "$revision" | tar -x -C "$reference/source"
    cmake -S "$reference/source" -B "$reference/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$reference/build" --target quorvel --parallel "${JOBS:-2}" >/dev/null
fi
echo "$reference/build/quorvel"
