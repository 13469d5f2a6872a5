#!/bin/sh
# Pictures to look at the dither with: each of the quality benchmark's
# pictures in two rows, at 1:1 (as the handheld shows it) and enlarged 3
# times by pixel replication (no smoothing), every tile labelled, all on the
# palette's entries 0-229. Made from quality.sh's pictures (run first for
# the pictures whose peers are missing).
#
#   sh bench/picture/make_comparison.sh
#       docs/dither-comparison.png: a blue sky and yellow petals (Kite,
#       YellowFlower); each row the picture before palette mapping, each
#       pixel's nearest colour, ImageMagick's and netpbm's Floyd-Steinberg,
#       and Quorvel's --dither.
#   sh bench/picture/make_comparison.sh PICTURE...
#       build/bench/quality/comparison/PICTURE.png for each picture named in
#       bench/picture/pictures.txt: the picture before palette mapping,
#       ImageMagick's Floyd-Steinberg, ffmpeg's sierra2_4a, Pillow's
#       Floyd-Steinberg and Quorvel's --dither.
#
# Quorvel's tile is made afresh by QUALITY_DITHER (build/native's
# quality_dither unless given), labelled COMPARISON_LABEL ("Quorvel
# --dither" unless given); QUALITY_WORK as for quality.sh.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
work=${QUALITY_WORK:-$root/build/bench/quality}
quality_dither=${QUALITY_DITHER:-$root/build/native/bench/quality_dither}
label_quorvel=${COMPARISON_LABEL:-Quorvel --dither}
imagemagick=/usr/bin/convert-im6.q16
montage=/usr/bin/montage-im6.q16
font=IPAPGothic  # fonts-ipafont-gothic, which scripts/setup.sh installs
rows=$work/comparison
mkdir -p "$rows"

if [ $# -eq 0 ]; then
    photos="Kite YellowFlower"
    tiles="reference nearest imagemagick netpbm quorvel"
    output=$root/docs/dither-comparison.png
else
    photos="$*"
    tiles="reference imagemagick ffmpeg-sierra2_4a pillow quorvel"
    output=""
fi

missing=""
for photo in $photos; do
    grep -q "^$photo " "$root/bench/picture/pictures.txt" || { echo "comparison: $photo is not in bench/picture/pictures.txt" >&2; exit 2; }
    for tile in $tiles; do
        case $tile in reference | quorvel) ;; *) [ -f "$work/outputs/$photo.$tile.png" ] || missing="$missing $photo" ;; esac
    done
done
[ -z "$missing" ] || QUALITY_PICTURES="$missing" QUALITY_ROUNDS=1 sh "$root/bench/picture/quality.sh" > /dev/null

# One row: the tiles of a photograph at one enlargement, each with its label
# under it.
row() {
    photo=$1 factor=$2 side=$(( 160 * $2 ))
    set --
    for tile in $tiles; do
        file=$work/outputs/$photo.$tile.png
        case $tile in
        reference) label="the picture"; file=$work/references/$photo.png ;;
        nearest) label="nearest colour" ;;
        imagemagick) label="ImageMagick FS" ;;
        netpbm) label="netpbm FS" ;;
        ffmpeg-sierra2_4a) label="ffmpeg sierra2_4a" ;;
        pillow) label="Pillow FS" ;;
        quorvel) label=$label_quorvel; file=$rows/$photo.quorvel.png ;;
        esac
        set -- "$@" -label "$label" "$file"
    done
    "$montage" -quiet -font "$font" -pointsize 16 "$@" -scale "$((factor * 100))%" -tile 5x \
        -geometry "${side}x${side}+6+4" -background white -depth 8 "PNG24:$rows/$photo-$factor.png"
}

set --
for photo in $photos; do
    "$quality_dither" dither "$work/references/$photo.png" "$rows/$photo.quorvel.png"
    row "$photo" 1
    row "$photo" 3
    set -- "$@" -font "$font" -pointsize 20 label:"$photo at 1:1, as the handheld shows it" "$rows/$photo-1.png" \
        label:"$photo enlarged 3 times, each pixel a square" "$rows/$photo-3.png"
    if [ -z "$output" ]; then
        "$imagemagick" -background white "$@" -gravity west -append -bordercolor white -border 8 +repage -depth 8 "PNG24:$rows/$photo.png"
        echo "$rows/$photo.png"
        set --
    fi
done
if [ -n "$output" ]; then
    "$imagemagick" -background white "$@" -gravity west -append -bordercolor white -border 8 -depth 8 "PNG24:$output.tmp"
    # Smaller without loss: the fewest bytes among zlib's filters.
    "$imagemagick" "$output.tmp" -strip -define png:compression-level=9 -define png:compression-filter=5 "PNG24:$output"
    rm -f "$output.tmp"
    echo "$output: $(wc -c < "$output") bytes"
fi
