#!/bin/sh
# make bench's quality tables: how near to the picture before palette mapping
# the tool's --dither comes, next to the nearest colour alone, ImageMagick and
# netpbm, and how long the dither of one picture takes; then the whole
# --fit=crop --dither pipeline from the picture's file next to ImageMagick's
# whole pipeline. BENCHMARKS.md ("The dither's quality") explains it. The photographs come from a Debian package
# unpacked (never installed) into build/bench/packages; the made
# charts from make_quality_charts, the palette (entries 0-229) from make
# bench's inputs. Results in
# build/bench/quality/, the table also in build/bench/quality/report.txt.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
tools=$root/build/native/bench
quorvel=$root/build/native/quorvel
work=$root/build/bench/quality
references=$work/references
outputs=$work/outputs
pipeline=$work/pipeline
palette=$root/build/bench/inputs/palm-palette.ppm  # written by make_bench_inputs
imagemagick=/usr/bin/convert-im6.q16  # /usr/local/bin/convert may be a stand-in, not ImageMagick
timing_rounds=${QUALITY_ROUNDS:-21}

for tool in "$tools/blurred_delta_e" "$tools/quality_dither" "$tools/make_quality_charts" "$quorvel"; do
    [ -x "$tool" ] || { echo "quality: $tool is not built; run make bench" >&2; exit 2; }
done
[ -f "$palette" ] || { echo "quality: $palette is missing; run make bench" >&2; exit 2; }
for tool in $imagemagick pngtopam pnmremap pnmtopng; do
    command -v "$tool" >/dev/null || { echo "quality: $tool is missing; run sh scripts/setup.sh bench" >&2; exit 2; }
done

# The photographs: name, package, file inside it. Licences in BENCHMARKS.md.
photos="BytheWater plasma-workspace-wallpapers usr/share/wallpapers/BytheWater/contents/images/2560x1600.jpg
ColdRipple plasma-workspace-wallpapers usr/share/wallpapers/ColdRipple/contents/images/2560x1600.jpg
ColorfulCups plasma-workspace-wallpapers usr/share/wallpapers/ColorfulCups/contents/images/2560x1600.jpg
DarkestHour plasma-workspace-wallpapers usr/share/wallpapers/DarkestHour/contents/images/2560x1600.jpg
EveningGlow plasma-workspace-wallpapers usr/share/wallpapers/EveningGlow/contents/images/2560x1600.jpg
FallenLeaf plasma-workspace-wallpapers usr/share/wallpapers/FallenLeaf/contents/images/2560x1600.jpg
Grey plasma-workspace-wallpapers usr/share/wallpapers/Grey/contents/images/2560x1600.jpg
Kite plasma-workspace-wallpapers usr/share/wallpapers/Kite/contents/images/2560x1600.jpg
OneStandsOut plasma-workspace-wallpapers usr/share/wallpapers/OneStandsOut/contents/images/2560x1600.jpg
Path plasma-workspace-wallpapers usr/share/wallpapers/Path/contents/images/2560x1600.jpg
summer_1am plasma-workspace-wallpapers usr/share/wallpapers/summer_1am/contents/images/2560x1600.jpg
Volna plasma-workspace-wallpapers usr/share/wallpapers/Volna/contents/images/5120x2880.jpg"

mkdir -p "$references" "$outputs" "$pipeline"

unpacked() { sh "$root/bench/picture/unpacked.sh" "$1"; }

# The reference of a photograph: its exact centred square, resampled onto
# 160 x 160 in linear light (ImageMagick's -colorspace RGB) with Lanczos-3,
# as 16-bit sRGB. The square's offsets must be whole pixels here, so that the
# crop is exact; every photograph of the set has even differences of sides.
make_reference() {
    source=$1 reference=$2
    size=$("$imagemagick" -quiet "$source" -format '%w %h' info:)
    set -- $size
    side=$(( $1 < $2 ? $1 : $2 ))
    if [ $(( ($1 - side) % 2 )) -ne 0 ] || [ $(( ($2 - side) % 2 )) -ne 0 ]; then
        echo "quality: $source is $1 x $2; its centred square does not fall on whole pixels" >&2
        exit 1
    fi
    "$imagemagick" -quiet "$source" -colorspace RGB -crop "${side}x${side}+$(( ($1 - side) / 2 ))+$(( ($2 - side) / 2 ))" +repage \
        -filter Lanczos -resize 160x160 -colorspace sRGB -depth 16 "PNG48:$reference"
}

"$tools/make_quality_charts" "$work"
names=""
echo "$photos" | while read -r name package file; do
    [ -f "$references/$name.png" ] || make_reference "$(unpacked "$package")/$file" "$references/$name.png"
done
[ -f "$references/rose.png" ] || make_reference rose: "$references/rose.png"
for chart in hues ramps gradients; do cp "$work/chart-$chart.png" "$references/chart-$chart.png"; done
names="$(echo "$photos" | cut -d' ' -f1 | tr '\n' ' ')rose chart-hues chart-ramps chart-gradients"

