#!/bin/sh
# docs/dither-comparison.png: two of the quality benchmark's photographs
# (a blue sky, yellow petals), each in two rows: at 1:1, as the handheld
# shows it, and enlarged 3 times by pixel replication (no smoothing). Each
# row: the picture before palette mapping, each pixel's nearest colour,
# ImageMagick's and netpbm's Floyd-Steinberg, and Quorvel's --dither, all on
# the palette's entries 0-229. Made from quality.sh's pictures (run first
# when they are missing).
#
#   sh bench/picture/make_comparison.sh
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
work=${QUALITY_WORK:-$root/build/bench/quality}
imagemagick=/usr/bin/convert-im6.q16
montage=/usr/bin/montage-im6.q16
font=IPAPGothic  # fonts-ipafont-gothic, which scripts/setup.sh installs
photos="Kite YellowFlower"
output=$root/docs/dither-comparison.png
rows=$work/comparison
mkdir -p "$rows"

missing=""
for photo in $photos; do [ -f "$work/outputs/$photo.quorvel.png" ] || missing="$missing $photo"; done
[ -z "$missing" ] || QUALITY_PICTURES="$missing" sh "$root/bench/picture/quality.sh" > /dev/null

# One row: the five pictures of a photograph at one enlargement, each with
# its label under it.
row() {
    photo=$1 factor=$2 side=$(( 160 * $2 ))
    set --
    for tile in "$work/references/$photo.png" nearest imagemagick netpbm quorvel; do
        case $tile in
        *.png) label="the picture"; file=$tile ;;
        nearest) label="nearest colour"; file=$work/outputs/$photo.nearest.png ;;
        imagemagick) label="ImageMagick"; file=$work/outputs/$photo.imagemagick.png ;;
        netpbm) label="netpbm"; file=$work/outputs/$photo.netpbm.png ;;
        quorvel) label="Quorvel --dither"; file=$work/outputs/$photo.quorvel.png ;;
        esac
        set -- "$@" -label "$label" "$file"
    done
    "$montage" -quiet -font "$font" -pointsize 16 "$@" -scale "$((factor * 100))%" -tile 5x \
        -geometry "${side}x${side}+6+4" -background white -depth 8 "PNG24:$rows/$photo-$factor.png"
}

set --
for photo in $photos; do
    row "$photo" 1
    row "$photo" 3
    set -- "$@" -font "$font" -pointsize 20 label:"$photo at 1:1, as the handheld shows it" "$rows/$photo-1.png" \
        label:"$photo enlarged 3 times, each pixel a square" "$rows/$photo-3.png"
done
"$imagemagick" -background white "$@" -gravity west -append -bordercolor white -border 8 -depth 8 "PNG24:$output.tmp"
# Smaller without loss: the fewest bytes among zlib's filters.
"$imagemagick" "$output.tmp" -strip -define png:compression-level=9 -define png:compression-filter=5 "PNG24:$output"
rm -f "$output.tmp"
echo "$output: $(wc -c < "$output") bytes"
