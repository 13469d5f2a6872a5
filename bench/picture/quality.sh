#!/bin/sh
# make bench's quality tables for --dither: how near to the picture before
# palette mapping the tool's dither looks, by two perceptual measures, next
# to each pixel's nearest colour, ImageMagick's and netpbm's Floyd-Steinberg
# on the same palette; then the whole --fit=crop --dither pipeline from each
# picture's file next to ImageMagick's whole pipeline. After each table,
# every target with this run's figure. BENCHMARKS.md ("The dither's
# quality") explains it all.
#
#   S-CIELAB (bench/picture/scielab.cpp): mean Delta E*ab at 15 pixels per
#     degree (the handheld at 30 cm) and at 40 (a desktop screen at 1:1).
#   butteraugli (libjxl-devtools' butteraugli_main, its 3-norm), both
#     pictures enlarged 1, 2 and 4 times by pixel replication first.
#
# Alone, on an existing build (make native, and make bench's inputs once:
# build/native/bench/make_bench_inputs build/bench/inputs writes the palette):
#
#   sh bench/picture/quality.sh
#   QUALITY_PICTURES="Kite rose" sh bench/picture/quality.sh   # only these pictures
#   QUALITY_SET=tuned sh bench/picture/quality.sh              # only one set (tuned or held-out)
#   QUALITY_DITHER=/other/build/bench/quality_dither QUORVEL=/other/build/quorvel \
#       QUALITY_WORK=/tmp/other sh bench/picture/quality.sh   # another build, its own results
#
# Other settings: QUALITY_JOBS (pictures measured at once, 4 unless given),
# QUALITY_ROUNDS (runs of the dither timed on each picture, one at a time
# after the rest, 11 unless given). The pictures and their sets are listed
# in bench/picture/pictures.txt; they are made once by references.sh (the
# photographs come from Debian packages unpacked, never installed, into
# build/bench/packages). Results in build/bench/quality/ (QUALITY_WORK): every
# figure in results.tsv and times.tsv, every picture made in outputs/ and
# pipeline/; the tables (report.md), the targets (targets.tsv) and a copy of
# the figures in BENCH_OUT (build/bench/parts/dither-quality, or QUALITY_WORK
# when that is given).
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
tools=$root/build/native/bench
scielab=$tools/scielab
quality_dither=${QUALITY_DITHER:-$tools/quality_dither}
quorvel=${QUORVEL:-$root/build/native/quorvel}
work=${QUALITY_WORK:-$root/build/bench/quality}
out=${BENCH_OUT:-${QUALITY_WORK:-$root/build/bench/parts/dither-quality}}
export QUALITY_WORK=$work
palette=$root/build/bench/inputs/palm-palette.ppm  # entries 0-229, written by make_bench_inputs
imagemagick=/usr/bin/convert-im6.q16  # /usr/local/bin/convert may be a stand-in, not ImageMagick
srgb_profile=/usr/share/color/icc/sRGB.icc
jobs=${QUALITY_JOBS:-4}
rounds=${QUALITY_ROUNDS:-11}
list=$root/bench/picture/pictures.txt

