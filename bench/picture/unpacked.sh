#!/bin/sh
# unpacked.sh PACKAGE: prints the folder that holds a Debian package's files,
# unpacked once into build/bench/packages/PACKAGE with apt-get download and
# dpkg -x (the package is never installed). The picture benchmarks take their
# photographs from there.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
packages=$root/build/bench/packages
if [ ! -f "$packages/$1.unpacked" ]; then
    echo "bench: fetching $1 (apt-get download, unpacked with dpkg -x, not installed)" >&2
    mkdir -p "$packages"
    rm -rf "${packages:?}/$1" "$packages"/"$1"_*.deb
    (cd "$packages" && apt-get download "$1" >/dev/null 2>&1) || { echo "bench: apt-get download $1 failed" >&2; exit 1; }
    dpkg -x "$packages"/"$1"_*.deb "$packages/$1"
    rm -f "$packages"/"$1"_*.deb
    touch "$packages/$1.unpacked"
fi
echo "$packages/$1"
