#!/bin/sh
# Runs the Windows fault tests (win32_fault_tests.exe) under Wine, with a
# folder that the test user may read but not write: Wine takes folder
# permissions from Unix and no Windows call can take them away, so it is made
# here. Called by CTest inside tests/wine/with-wine.sh, which set up the prefix.
#   run_win32_faults.sh PROGRAM.exe [GTEST OPTIONS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
program=$1
shift

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-locked.XXXXXX")
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT INT TERM
mkdir "$scratch/locked"
cp "$here/../fuzz/corpus/valid-full.bmp" "$scratch/locked/cat.bmp"
chmod 0644 "$scratch/locked/cat.bmp"
chmod 0555 "$scratch/locked"
chmod 0755 "$scratch"

# Wine's drive Z: is the Unix root.
QUORVEL_LOCKED_FOLDER="Z:$(printf '%s' "$scratch/locked" | tr / '\\')"
export QUORVEL_LOCKED_FOLDER
"$here/../wine/as-user.sh" wine "$program" "$@"