# --- One picture's pictures and figures, run by the loop below for each
# picture at once: lines of NAME SET METHOD S15 S40 B1 B2 B4 into
# results/NAME.tsv.
measure_picture() {
    name=$1 group=$2
    reference=$work/references/$name.png
    out=$work/outputs/$name
    "$quality_dither" nearest "$reference" "$out.nearest.png"
    "$quality_dither" dither "$reference" "$out.quorvel.png"
    "$imagemagick" -quiet "$reference" -dither FloydSteinberg -remap "$palette" "PNG24:$out.imagemagick.png"
    pngtopam "$reference" | pnmremap -fs -norandom -mapfile="$palette" 2>/dev/null | pnmtopng > "$out.netpbm.png"

    # The whole pipeline from the picture's file. Quorvel's picture is its
    # preview, the database read back. ImageMagick's: the pipeline as users
    # write it, with an embedded profile applied to sRGB as ours applies it.
    source=$(ls "$work/sources/$name".*)
    piped=$work/pipeline/$name.${source##*.}
    cp "$source" "$piped"
    rm -f "$work/pipeline/$name.pdb" "$work/pipeline/$name.palm.png"
    "$quorvel" --fit=crop --dither --preview "$piped" > /dev/null
    to_srgb=""
    [ -n "$("$imagemagick" -quiet "$piped" -format '%[profile:icc]' info: 2>/dev/null)" ] && to_srgb="-profile $srgb_profile"
    # shellcheck disable=SC2086
    "$imagemagick" -quiet "$piped" $to_srgb -resize '160x160^' -gravity center -extent 160x160 -dither FloydSteinberg \
        -remap "$palette" "PNG24:$work/pipeline/$name.imagemagick.png"

    candidates="$out.nearest.png $out.imagemagick.png $out.netpbm.png $out.quorvel.png
        $work/pipeline/$name.imagemagick.png $work/pipeline/$name.palm.png"
    methods="nearest imagemagick netpbm quorvel pipeline-imagemagick pipeline-quorvel"
    # shellcheck disable=SC2086
    "$scielab" --palette "$palette" "$reference" $candidates > "$out.scielab"
    # butteraugli_main reads a PPM as sRGB: 16-bit PPMs, enlarged by
    # ImageMagick's -scale, which replicates pixels for a whole factor.
    for factor in 1 2 4; do
        "$imagemagick" -quiet "$reference" -scale "$((factor * 100))%" -depth 16 "$out.reference.$factor.ppm"
    done
    : > "$work/results/$name.tsv"
    line=0
    for candidate in $candidates; do
        line=$((line + 1))
        set -- $methods
        shift $((line - 1))
        method=$1
        norms=""
        for factor in 1 2 4; do
            "$imagemagick" -quiet "$candidate" -scale "$((factor * 100))%" -depth 16 "$out.candidate.$factor.ppm"
            norm=$(butteraugli_main "$out.reference.$factor.ppm" "$out.candidate.$factor.ppm" 2>/dev/null | sed -n 's/^3-norm: //p')
            [ -n "$norm" ] || { echo "quality: butteraugli_main gave no 3-norm for $candidate" >&2; exit 1; }
            norms="$norms	$norm"
        done
        printf '%s\t%s\t%s\t%s%s\n' "$name" "$group" "$method" "$(sed -n "${line}p" "$out.scielab" | tr ' ' '\t')" "$norms" \
            >> "$work/results/$name.tsv"
    done
    rm -f "$out".*.ppm "$out.scielab"
}

if [ "${1:-}" = --picture ]; then
    measure_picture "$2" "$3"
    exit 0
fi

for tool in "$scielab" "$quality_dither" "$quorvel"; do
    [ -x "$tool" ] || { echo "quality: $tool is not built; run make native" >&2; exit 2; }
done
[ -f "$palette" ] || { echo "quality: $palette is missing; run make bench (or build/native/bench/make_bench_inputs build/bench/inputs)" >&2; exit 2; }
for tool in $imagemagick pngtopam pnmremap pnmtopng butteraugli_main; do
    command -v "$tool" >/dev/null || { echo "quality: $tool is missing; run sh scripts/setup.sh bench" >&2; exit 2; }
done

# The pictures of this run, in the list's order.
selected=$(grep -v '^#' "$list" | awk -v only="${QUALITY_PICTURES:-}" -v set="${QUALITY_SET:-}" '
    BEGIN { n = split(only, names, " "); for (i = 1; i <= n; i++) wanted[names[i]] = 1 }
    NF >= 2 && (n == 0 || $1 in wanted) && (set == "" || $2 == set) { print $1, $2 }')
[ -n "$selected" ] || { echo "quality: no picture of bench/picture/pictures.txt is selected" >&2; exit 2; }

# The measure checks itself first (identical and uniform pictures, its
# folding of the mirrored edges), and -scale must replicate pixels as
# -sample does.
mkdir -p "$work/outputs" "$work/pipeline" "$work/results"
"$scielab" --self-check > "$work/self-check.txt" 2>&1 ||
    { cat "$work/self-check.txt" >&2; echo "quality: scielab's self-check failed" >&2; exit 1; }
"$imagemagick" rose: -scale 400% "$work/scaled.ppm"
"$imagemagick" rose: -sample 400% "$work/sampled.ppm"
cmp -s "$work/scaled.ppm" "$work/sampled.ppm" ||
    { echo "quality: ImageMagick's -scale 400% does not replicate pixels as -sample does" >&2; exit 1; }
rm -f "$work/scaled.ppm" "$work/sampled.ppm"

# shellcheck disable=SC2086
sh "$root/bench/picture/references.sh" $(echo "$selected" | cut -d' ' -f1)
rm -f "$work"/results/*.tsv
echo "$selected" | xargs -P "$jobs" -L 1 sh "$0" --picture

# The dither's time, one picture at a time, nothing else of this script at
# work: the median of the runs on each picture.
: > "$work/times.tsv"
echo "$selected" | while read -r name set; do
    printf '%s\t%s\n' "$name" "$("$quality_dither" dither "$work/references/$name.png" "$work/outputs/$name.timed.png" "$rounds")" \
        >> "$work/times.tsv"
    cmp -s "$work/outputs/$name.timed.png" "$work/outputs/$name.quorvel.png" ||
        { echo "quality: the dither of $name gave another picture when timed: it is not deterministic" >&2; exit 1; }
    rm -f "$work/outputs/$name.timed.png"
done

results=$work/results.tsv
echo "$selected" | while read -r name set; do cat "$work/results/$name.tsv"; done > "$results"
mkdir -p "$out"
[ "$out" = "$work" ] || cp "$results" "$work/times.tsv" "$out/"
{
    echo "quality_dither: \`${quality_dither#"$root"/}\`; quorvel: \`${quorvel#"$root"/}\`."
    echo
    awk -F '\t' -v rounds="$rounds" -v targets="$out/targets.tsv" -f "$root/bench/picture/quality_report.awk" "$work/times.tsv" "$results"
} > "$out/report.md"
cat "$out/report.md"
