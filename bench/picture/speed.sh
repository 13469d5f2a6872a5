#!/bin/sh
# make bench's speed table for the picture path: the command-line tool's
# --fit and --fit --dither on whole pictures as whole processes, next to
# ImageMagick's whole pipeline as users write it, the least a JPEG decoder
# must do (djpeg -scale 1/8) and libvips's thumbnailer (resizing alone), all
# timed together by time_jobs, round by round; sixteen copies of a
# 12-megapixel JPEG in one run of the tool against sixteen runs of one; the
# dither alone on each of the quality benchmark's references, next to the
# dither of revision 9fe52e3 built apart; the peak memory of a batch of
# 100-megapixel PNGs in one run; then the default mode's one-file cost
# against the tool before the picture path. BENCHMARKS.md ("The picture
# path's speed") explains it. The pictures come from Debian packages
# unpacked (never installed) into build/bench/packages and are made once into
# build/bench/speed/inputs; the tables (report.md), the targets (targets.tsv)
# and the raw figures go into BENCH_OUT (build/bench/parts/picture-speed).
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
tools=$root/build/native/bench
quorvel=$root/build/native/quorvel
work=$root/build/bench/speed
inputs=$work/inputs
palette=$root/build/bench/inputs/palm-palette.ppm  # written by make_bench_inputs
imagemagick=/usr/bin/convert-im6.q16  # /usr/local/bin/convert may be a stand-in, not ImageMagick
before_picture_path=6efb4f9  # the last revision without the picture path
earlier_dither=9fe52e3  # the dither tuned to a blur of sigma 1, timed beside today's
rounds=${SPEED_ROUNDS:-15}
default_mode_rounds=${SPEED_DEFAULT_ROUNDS:-301}

[ -x "$quorvel" ] && [ -x "$tools/time_jobs" ] || { echo "speed: build/native is not built; run make bench" >&2; exit 2; }
[ -f "$palette" ] || { echo "speed: $palette is missing; run make bench" >&2; exit 2; }
for tool in $imagemagick djpeg vipsthumbnail valgrind pnmtopng; do
    command -v "$tool" >/dev/null || { echo "speed: $tool is missing; run sh scripts/setup.sh bench" >&2; exit 2; }
done

unpacked() { sh "$root/bench/picture/unpacked.sh" "$1"; }
wallpapers=$(unpacked plasma-workspace-wallpapers)/usr/share/wallpapers
photo() { echo "$wallpapers/$1/contents/images/2560x1600.jpg"; }
photos="BytheWater ColdRipple ColorfulCups DarkestHour EveningGlow FallenLeaf Grey Kite OneStandsOut Path"

# The pictures, made once. photo-12mp.jpg: four photographs of the package,
# each 2048 x 1536, two by two, 4096 x 3072 (12.6 megapixels) at quality 92
# with 4:2:0 chroma, as a phone stores a photo. The others as the package
# ships them, or its photographs as PNG.
if [ ! -f "$inputs/inputs-complete" ]; then
    echo "speed: writing the pictures (build/bench/speed/inputs)"
    rm -rf "$inputs"
    mkdir -p "$inputs/batch"
    "$imagemagick" \( "$(photo BytheWater)" "$(photo ColorfulCups)" -resize 2048x1536^ -gravity center -extent 2048x1536 +append \) \
        \( "$(photo Kite)" "$(photo FallenLeaf)" -resize 2048x1536^ -gravity center -extent 2048x1536 +append \) \
        -append -quality 92 -sampling-factor 2x2 "$inputs/photo-12mp.jpg"
    "$imagemagick" "$inputs/photo-12mp.jpg" "$inputs/photo-12mp.png"
    "$imagemagick" "$(photo BytheWater)" "$inputs/photo-4mp.png"
    cp "$wallpapers/Volna/contents/images/5120x2880.jpg" "$inputs/volna-15mp.jpg"
    cp "$wallpapers/Patak/contents/images/5120x2880.png" "$inputs/patak-15mp.png"
    # The batch: the ten photographs, 2560 x 1600 JPEGs, ten times over.
    n=0
    for copy in 0 1 2 3 4 5 6 7 8 9; do
        for name in $photos; do
            n=$((n + 1))
            cp "$(photo "$name")" "$inputs/batch/$(printf 'p%03d' $n).jpg"
        done
    done
    touch "$inputs/inputs-complete"
