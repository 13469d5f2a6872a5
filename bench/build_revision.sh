#!/bin/sh
# Builds a program of one git revision apart from the working tree, in
# build/bench/reference-REVISION (Release, as make native builds it), and
# prints its path: the command-line tool unless another target is named (a
# benchmark program, such as quality_dither, from that revision's bench/).
# Built once; later calls only print it.
#   sh bench/build_revision.sh REVISION [TARGET]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || [ $# -eq 2 ] || { echo "usage: sh bench/build_revision.sh REVISION [TARGET]" >&2; exit 2; }
revision=$(git -C "$root" rev-parse --short "$1^{commit}")
target=${2:-quorvel}
reference=$root/build/bench/reference-$revision
case $target in
quorvel) program=$reference/build/quorvel ;;
*) program=$reference/build/bench/$target ;;
esac
if [ ! -f "$reference/build/CMakeCache.txt" ]; then
    rm -rf "$reference"
    mkdir -p "$reference/source"
    git -C "$root" archive "$revision" | tar -x -C "$reference/source"
    cmake -S "$reference/source" -B "$reference/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
if [ ! -x "$program" ]; then
    cmake --build "$reference/build" --target "$target" --parallel "${JOBS:-2}" >/dev/null
fi
echo "$program"
