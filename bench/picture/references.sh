#!/bin/sh
# references.sh [NAME...]: makes the quality benchmark's pictures (all of
# bench/picture/pictures.txt, or the ones named), each once:
#   build/bench/quality/sources/NAME.jpg or .png  the picture's file, as the
#       whole --fit pipeline is given it
#   build/bench/quality/references/NAME.png       the picture before palette
#       mapping, 160 x 160, 16-bit sRGB: what every method is measured against
# The reference of a photograph is its exact centred square, the embedded ICC
# profile (if any) applied to sRGB first, resampled onto 160 x 160 in linear
# light with Lanczos-3 by ImageMagick: the tool's --fit=crop, done apart. The
# square's offsets must be whole pixels, so that the crop is exact; every
# picture of the set has even differences of sides, and one that has not is
# refused. A chart is its own reference.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
tools=$root/build/native/bench
work=${QUALITY_WORK:-$root/build/bench/quality}
imagemagick=/usr/bin/convert-im6.q16  # /usr/local/bin/convert may be a stand-in, not ImageMagick
srgb_profile=/usr/share/color/icc/sRGB.icc  # icc-profiles-free
adobe_rgb_profile=/usr/share/color/icc/compatibleWithAdobeRGB1998.icc
list=$root/bench/picture/pictures.txt

[ -f "$srgb_profile" ] || { echo "quality: $srgb_profile is missing; run sh scripts/setup.sh bench" >&2; exit 2; }
[ -x "$tools/make_quality_charts" ] || { echo "quality: $tools/make_quality_charts is not built; run make native" >&2; exit 2; }
mkdir -p "$work/references" "$work/sources"

has_profile() { [ -n "$("$imagemagick" -quiet "$1" -format '%[profile:icc]' info: 2>/dev/null)" ]; }

make_reference() {
    source=$1 reference=$2
    size=$("$imagemagick" -quiet "$source" -format '%w %h' info:)
    set -- $size
    side=$(( $1 < $2 ? $1 : $2 ))
    if [ $(( ($1 - side) % 2 )) -ne 0 ] || [ $(( ($2 - side) % 2 )) -ne 0 ]; then
        echo "quality: $source is $1 x $2; its centred square does not fall on whole pixels" >&2
        exit 1
    fi
    to_srgb=""
    has_profile "$source" && to_srgb="-profile $srgb_profile"
    # shellcheck disable=SC2086
    "$imagemagick" -quiet "$source" $to_srgb -colorspace RGB \
        -crop "${side}x${side}+$(( ($1 - side) / 2 ))+$(( ($2 - side) / 2 ))" +repage \
        -filter Lanczos -resize 160x160 -colorspace sRGB -strip -depth 16 "PNG48:$reference.tmp"
    mv "$reference.tmp" "$reference"
}

charts_made=no
grep -v '^#' "$list" | while read -r name set package file; do
    [ -n "$name" ] || continue
    if [ $# -gt 0 ]; then
        wanted=no
        for n in "$@"; do [ "$n" = "$name" ] && wanted=yes; done
        [ "$wanted" = yes ] || continue
    fi
    reference=$work/references/$name.png
    [ -f "$reference" ] && ls "$work/sources/$name".* >/dev/null 2>&1 && continue
    case $package:$file in
    made:chart)
        if [ "$charts_made" = no ]; then "$tools/make_quality_charts" "$work/sources"; charts_made=yes; fi
        cp "$work/sources/$name.png" "$reference" ;;
    made:rose:)
        "$imagemagick" rose: "PNG24:$work/sources/$name.png"
        make_reference "$work/sources/$name.png" "$reference" ;;
    made:*)
        # A photograph stored as a camera or an editor set to Adobe RGB
        # stores it: converted from sRGB, 16 bits, the profile embedded.
        photo=$root/build/bench/packages/$file
        sh "$root/bench/picture/unpacked.sh" "${file%%/*}" > /dev/null
        "$imagemagick" -quiet "$photo" -profile "$srgb_profile" -depth 16 -profile "$adobe_rgb_profile" \
            "PNG48:$work/sources/$name.png"
        make_reference "$work/sources/$name.png" "$reference" ;;
    *)
        photo=$(sh "$root/bench/picture/unpacked.sh" "$package")/$file
        cp "$photo" "$work/sources/$name.${file##*.}"
        make_reference "$work/sources/$name.${file##*.}" "$reference" ;;
    esac
done