fi
results=${BENCH_OUT:-$root/build/bench/parts/picture-speed}
mkdir -p "$results"
all=$results/all.tsv
: > "$all"

time_jobs() {
    table=$1 jobfile=$2 times=$3
    (cd "$inputs" && "$tools/time_jobs" "$times" "$jobfile") | sed "s/^/$table\t/" >> "$all"
}

# One picture, whole processes: the tool with and without --dither, the
# JPEG decode floor, libvips's thumbnailer and ImageMagick's pipeline. The
# table is named by the whole file name: photo-12mp.jpg and photo-12mp.png
# are two pictures.
one_picture() {
    picture=$1
    jobfile=$results/$picture.jobs
    {
        printf 'job dither\nrun %s --fit --dither %s\n' "$quorvel" "$picture"
        printf 'job fit\nrun %s --fit %s\n' "$quorvel" "$picture"
        case $picture in
        *.jpg) printf 'job djpeg\nrun djpeg -scale 1/8 -outfile /dev/null %s\n' "$picture" ;;
        esac
        printf 'job vips\nrun vipsthumbnail %s -s 160x160 -m centre -o %s.vips.png\n' "$picture" "$picture"
        printf 'job imagemagick\nrun %s %s -resize 160x160^ -gravity center -extent 160x160 -dither FloydSteinberg -remap %s palm:%s.im.palm\n' \
            "$imagemagick" "$picture" "$palette" "$picture"
        # ImageMagick told the least size it needs, so that libjpeg decodes
        # the JPEG scaled down as our decoder does.
        case $picture in
        *.jpg) printf 'job imagemagick-scaled\nrun %s -define jpeg:size=320x320 %s -resize 160x160^ -gravity center -extent 160x160 -dither FloydSteinberg -remap %s palm:%s.ims.palm\n' \
            "$imagemagick" "$picture" "$palette" "$picture" ;;
        esac
    } > "$jobfile"
    echo "speed: $picture, $rounds rounds"
    time_jobs "$picture" "$jobfile" "$rounds"
}
for picture in photo-12mp.jpg volna-15mp.jpg photo-12mp.png photo-4mp.png patak-15mp.png; do one_picture "$picture"; done

# The batch in one run of each tool; djpeg, one process a file, at the
# scale our decoder takes for them (1/4: 1600 rows become 400).
batch=$(cd "$inputs" && find batch -name '*.jpg' | sort | tr '\n' ' ')
jobfile=$results/batch.jobs
{
    printf 'job dither\nrun %s --fit --dither %s\n' "$quorvel" "$batch"
    printf 'job fit\nrun %s --fit %s\n' "$quorvel" "$batch"
    echo "job djpeg"
    for f in $batch; do printf 'run djpeg -scale 1/4 -outfile /dev/null %s\n' "$f"; done
    printf 'job vips\nrun vipsthumbnail %s -s 160x160 -m centre -o %%s.vips.png\n' "$batch"
} > "$jobfile"
echo "speed: a batch of 100 pictures in one run, 5 rounds"
time_jobs batch "$jobfile" 5

# Sixteen copies of the 12-megapixel JPEG: one run of the tool for all of
# them against sixteen runs of one.
jobfile=$results/sixteen.jobs
copies=""
for n in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16; do
    [ -f "$inputs/sixteen/copy-$n.jpg" ] || { mkdir -p "$inputs/sixteen"; cp "$inputs/photo-12mp.jpg" "$inputs/sixteen/copy-$n.jpg"; }
    copies="$copies sixteen/copy-$n.jpg"
