#!/bin/sh
# make bench's quality tables for --dither: how near to the picture before
# palette mapping the tool's dither looks, by every measure below, next to
# the other dithers on the same palette (its entries 0-229); then the whole
# --fit=crop --dither pipeline from each picture's file next to
# ImageMagick's whole pipeline. Each measure's figures, the ratios to
# ImageMagick's Floyd-Steinberg and to the best other dither on each
# picture, the confetti counts, and every target with this run's figure.
# BENCHMARKS.md ("The dither's quality") explains it all.
#
#   S-CIELAB (scielab.cpp): mean Delta E*ab at 15 pixels per degree (the
#     handheld at 30 cm) and at 40 (a desktop screen at 1:1), with the
#     S-CIELAB toolbox's opponent matrix; the 1997 paper's matrix beside it.
#   butteraugli (libjxl-devtools' butteraugli_main, its 3-norm), both
#     pictures enlarged 1, 2 and 4 times by pixel replication first.
#   The blurred CIEDE2000 (pixel_measures.cpp): one Gaussian of sigma 0.05
#     degrees on all three channels in linear light, then the mean CIEDE2000,
#     at 15 and 40 pixels per degree; and the confetti counts (off-two,
#     specks, the per-pixel a*b* and L* errors), diagnostics, not targets.
#
# The other dithers ("peers"), each on the reference: each pixel's nearest
# colour (the default mode's); ImageMagick's Floyd-Steinberg and Riemersma;
# netpbm's pnmremap -fs; ffmpeg's paletteuse with sierra2_4a,
# floyd_steinberg and bayer (bayer_scale 2); Pillow's quantize with
# Floyd-Steinberg (pillow_dither.py). ffmpeg and Pillow are given the
# reference rounded to 8 bits, which is what they work in.
#
# Alone, on an existing build (make native, and make bench's inputs once:
# build/native/bench/make_bench_inputs build/bench/inputs writes the palette):
#
#   sh bench/picture/quality.sh
#   QUALITY_PICTURES="Kite rose" sh bench/picture/quality.sh   # only these pictures
#   QUALITY_SET=tuned sh bench/picture/quality.sh              # only one set (tuned, held-out, held-out-2)
#   QUALITY_DITHER=/other/build/bench/quality_dither QUORVEL=/other/build/quorvel \
#       QUALITY_WORK=/tmp/other sh bench/picture/quality.sh   # another build, its own results
#
# Other settings: QUALITY_JOBS (pictures measured at once, 4 unless given),
# QUALITY_ROUNDS (runs of the dither timed on each picture, one at a time
# after the rest, 11 unless given). The pictures and their sets are listed
# in bench/picture/pictures.txt; they are made once by references.sh (the
# photographs come from Debian packages unpacked, never installed, into
# build/bench/packages).
#
# Kept: in QUALITY_WORK (build/bench/quality unless given) every picture
# made (outputs/, pipeline/), every figure (results.tsv), and the cache
# (cache/): the peers' pictures by the hash of their reference, the palette
# and their command, and every measured figure by the hash of the reference,
# the candidate and the measuring programs, so that a run after a change of
# the dither measures only the dither's pictures. In BENCH_OUT
# (build/bench/parts/dither-quality unless given) the report: report.md, its
# targets in targets.tsv; report.txt in QUALITY_WORK holds both.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
tools=$root/build/native/bench
scielab=$tools/scielab
pixel_measures=$tools/pixel_measures
quality_dither=${QUALITY_DITHER:-$tools/quality_dither}
quorvel=${QUORVEL:-$root/build/native/quorvel}
work=${QUALITY_WORK:-$root/build/bench/quality}
export QUALITY_WORK=$work
out=${BENCH_OUT:-$root/build/bench/parts/dither-quality}
cache=$work/cache
palette=$root/build/bench/inputs/palm-palette.ppm  # entries 0-229, written by make_bench_inputs
palette_png=$work/palm-palette-16x16.png           # the same padded with black, for ffmpeg
imagemagick=/usr/bin/convert-im6.q16  # /usr/local/bin/convert may be a stand-in, not ImageMagick
python=/usr/bin/python3               # Debian's, which has python3-pil
srgb_profile=/usr/share/color/icc/sRGB.icc
jobs=${QUALITY_JOBS:-4}
rounds=${QUALITY_ROUNDS:-11}
list=$root/bench/picture/pictures.txt
methods="nearest imagemagick imagemagick-riemersma netpbm ffmpeg-sierra2_4a ffmpeg-floyd_steinberg ffmpeg-bayer2 pillow quorvel
    pipeline-imagemagick pipeline-quorvel"

