#!/bin/sh
# The default mode's part of make bench: how the command-line tool converting
# bitmaps compares with the least file I/O its job needs and with the tools
# people use today. It writes the input sets once, checks that the tool
# converts them right, then times, counts instructions and measures peak
# memory, and writes its tables (report.md), its targets (targets.tsv) and
# its raw figures (all.tsv, the jobs, callgrind's outputs) into BENCH_OUT
# (build/bench/parts/default-mode). BENCHMARKS.md explains every figure.
# About five minutes here, a third of it ImageMagick.
set -eu
set -f  # the file lists are split into words, never globbed

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/build/bench
tools=$root/build/native/bench  # built with the native tree
inputs=$bench/inputs
results=${BENCH_OUT:-$bench/parts/default-mode}
quorvel=$root/build/native/quorvel
jobs=${JOBS:-2}

# Rounds of each measurement: enough for a steady median, few enough for the
# whole run to stay within minutes. A process per file is sampled: every
# file of a set is alike, and ImageMagick takes a tenth of a second for one.
one_run_rounds() { case $1 in set-1) echo 301 ;; set-100) echo 41 ;; set-10000) echo 7 ;; *) echo 21 ;; esac; }
per_process_rounds() { case $1 in set-1) echo 21 ;; *) echo 5 ;; esac; }
per_process_sample=100
imagemagick_sample=20

[ -x "$quorvel" ] && [ -x "$tools/time_jobs" ] || { echo "bench: build/native is not built; run make bench" >&2; exit 2; }
mkdir -p "$bench"  # a fresh clone has only build/native so far

if [ ! -f "$inputs/inputs-complete" ] || [ "$tools/make_bench_inputs" -nt "$inputs/inputs-complete" ]; then
    echo "bench: writing the input sets (build/bench/inputs, about 330 MB)"
    rm -rf "$inputs"
    "$tools/make_bench_inputs" "$inputs"
fi
mkdir -p "$results"
all="$results/all.tsv"
: > "$all"

# The peers, where installed. /usr/local/bin/convert on some machines is not
# ImageMagick, so only ImageMagick's own binary is taken.
netpbm=""
if command -v bmptopnm >/dev/null && command -v pnmremap >/dev/null && command -v pnmtopalm >/dev/null; then
    netpbm="$(command -v bmptopnm) $(command -v pnmremap) $(command -v pnmtopalm)"
fi
imagemagick=""
for candidate in /usr/bin/convert-im6.q16 /usr/bin/convert; do
    real=$(readlink -f "$candidate" 2>/dev/null) || continue
    if [ -x "$real" ] && "$real" -version 2>/dev/null | grep -q ImageMagick; then
        imagemagick=$real
        break
    fi
done

# --- The tool must do the job right before its time means anything.
check_set() {
    set=$1 expected_done=$2 expected_status=$3
    find "$inputs/$set" -name '*.pdb' -perm -u+w -delete
    status=0
    (cd "$inputs" && "$quorvel" $(cat "$set/files.txt")) > "$results/$set.lines" || status=$?
    entries=$(wc -l < "$inputs/$set/files.txt")
    lines=$(wc -l < "$results/$set.lines")
    done_lines=$(grep -c '^○ ' "$results/$set.lines" || true)
    written=$(find "$inputs/$set" -name '*.pdb' -size 25704c | wc -l)
    if [ "$status" -ne "$expected_status" ] || [ "$lines" -ne "$entries" ] ||
       [ "$done_lines" -ne "$expected_done" ] || [ "$written" -ne "$expected_done" ]; then
        echo "bench: the tool did not convert $set right: exit status $status, $lines lines for $entries files," \
             "$done_lines converted, $written databases of 25,704 bytes (expected $expected_done)" >&2
        exit 1
    fi
}
echo "bench: checking the tool's lines, exit status and databases on every set"
for n in 1 100 1000 10000; do check_set "set-$n" "$n" 0; done
check_set set-mixed 700 1

# --- Timing. time_jobs alternates the order of the jobs from round to round.
time_jobs() {
    set=$1 mode=$2 rounds=$3 jobfile=$4
    (cd "$inputs" && "$tools/time_jobs" "$rounds" "$jobfile") | sed "s/^/time\t$set\t$mode\t/" >> "$all"
}

# Every file of the set in one run of the tool, and the files that convert
# (all but the mixed set's failures, which need no output) in one run of the
# floor; for the sets of valid files also in one run of io_same_calls, the
# tool's own file system calls without its computing.
one_run() {
    set=$1
    files=$(tr '\n' ' ' < "$inputs/$set/files.txt")
    converts=$(tr '\n' ' ' < "$inputs/$set/converts.txt")
    jobfile="$results/$set.one-run.jobs"
    printf 'job quorvel\nrun %s %s\njob floor\nrun %s %s\n' "$quorvel" "$files" "$tools/io_floor" "$converts" > "$jobfile"
    [ "$set" = set-mixed ] || printf 'job same-calls\nrun %s %s\n' "$tools/io_same_calls" "$files" >> "$jobfile"
    echo "bench: $set, all files in one run, $(one_run_rounds "$set") rounds"
    time_jobs "$set" one-run "$(one_run_rounds "$set")" "$jobfile"
}