done
{
    printf 'job one-run\nrun %s --fit --dither%s\n' "$quorvel" "$copies"
    echo "job sixteen-runs"
    for f in $copies; do printf 'run %s --fit --dither %s\n' "$quorvel" "$f"; done
} > "$jobfile"
echo "speed: sixteen 12-megapixel JPEGs, one run against sixteen, 7 rounds"
time_jobs sixteen "$jobfile" 7

# The dither alone, one core, on each of the quality benchmark's references
# (made by references.sh): the median of 21 runs a picture, today's dither
# and the earlier one's quality_dither, one picture after the other.
sh "$root/bench/picture/references.sh"
earlier=$(sh "$root/bench/build_revision.sh" "$earlier_dither" quality_dither)
echo "speed: the dither alone on each reference, today's and $earlier_dither's"
for reference in "$root"/build/bench/quality/references/*.png; do
    printf 'dither\tnow\t%s\n' "$("$tools/quality_dither" dither "$reference" "$results/dithered.png" 21)" >> "$all"
    printf 'dither\tearlier\t%s\n' "$("$earlier" dither "$reference" "$results/dithered.png" 21)" >> "$all"
done

# A batch of 100-megapixel PNGs in one run: its peak memory. The picture is
# the 4-megapixel photograph resized to 10000 x 10000, stored once; the
# batch names it four times (hard links).
if [ ! -f "$inputs/huge/huge-1.png" ]; then
    echo "speed: writing a 100-megapixel PNG (build/bench/speed/inputs/huge)"
    mkdir -p "$inputs/huge"
    "$imagemagick" "$inputs/photo-4mp.png" -resize '10000x10000!' -define png:compression-level=1 "PNG24:$inputs/huge/huge.tmp"
    mv "$inputs/huge/huge.tmp" "$inputs/huge/huge-1.png"
fi
for n in 2 3 4; do [ -f "$inputs/huge/huge-$n.png" ] || ln "$inputs/huge/huge-1.png" "$inputs/huge/huge-$n.png"; done
echo "speed: the peak memory of four 100-megapixel PNGs in one run"
printf 'rss\thuge-4\t%s\n' "$(cd "$inputs" && "$tools/peak_rss" "$quorvel" --fit --dither huge/huge-1.png huge/huge-2.png huge/huge-3.png huge/huge-4.png)" >> "$all"
printf 'rss\thuge-1\t%s\n' "$(cd "$inputs" && "$tools/peak_rss" "$quorvel" --fit --dither huge/huge-1.png)" >> "$all"

# The default mode must not pay for the picture path: one file as a whole
# process, against the tool of the revision before it and the I/O floor.
before=$(sh "$root/bench/build_revision.sh" "$before_picture_path")
bitmap=$root/build/bench/inputs/set-1/q00001.bmp
jobfile=$results/default-mode.jobs
printf 'job now\nrun %s %s\njob before\nrun %s %s\njob floor\nrun %s %s\n' \
    "$quorvel" "$bitmap" "$before" "$bitmap" "$tools/io_floor" "$bitmap" > "$jobfile"
echo "speed: the default mode, one file as a process, $default_mode_rounds rounds"
time_jobs default-mode "$jobfile" "$default_mode_rounds"
instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$results/callgrind.out" "$@" >/dev/null 2>&1 || :
    awk '/^totals:/ { print $2 }' "$results/callgrind.out"
}
printf 'count\tnow\t%s\ncount\tbefore\t%s\n' "$(instructions "$quorvel" "$bitmap")" "$(instructions "$before" "$bitmap")" >> "$all"

awk -F '\t' -v before="$before_picture_path" -v earlier="$earlier_dither" -v cores="$(nproc)" -v targets="$results/targets.tsv" \
    -f "$root/bench/picture/speed_report.awk" "$all" > "$results/report.md"
cat "$results/report.md"
