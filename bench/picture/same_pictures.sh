#!/bin/sh
# Checks that a change to the picture path left what it makes of pictures as
# it was: builds the tool of git revision REVISION apart
# (bench/build_revision.sh), runs it and build/native/quorvel with each set of
# picture options over a set of pictures (the example bitmaps, the picture
# fuzzer's seeds, the quality benchmark's pictures, and pictures made here
# by ImageMagick in forms the others lack: 16-bit, CMYK, profiles, odd sizes,
# transparency), and compares the lines, the exit status and every database
# and preview written.
#   sh bench/picture/same_pictures.sh REVISION [OPTIONS...]
# OPTIONS are the sets of picture options to compare, each one argument
# ("--fit --dither"); without them, every set below.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
current=$root/build/native/quorvel
work=$root/build/bench/same_pictures
imagemagick=/usr/bin/convert-im6.q16

[ $# -ge 1 ] || { echo "usage: sh bench/picture/same_pictures.sh REVISION [OPTIONS...]" >&2; exit 2; }
[ -x "$current" ] || { echo "same_pictures: build/native is not built; run make native" >&2; exit 2; }
revision=$(git -C "$root" rev-parse --short "$1^{commit}")
shift
reference=$(sh "$root/bench/build_revision.sh" "$revision")
if [ $# -eq 0 ]; then
    set -- "--fit" "--fit=pad" "--fit=pad --background=#204060" "--fit --preview" "--fit --dither" "--dither" "--preview"
fi

# The pictures, gathered once.
pictures=$work/pictures
if [ ! -f "$pictures/complete" ]; then
    rm -rf "$pictures"
    mkdir -p "$pictures"
    cp "$root"/examples/*.bmp "$pictures/"
    sh "$root/bench/picture/references.sh" >&2
    for source in "$root"/build/bench/quality/sources/*; do cp "$source" "$pictures/quality-$(basename "$source")"; done
    for seed in "$root"/tests/fuzz/picture_corpus/*; do cp "$seed" "$pictures/seed-$(basename "$seed").bin"; done
    wallpapers=$(sh "$root/bench/picture/unpacked.sh" plasma-workspace-wallpapers)/usr/share/wallpapers
    for name in BytheWater ColdRipple ColorfulCups DarkestHour Grey Kite Path; do
        cp "$wallpapers/$name/contents/images/2560x1600.jpg" "$pictures/$name.jpg"
    done
    cp "$wallpapers/Patak/contents/images/5120x2880.png" "$pictures/Patak.png"
    photo=$pictures/BytheWater.jpg
    "$imagemagick" "$photo" -resize 1200x900 -depth 16 "$pictures/deep.png"
    "$imagemagick" "$photo" -resize 999x641 -colorspace CMYK -quality 90 "$pictures/ink.jpg"
    "$imagemagick" "$photo" -resize 641x999! -colorspace Gray -depth 16 "$pictures/grey-deep.png"
    "$imagemagick" "$photo" -resize 320x200 -alpha set -channel A -fx 'i/w' +channel "$pictures/fading.png"
    "$imagemagick" "$photo" -resize 300x300 -orient RightTop "$pictures/turned.jpg"
    "$imagemagick" "$photo" -resize 160x160! -type Palette "$pictures/exact.bmp"
    "$imagemagick" "$photo" -resize 3x1000! "$pictures/thin.png"
    "$imagemagick" "$photo" -resize 161x159! -interlace PNG "$pictures/almost.png"
    touch "$pictures/complete"
fi

record() {
    tool=$1 options=$2 into=$3
    rm -rf "$into" && mkdir -p "$into"
    cp "$pictures"/* "$into/"
    rm -f "$into/complete"
    status=0
    # shellcheck disable=SC2086
    (cd "$into" && "$tool" $options -- * > lines 2>&1) || status=$?
    echo "exit status $status" >> "$into/lines"
    (cd "$into" && find . -name '*.pdb' -o -name '*.palm.png' | sort | xargs sha256sum) > "$into.digests"
}

differences=0
for options in "$@"; do
    record "$reference" "$options" "$work/reference"
    record "$current" "$options" "$work/current"
    if cmp -s "$work/reference/lines" "$work/current/lines" && cmp -s "$work/reference.digests" "$work/current.digests"; then
        echo "$options: same lines, exit status and $(wc -l < "$work/current.digests") files as $revision"
    else
        echo "$options: DIFFERS from $revision" >&2
        diff "$work/reference/lines" "$work/current/lines" >&2 || true
        diff "$work/reference.digests" "$work/current.digests" >&2 || true
        differences=1
    fi
done
exit $differences
