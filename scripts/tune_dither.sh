#!/bin/sh
# tune_dither.sh [VARIANT...]: the dither's hand-set choices against the
# quality benchmark's tuned pictures (never the held-out ones).
#
# The choices, in picture/eye_models.h and picture/palette_mapping.cpp:
#   butteraugli=W   the butteraugli model's weight in the sum (S-CIELAB's is 1)
#   lightness=K     butteraugli's lightness at the pixels' own level, K x the fit's
#   redgreen=K      butteraugli's red-green there, K x the fit's
#   pixel=W         the pixel-scale CIEDE2000 model's weight
#   reach=D         the specks' reach in a*b*
#   speck=W         the specks' weight
#   far=D           the far specks' reach in a*b*
#   farspeck=W      the far specks' weight
#   passes=N        the search's passes
# A variant is a comma-separated list of them (the others as the sources
# have them); with no variant, the sources' own and the neighbours that
# chose them:
#
#   sh scripts/tune_dither.sh
#   sh scripts/tune_dither.sh butteraugli=0.2 reach=15,speck=1 passes=5
#
# For each variant it builds bench/picture/quality_dither with those values
# (g++, as the native build compiles: the same indices at any optimisation),
# runs bench/picture/quality.sh on the tuned pictures (QUALITY_SET=tuned;
# the references and the peers' figures come from its cache after the first
# run) and prints the dither's mean ratio to ImageMagick's Floyd-Steinberg
# by every measure, with the confetti counts and the L* error per pixel.
# Needs make native and the quality benchmark's packages (quality.sh
# fetches them).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
work=${TUNE_WORK:-$root/build/tune}
mkdir -p "$work"
[ $# -gt 0 ] || set -- "" butteraugli=0.08 butteraugli=0.13 lightness=1 lightness=1.5 lightness=2.5 lightness=3 \
    redgreen=1 pixel=5 pixel=9 reach=15 reach=25 speck=0.6 speck=1.5 far=35 farspeck=0 passes=4 passes=5 passes=6 passes=8

printf '%-36s %7s %7s %7s %7s %7s %7s %7s %8s %8s %6s\n' variant S-15 S-40 B-1x B-2x B-4x D-15 D-40 specks% off-two% L*
for variant in "$@"; do
    name=$(printf '%s' "${variant:-as-is}" | tr ',=' '_-')
    src=$work/$name/src
    rm -rf "$src"
    mkdir -p "$src"
    cp "$root"/picture/eye_models.h "$root"/picture/eye_models.cpp "$root"/picture/palette_mapping.h "$root"/picture/palette_mapping.cpp \
        "$root"/picture/square_filters.h "$root"/picture/square_filters.cpp "$src/"
    for choice in $(printf '%s' "$variant" | tr ',' ' '); do
        key=${choice%%=*} value=${choice#*=}
        case $key in
        butteraugli) perl -0pi -e "s/(ButteraugliWeights,\s*)[0-9.]+\}/\${1}$value}/ or die \"tune_dither: '$key' not found\\n\"" "$src/eye_models.h" ;;
        lightness) perl -0pi -e "s/kButteraugliOwnLightness = [0-9.]+;/kButteraugliOwnLightness = $value;/ or die \"tune_dither: '$key' not found\\n\"" "$src/eye_models.h" ;;
        redgreen) perl -0pi -e "s/kButteraugliOwnRedGreen = [0-9.]+;/kButteraugliOwnRedGreen = $value;/ or die \"tune_dither: '$key' not found\\n\"" "$src/eye_models.h" ;;
        pixel) perl -0pi -e "s/(PixelScaleWeights,\s*)[0-9.]+\}/\${1}$value}/ or die \"tune_dither: '$key' not found\\n\"" "$src/eye_models.h" ;;
        reach) perl -0pi -e "s/kSpeckReach = [0-9.]+;/kSpeckReach = $value;/ or die \"tune_dither: '$key' not found\\n\"" "$src/eye_models.h" ;;
        speck) perl -0pi -e "s/kSpeckWeight = [0-9.]+;/kSpeckWeight = $value;/ or die \"tune_dither: '$key' not found\\n\"" "$src/eye_models.h" ;;
        far) perl -0pi -e "s/kFarSpeckReach = [0-9.]+;/kFarSpeckReach = $value;/ or die \"tune_dither: '$key' not found\\n\"" "$src/eye_models.h" ;;
        farspeck) perl -0pi -e "s/kFarSpeckWeight = [0-9.]+;/kFarSpeckWeight = $value;/ or die \"tune_dither: '$key' not found\\n\"" "$src/eye_models.h" ;;
        passes) perl -0pi -e "s/kMaxPasses = [0-9]+;/kMaxPasses = $value;/ or die \"tune_dither: '$key' not found\\n\"" "$src/palette_mapping.cpp" ;;
        *) echo "tune_dither: no choice called $key" >&2; exit 2 ;;
        esac
    done
    g++ -O3 -std=c++17 -ffp-contract=off -fno-exceptions -fno-rtti -I"$src" -I"$root/picture" -I"$root/convert" -I"$root/bench/picture" \
        "$src"/eye_models.cpp "$src"/palette_mapping.cpp "$src"/square_filters.cpp "$root"/picture/portable_math.cpp \
        "$root"/convert/palette.cpp "$root"/convert/palm_format.cpp "$root"/bench/picture/quality_dither.cpp \
        "$root"/bench/picture/png_files.cpp -lpng -o "$work/$name/quality_dither"
    QUALITY_DITHER=$work/$name/quality_dither QUALITY_SET=tuned QUALITY_ROUNDS=1 QUALITY_WORK=$work/quality \
        BENCH_OUT=$work/$name/out sh "$root/bench/picture/quality.sh" > "$work/$name/report.txt" 2>&1 ||
        { echo "tune_dither: quality.sh failed for ${variant:-as-is}: $work/$name/report.txt" >&2; exit 1; }
    cp "$work/quality/results.tsv" "$work/$name/results.tsv"
    # results.tsv: NAME SET METHOD S15 S40 S15-paper S40-paper B1 B2 B4 D15 D40 OFF-TWO SPECKS AB L
    awk -F '\t' -v variant="${variant:-as-is}" '
        $3 == "imagemagick" { for (i = 4; i <= 12; i++) im[$1, i] = $i }
        $3 == "quorvel" { names[++n] = $1; for (i = 4; i <= 16; i++) q[$1, i] = $i }
        END {
            for (k = 1; k <= n; k++) for (i = 4; i <= 12; i++) ratio[i] += q[names[k], i] / im[names[k], i]
            for (k = 1; k <= n; k++) { specks += q[names[k], 14]; off += q[names[k], 13]; lightness += q[names[k], 16] }
            printf "%-36s %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %7.3f %8.2f %8.2f %6.2f\n", variant, ratio[4] / n, ratio[5] / n,
                ratio[8] / n, ratio[9] / n, ratio[10] / n, ratio[11] / n, ratio[12] / n, specks / n, off / n, lightness / n
        }' "$work/$name/results.tsv"
done
