#!/bin/sh
# docs/dither-comparison.png: a few of the quality benchmark's photographs,
# each as a row: the picture before palette mapping, then each pixel's
# nearest colour, ImageMagick's and netpbm's Floyd-Steinberg, and Quorvel's
# --dither, every one enlarged twice without smoothing so the pixels show.
# Made from quality.sh's pictures (run first when they are missing).
#
#   sh bench/picture/make_comparison.sh
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$root/build/bench/quality
imagemagick=/usr/bin/convert-im6.q16
montage=/usr/bin/montage-im6.q16
font=IPAPGothic  # fonts-ipafont-gothic, which scripts/setup.sh installs
photos="EveningGlow Kite rose"
output=$root/docs/dither-comparison.png

for photo in $photos; do
    [ -f "$work/outputs/$photo.quorvel.png" ] || { sh "$root/bench/picture/quality.sh" > /dev/null; break; }
done

tiles=""
for photo in $photos; do
    tiles="$tiles $work/references/$photo.png"
    for method in nearest imagemagick netpbm quorvel; do tiles="$tiles $work/outputs/$photo.$method.png"; done
done
# Each column's name under its first picture; the other rows' labels empty.
set --
first=1
for tile in $tiles; do
    case $tile in
        */references/*) label="the picture" ;;
        *.nearest.png) label="nearest colour" ;;
        *.imagemagick.png) label="ImageMagick" ;;
        *.netpbm.png) label="netpbm" ;;
        *.quorvel.png) label="Quorvel --dither" ;;
    esac
    [ "$first" -le 5 ] || label=""
    first=$((first + 1))
    set -- "$@" -label "$label" "$tile"
done
"$montage" -quiet -font "$font" -pointsize 18 "$@" -filter point -resize 200% -tile 5x -geometry +4+4 \
    -background white -depth 8 "PNG24:$output.tmp"
# Smaller without loss: the fewest bytes among zlib's filters.
"$imagemagick" "$output.tmp" -strip -define png:compression-level=9 -define png:compression-filter=5 "PNG24:$output"
rm -f "$output.tmp"
echo "$output: $(wc -c < "$output") bytes"
