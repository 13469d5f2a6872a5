#!/bin/sh
# Runs the Windows fault tests (win32_fault_tests.exe) under Wine, with a
# folder that the test user may read but not write (Wine takes folder
# permissions from Unix and no Windows call can take them away) and a folder
# of Unix devices named like bitmaps and databases (no Windows call makes
# them), both made here. Called by CTest inside tests/wine/with-wine.sh, which
# set up the prefix.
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

# A database could be written beside these if the conversion wrote one.
mkdir "$scratch/devices"
ln -s /dev/zero "$scratch/devices/zero.bmp"
mkfifo "$scratch/devices/fifo.bmp"
cp "$here/../fuzz/corpus/valid-full.bmp" "$scratch/devices/null-out.bmp"
chmod 0644 "$scratch/devices/null-out.bmp"
ln -s /dev/null "$scratch/devices/null-out.pdb"
chmod 0777 "$scratch/devices"

# Wine's drive Z: is the Unix root.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
QUORVEL_LOCKED_FOLDER=$(windows_path "$scratch/locked")
QUORVEL_DEVICE_FOLDER=$(windows_path "$scratch/devices")
export QUORVEL_LOCKED_FOLDER QUORVEL_DEVICE_FOLDER
"$here/../wine/as-user.sh" wine "$program" "$@"
