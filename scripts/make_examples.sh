#!/bin/sh
# Makes the sample bitmaps in examples/ from pictures that ship with Debian,
# and beside each the database Quorvel writes for it and a PNG of that
# database as a Palm device would show it (rendered by netpbm's palmtopnm).
#   sh scripts/make_examples.sh        (after `make native`)
set -eu
cd "$(dirname "$0")/.."
im=/usr/bin/convert  # ImageMagick itself, not a stand-in earlier on PATH
quorvel=build/native/quorvel
[ -x "$quorvel" ] || { echo "build the tool first: make native" >&2; exit 1; }

# name, source picture
set -- \
    rose "rose:" \
    wizard "wizard:" \
    granite "granite:" \
    debian /usr/share/pixmaps/debian-logo.png

while [ $# -gt 0 ]; do
    name=$1 source=$2
    shift 2
    # Fill 160 x 160 (cropping the longer side), 256 colours, uncompressed
    # rows and the classic 40-byte header that every reader takes.
    "$im" "$source" -background white -flatten -resize 160x160^ -gravity center -extent 160x160 \
        -colors 256 -type palette -compress None "BMP3:examples/$name.bmp"
    "$quorvel" "examples/$name.bmp"
    tail -c +89 "examples/$name.pdb" | palmtopnm | pnmtopng > "examples/$name.palm.png"
done