# A sample of the set, one process per file: the tool, the floor, a process
# that does nothing, netpbm's pipeline and ImageMagick, and the floor over the
# same sample in one run.
per_process() {
    set=$1
    total=$(wc -l < "$inputs/$set/files.txt")
    count=$per_process_sample
    [ "$total" -lt "$count" ] && count=$total
    sample=$(awk -v step=$((total / count)) 'NR % step == 0' "$inputs/$set/files.txt" | head -n "$count")
    jobfile="$results/$set.per-process.jobs"
    {
        echo "job quorvel"
        for f in $sample; do echo "run $quorvel $f"; done
        echo "job floor"
        for f in $sample; do echo "run $tools/io_floor $f"; done
        echo "job empty"
        for f in $sample; do echo "run $tools/empty_process $f"; done
        echo "job floor-one-run"
        echo "run $tools/io_floor" $sample
        if [ -n "$netpbm" ]; then
            set -- $netpbm
            echo "job netpbm"
            for f in $sample; do
                echo "run $1 $f | $2 -mapfile=palm-palette.ppm | $3 -depth 8 > ${f%.bmp}.netpbm.palm"
            done
        fi
        if [ -n "$imagemagick" ]; then
            echo "job imagemagick"
            for f in $(printf '%s\n' $sample | head -n "$imagemagick_sample"); do
                echo "run $imagemagick $f -dither None -remap palm-palette.ppm palm:${f%.bmp}.im.palm"
            done
        fi
    } > "$jobfile"
    echo "bench: $set, one process per file over $count files, $(per_process_rounds "$set") rounds"
    time_jobs "$set" per-process "$(per_process_rounds "$set")" "$jobfile"
}

# set-1000 once more with no outputs there before each run, as for files
# never converted before: creating a file costs otherwise than replacing one.
first_conversion() {
    files=$(tr '\n' ' ' < "$inputs/set-1000/files.txt")
    jobfile="$results/set-1000-new.one-run.jobs"
    for job in "quorvel $quorvel" "floor $tools/io_floor" "same-calls $tools/io_same_calls"; do
        set -- $job
        printf 'job %s\nbefore find set-1000 -name *.pdb -delete\nrun %s %s\n' "$1" "$2" "$files"
    done > "$jobfile"
    echo "bench: set-1000 into new outputs, all files in one run, $(one_run_rounds set-1000) rounds"
    time_jobs set-1000-new one-run "$(one_run_rounds set-1000)" "$jobfile"
}

for set in set-1 set-100 set-1000 set-10000 set-mixed; do one_run "$set"; done
first_conversion
for set in set-1 set-100 set-1000 set-10000; do per_process "$set"; done

# --- Instructions, counted by callgrind: the same for the same binary and
# files whatever else the machine does.
# The tool exits with 1 for the mixed set, so valgrind's status says nothing;
# a missing total does.
callgrind_total() {
    out=$1
    shift
    (cd "$inputs" && valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>"$out.log") || :
    total=$(awk '/^totals:/ { print $2 }' "$out" 2>/dev/null)
    [ -n "$total" ] || { echo "bench: callgrind gave no total, see $out.log" >&2; exit 1; }
    echo "$total"
}
echo "bench: counting instructions with callgrind"
hundred=$(cat "$inputs/set-100/files.txt")
mixed=$(cat "$inputs/set-mixed/files.txt")
conversion=$(callgrind_total "$results/conversion.callgrind" --toggle-collect='ConvertBitmapFile(*' "$quorvel" $hundred)
conversion_mixed=$(callgrind_total "$results/conversion-mixed.callgrind" --toggle-collect='ConvertBitmapFile(*' "$quorvel" $mixed)
reference=$(callgrind_total "$results/reference.callgrind" --toggle-collect='LookUpPixels*' "$tools/lookup_reference" $hundred)
process_quorvel=$(callgrind_total "$results/process-quorvel.callgrind" "$quorvel" set-1/q00001.bmp)
process_floor=$(callgrind_total "$results/process-floor.callgrind" "$tools/io_floor" set-1/q00001.bmp)
printf 'count\tconversion-100\t%s\ncount\tconversion-mixed\t%s\ncount\treference-100\t%s\n' \
    "$conversion" "$conversion_mixed" "$reference" >> "$all"
printf 'count\tprocess-quorvel\t%s\ncount\tprocess-floor\t%s\n' "$process_quorvel" "$process_floor" >> "$all"

# --- Peak memory: the peak resident size and the anonymous memory at exit,
# from the middle one of three runs.
peak() {
    for run in 1 2 3; do (cd "$inputs" && "$tools/peak_rss" "$@") | cut -f1,2; done | sort -n -k2 | sed -n 2p
}
echo "bench: measuring peak memory"
ten_thousand=$(cat "$inputs/set-10000/files.txt")
printf 'rss\tquorvel\t1\t%s\n' "$(peak "$quorvel" set-1/q00001.bmp)" >> "$all"
printf 'rss\tquorvel\t10000\t%s\n' "$(peak "$quorvel" $ten_thousand)" >> "$all"
printf 'rss\tfloor\t1\t%s\n' "$(peak "$tools/io_floor" set-1/q00001.bmp)" >> "$all"
printf 'rss\tfloor\t10000\t%s\n' "$(peak "$tools/io_floor" $ten_thousand)" >> "$all"

# --- The report.
filesystem=$(findmnt -n -o SOURCE,FSTYPE,OPTIONS --target "$bench" 2>/dev/null | head -n 1 | tr -s ' ')
if [ -n "$imagemagick" ]; then
    imagemagick_version="$imagemagick, $("$imagemagick" -version | sed -n 's/^Version: //p' | cut -d' ' -f1-3)"
fi
{
    echo "Tools: netpbm ${netpbm:-not installed}; ImageMagick ${imagemagick_version:-not installed}." \
         "build/ on ${filesystem:-an unknown file system}."
    echo
    awk -v targets="$results/targets.tsv" -f "$root/bench/default_mode_report.awk" "$all"
} > "$results/report.md"
cat "$results/report.md"