hash_of() { cat "$@" | sha256sum | cut -c1-32; }

# A peer's picture, made once: `peer_picture KEY FILE COMMAND...` runs
# COMMAND, which writes FILE, only when the cache has no picture for KEY (the
# hash of the inputs, the method's name) made by the same versions of the
# peers; the cached picture is copied to FILE.
peer_picture() {
    key=$1 file=$2
    shift 2
    cached=$cache/pictures/$key-$QUALITY_PEERS_HASH.png
    if [ ! -f "$cached" ]; then
        "$@"
        mv "$file" "$cached.tmp"
        mv "$cached.tmp" "$cached"
    fi
    cp "$cached" "$file"
}

# The figures of the candidates of one reference, one line each:
# S15 S40 S15-PAPER S40-PAPER B1 B2 B4 D15 D40 OFF-TWO SPECKS AB L,
# from the cache where it has them.
measure_candidates() {
    reference=$1 scratch=$2
    shift 2
    reference_hash=$(hash_of "$reference")
    missing=""
    for candidate in "$@"; do
        [ -f "$cache/figures/$reference_hash-$(hash_of "$candidate")-$measures_hash" ] || missing="$missing $candidate"
    done
    if [ -n "$missing" ]; then
        # shellcheck disable=SC2086
        "$scielab" --palette "$palette" "$reference" $missing > "$scratch.scielab"
        # shellcheck disable=SC2086
        "$pixel_measures" --palette "$palette" "$reference" $missing > "$scratch.pixel"
        # butteraugli_main reads a PPM as sRGB: 16-bit PPMs, enlarged by
        # ImageMagick's -scale, which replicates pixels for a whole factor.
        for factor in 1 2 4; do
            "$imagemagick" -quiet "$reference" -scale "$((factor * 100))%" -depth 16 "$scratch.reference.$factor.ppm"
        done
        line=0
        for candidate in $missing; do
            line=$((line + 1))
            norms=""
            for factor in 1 2 4; do
                "$imagemagick" -quiet "$candidate" -scale "$((factor * 100))%" -depth 16 "$scratch.candidate.$factor.ppm"
                norm=$(butteraugli_main "$scratch.reference.$factor.ppm" "$scratch.candidate.$factor.ppm" 2>/dev/null |
                    sed -n 's/^3-norm: //p')
                [ -n "$norm" ] || { echo "quality: butteraugli_main gave no 3-norm for $candidate" >&2; exit 1; }
                norms="$norms $norm"
            done
            # shellcheck disable=SC2046,SC2086
            set -- $(sed -n "${line}p" "$scratch.scielab") $norms $(sed -n "${line}p" "$scratch.pixel")
            [ $# -eq 13 ] || { echo "quality: $candidate gave $# figures, not 13" >&2; exit 1; }
            figures=$cache/figures/$reference_hash-$(hash_of "$candidate")-$measures_hash
            echo "$*" | tr ' ' '\t' > "$figures.tmp"
            mv "$figures.tmp" "$figures"
        done
        rm -f "$scratch".*.ppm "$scratch.scielab" "$scratch.pixel"
    fi
}

figures_of() { cat "$cache/figures/$(hash_of "$1")-$(hash_of "$2")-$measures_hash"; }

# --- One picture's pictures and figures, run by the loop below for each
# picture at once: lines of NAME SET METHOD and the 13 figures into
# results/NAME.tsv.
measure_picture() {
    name=$1 group=$2
    reference=$work/references/$name.png
    out_name=$work/outputs/$name
    ref_key=$(hash_of "$reference" "$palette")
    "$quality_dither" nearest "$reference" "$out_name.nearest.png"
    "$quality_dither" dither "$reference" "$out_name.quorvel.png"
    peer_picture "$ref_key-imagemagick-fs" "$out_name.imagemagick.png" \
        "$imagemagick" -quiet "$reference" -dither FloydSteinberg -remap "$palette" -strip "PNG24:$out_name.imagemagick.png"
    peer_picture "$ref_key-imagemagick-riemersma" "$out_name.imagemagick-riemersma.png" \
        "$imagemagick" -quiet "$reference" -dither Riemersma -remap "$palette" -strip "PNG24:$out_name.imagemagick-riemersma.png"
    peer_picture "$ref_key-netpbm-fs" "$out_name.netpbm.png" \
        sh -c 'pngtopam "$1" | pnmremap -fs -norandom -mapfile="$2" 2>/dev/null | pnmtopng > "$3"' sh \
        "$reference" "$palette" "$out_name.netpbm.png"
    # ffmpeg and Pillow work in 8 bits: the reference rounded to 8 bits.
    eight_bits=$work/outputs/$name.8-bit.png
    "$imagemagick" -quiet "$reference" -depth 8 -strip "PNG24:$eight_bits"
    for dither in sierra2_4a floyd_steinberg bayer:bayer_scale=2; do
        method=ffmpeg-$(echo "$dither" | sed 's/:bayer_scale=/:/; s/bayer:/bayer/')
        peer_picture "$ref_key-$method" "$out_name.$method.png" \
            ffmpeg -nostdin -v error -i "$eight_bits" -i "$palette_png" \
            -lavfi "[0:v][1:v]paletteuse=dither=$dither" -frames:v 1 -y "$out_name.$method.png"
    done
    peer_picture "$ref_key-pillow-fs" "$out_name.pillow.png" \
        "$python" "$root/bench/picture/pillow_dither.py" "$palette" "$eight_bits" "$out_name.pillow.png"
    rm -f "$eight_bits"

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
    peer_picture "$(hash_of "$source" "$palette")-pipeline-imagemagick" "$work/pipeline/$name.imagemagick.png" \
        "$imagemagick" -quiet "$piped" $to_srgb -resize '160x160^' -gravity center -extent 160x160 -dither FloydSteinberg \
        -remap "$palette" -strip "PNG24:$work/pipeline/$name.imagemagick.png"

    candidates=""
    for method in $methods; do
        case $method in
        pipeline-imagemagick) candidates="$candidates $work/pipeline/$name.imagemagick.png" ;;
        pipeline-quorvel) candidates="$candidates $work/pipeline/$name.palm.png" ;;
        *) candidates="$candidates $out_name.$method.png" ;;
        esac
    done
    # shellcheck disable=SC2086
    measure_candidates "$reference" "$out_name" $candidates
    : > "$work/results/$name.tsv"
    set -- $candidates
    for method in $methods; do
        printf '%s\t%s\t%s\t%s\n' "$name" "$group" "$method" "$(figures_of "$reference" "$1")" >> "$work/results/$name.tsv"
        shift
    done
}