# Each method's picture and its error. The peers as their users call them;
# netpbm with -norandom, so that its result is the same on every run.
measure() {
    "$tools/blurred_delta_e" "$1" "$2" --palette
}
results=$work/results.tsv
: > "$results"
for name in $names; do
    reference=$references/$name.png
    milliseconds=$("$tools/quality_dither" dither "$reference" "$outputs/$name.quorvel.png" "$timing_rounds")
    "$tools/quality_dither" nearest "$reference" "$outputs/$name.nearest.png"
    "$imagemagick" -quiet "$reference" -dither FloydSteinberg -remap "$palette" "PNG24:$outputs/$name.imagemagick.png"
    pngtopam "$reference" | pnmremap -fs -norandom -mapfile="$palette" 2>/dev/null | pnmtopng > "$outputs/$name.netpbm.png"
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$(measure "$reference" "$outputs/$name.nearest.png")" \
        "$(measure "$reference" "$outputs/$name.imagemagick.png")" "$(measure "$reference" "$outputs/$name.netpbm.png")" \
        "$(measure "$reference" "$outputs/$name.quorvel.png")" "$milliseconds" >> "$results"
done

awk -F '\t' -v rounds="$timing_rounds" '
BEGIN {
    print "Quality: mean Delta E*ab after a Gaussian blur of sigma 1 pixel, in linear light, against the picture before palette mapping (lower is better)"
    printf "%-16s %8s %12s %8s %8s %10s %10s %10s\n", "picture", "nearest", "ImageMagick", "netpbm", "Quorvel", "Q / IM", "Q / netpbm", "dither ms"
}
{
    n++
    ratio = $5 / $3
    printf "%-16s %8.3f %12.3f %8.3f %8.3f %10.3f %10.3f %10.2f\n", $1, $2, $3, $4, $5, ratio, $5 / $4, $6
    for (i = 2; i <= 5; i++) sum[i] += $i
    ratios += ratio; netpbm_ratios += $5 / $4
    if (ratio > worst) { worst = ratio; worst_name = $1 }
    times[n] = $6
}
END {
    printf "%-16s %8.3f %12.3f %8.3f %8.3f %10.3f %10.3f\n", "mean", sum[2] / n, sum[3] / n, sum[4] / n, sum[5] / n, ratios / n, netpbm_ratios / n
    # the median of the pictures'"'"' median times
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (times[j] < times[i]) { t = times[i]; times[i] = times[j]; times[j] = t }
    median = times[int((n + 1) / 2)]
    print ""
    printf "Target: Quorvel / ImageMagick at most 0.60 on average: %s (%.3f over %d pictures)\n", ratios / n <= 0.60 ? "met" : "NOT MET", ratios / n, n
    printf "Target: Quorvel / ImageMagick at most 0.85 on every picture: %s (worst %.3f, %s)\n", worst <= 0.85 ? "met" : "NOT MET", worst, worst_name
    printf "Target: the dither of one picture about 15 ms or less (one thread): %s (median %.2f ms, each the median of %d runs)\n", median <= 15 ? "met" : "NOT MET", median, rounds
}' "$results" | tee "$work/report.txt"

# The whole pipeline, from each picture's file: the photographs as the
# package ships them (JPEG, 2560 x 1600 and more), the rose as a PNG file, the
# charts as made. Quorvel's picture is its preview, the database read back;
# ImageMagick's the pipeline as users write it. Both against the same
# references as above.
pipeline_results=$work/pipeline.tsv
: > "$pipeline_results"
rm -f "$pipeline"/*
echo "$photos" | while read -r name package file; do
    cp "$(unpacked "$package")/$file" "$pipeline/$name.jpg"
done
"$imagemagick" rose: "PNG24:$pipeline/rose.png"
for chart in hues ramps gradients; do cp "$work/chart-$chart.png" "$pipeline/chart-$chart.png"; done
for name in $names; do
    source=$pipeline/$name.jpg
    [ -f "$source" ] || source=$pipeline/$name.png
    "$quorvel" --fit=crop --dither --preview "$source" > /dev/null
    "$imagemagick" -quiet "$source" -resize 160x160^ -gravity center -extent 160x160 -dither FloydSteinberg \
        -remap "$palette" "PNG24:$pipeline/$name.imagemagick.png"
    printf '%s\t%s\t%s\n' "$name" "$(measure "$references/$name.png" "$pipeline/$name.imagemagick.png")" \
        "$(measure "$references/$name.png" "$pipeline/$name.palm.png")" >> "$pipeline_results"
done

awk -F '\t' '
BEGIN {
    print ""
    print "Quality of the whole pipeline: quorvel --fit=crop --dither FILE against ImageMagick'"'"'s convert FILE -resize 160x160^"
    print "-gravity center -extent 160x160 -dither FloydSteinberg -remap palm.ppm, the same measure and references"
    printf "%-16s %12s %8s %10s\n", "picture", "ImageMagick", "Quorvel", "Q / IM"
}
{
    n++
    ratio = $3 / $2
    printf "%-16s %12.3f %8.3f %10.3f\n", $1, $2, $3, ratio
    sum[2] += $2; sum[3] += $3; ratios += ratio
    if (ratio > worst) { worst = ratio; worst_name = $1 }
}
END {
    printf "%-16s %12.3f %8.3f %10.3f\n", "mean", sum[2] / n, sum[3] / n, ratios / n
    print ""
    printf "Target: the pipeline'"'"'s Quorvel / ImageMagick at most 0.60 on average: %s (%.3f over %d pictures)\n", ratios / n <= 0.60 ? "met" : "NOT MET", ratios / n, n
    printf "Target: the pipeline'"'"'s Quorvel / ImageMagick at most 0.85 on every picture: %s (worst %.3f, %s)\n", worst <= 0.85 ? "met" : "NOT MET", worst, worst_name
}' "$pipeline_results" | tee -a "$work/report.txt"