if [ "${1:-}" = --picture ]; then
    measures_hash=$QUALITY_MEASURES_HASH
    measure_picture "$2" "$3"
    exit 0
fi

for tool in "$scielab" "$pixel_measures" "$quality_dither" "$quorvel"; do
    [ -x "$tool" ] || { echo "quality: $tool is not built; run make native" >&2; exit 2; }
done
[ -f "$palette" ] || { echo "quality: $palette is missing; run make bench (or build/native/bench/make_bench_inputs build/bench/inputs)" >&2; exit 2; }
for tool in $imagemagick pngtopam pnmremap pnmtopng butteraugli_main ffmpeg $python; do
    command -v "$tool" >/dev/null || { echo "quality: $tool is missing; run sh scripts/setup.sh bench" >&2; exit 2; }
done
"$python" -c 'import PIL' 2>/dev/null || { echo "quality: $python has no PIL (python3-pil); run sh scripts/setup.sh bench" >&2; exit 2; }

# The pictures of this run, in the list's order.
selected=$(grep -v '^#' "$list" | awk -v only="${QUALITY_PICTURES:-}" -v set="${QUALITY_SET:-}" '
    BEGIN { n = split(only, names, " "); for (i = 1; i <= n; i++) wanted[names[i]] = 1 }
    NF >= 2 && (n == 0 || $1 in wanted) && (set == "" || $2 == set) { print $1, $2 }')
[ -n "$selected" ] || { echo "quality: no picture of bench/picture/pictures.txt is selected" >&2; exit 2; }

# The measures check themselves first (CIEDE2000 against Sharma, Wu and
# Dalal's pairs, identical and uniform pictures, the filters' folding of the
# mirrored edges), and -scale must replicate pixels as -sample does.
mkdir -p "$work/outputs" "$work/pipeline" "$work/results" "$cache/pictures" "$cache/figures" "$out"
for measure in "$scielab" "$pixel_measures"; do
    "$measure" --self-check > "$work/self-check.txt" 2>&1 ||
        { cat "$work/self-check.txt" >&2; echo "quality: $(basename "$measure")'s self-check failed" >&2; exit 1; }
done
"$imagemagick" rose: -scale 400% "$work/scaled.ppm"
"$imagemagick" rose: -sample 400% "$work/sampled.ppm"
cmp -s "$work/scaled.ppm" "$work/sampled.ppm" ||
    { echo "quality: ImageMagick's -scale 400% does not replicate pixels as -sample does" >&2; exit 1; }
rm -f "$work/scaled.ppm" "$work/sampled.ppm"

# ffmpeg's palette: the 230 colours padded with black to 256, 16 x 16. It
# must keep the colours exactly: the palette itself, mapped without
# dithering, comes back pixel for pixel.
"$imagemagick" "$palette" -background black -extent 256x1 -crop 16x1 +repage -append -strip "PNG24:$palette_png"
ffmpeg -nostdin -v error -i "$palette_png" -i "$palette_png" -lavfi "[0:v][1:v]paletteuse=dither=none" -frames:v 1 -y \
    "$work/palette-through-ffmpeg.png"
[ "$(/usr/bin/compare-im6.q16 -metric AE "$palette_png" "$work/palette-through-ffmpeg.png" null: 2>&1)" = 0 ] ||
    { echo "quality: ffmpeg's paletteuse does not give the palette's colours back unchanged" >&2; exit 1; }
rm -f "$work/palette-through-ffmpeg.png"

# shellcheck disable=SC2046
sh "$root/bench/picture/references.sh" $(echo "$selected" | cut -d' ' -f1)
# What the cached figures were measured with (the measuring programs and
# this script), and the peers' versions.
QUALITY_MEASURES_HASH=$(hash_of "$scielab" "$pixel_measures" "$(command -v butteraugli_main)" "$imagemagick" "$0")
QUALITY_PEERS_HASH=$( { "$imagemagick" -version | head -n 1; ffmpeg -version | head -n 1; pnmremap -version 2>&1 | grep -i version;
    "$python" -c 'import PIL; print("Pillow", PIL.__version__)'; } | sha256sum | cut -c1-16)
export QUALITY_MEASURES_HASH QUALITY_PEERS_HASH
rm -f "$work"/results/*.tsv
echo "$selected" | xargs -P "$jobs" -L 1 sh "$0" --picture

# The dither's time, one picture at a time, nothing else of this script at
# work: the median of the runs on each picture.
: > "$work/times.tsv"
echo "$selected" | while read -r name _; do
    printf '%s\t%s\n' "$name" "$("$quality_dither" dither "$work/references/$name.png" "$work/outputs/$name.timed.png" "$rounds")" \
        >> "$work/times.tsv"
    cmp -s "$work/outputs/$name.timed.png" "$work/outputs/$name.quorvel.png" ||
        { echo "quality: the dither of $name gave another picture when timed: it is not deterministic" >&2; exit 1; }
    rm -f "$work/outputs/$name.timed.png"
done

results=$work/results.tsv
echo "$selected" | while read -r name _; do cat "$work/results/$name.tsv"; done > "$results"
cp "$results" "$work/times.tsv" "$out/"
"$python" "$root/bench/picture/quality_report.py" --rounds "$rounds" "$work/times.tsv" "$results" "$out/report.md" "$out/targets.tsv"
{
    echo "The dither's quality, $(date -u '+%Y-%m-%d %H:%M UTC'), revision $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
    echo "quality_dither: $quality_dither; quorvel: $quorvel"
    echo
    cat "$out/report.md"
    echo
    echo "Targets (what, target, this run, verdict, note):"
    sed 's/\t/ | /g; s/^/- /' "$out/targets.tsv"
} > "$work/report.txt"
cat "$work/report.txt"
