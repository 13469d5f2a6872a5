#!/bin/sh
# Measures the command-line tool of several git revisions side by side, to
# show what each change made for speed did: per file over set-1000 in one run
# and for one file as a whole process (each against the I/O floor, all tools
# and the floor alternating in the same rounds), the instructions per file
# and per one-file process (callgrind), and the anonymous memory for 1 and
# for 10,000 files. Run `make bench` once first, for the inputs and the
# benchmark programs.
#   sh bench/compare_revisions.sh REVISION...
set -eu
set -f
root=$(cd "$(dirname "$0")/.." && pwd)
tools=$root/build/native/bench
inputs=$root/build/bench/inputs
[ $# -ge 1 ] || { echo "usage: sh bench/compare_revisions.sh REVISION..." >&2; exit 2; }
[ -x "$tools/time_jobs" ] && [ -f "$inputs/inputs-complete" ] || { echo "compare_revisions: run make bench first" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for revision in "$@"; do
    short=$(git -C "$root" rev-parse --short "$revision^{commit}")
    echo "$short $(sh "$root/bench/build_revision.sh" "$short")" >> "$scratch/tools"
done

thousand=$(tr '\n' ' ' < "$inputs/set-1000/files.txt")
{
    while read -r short tool; do printf 'job %s\nrun %s %s\n' "$short" "$tool" "$thousand"; done < "$scratch/tools"
    printf 'job floor\nrun %s %s\n' "$tools/io_floor" "$thousand"
} > "$scratch/thousand.jobs"
{
    while read -r short tool; do printf 'job %s\nrun %s set-1/q00001.bmp\n' "$short" "$tool"; done < "$scratch/tools"
    printf 'job floor\nrun %s set-1/q00001.bmp\n' "$tools/io_floor"
} > "$scratch/one.jobs"
echo "compare_revisions: set-1000 in one run, 15 rounds; one file as a process, 301 rounds"
(cd "$inputs" && "$tools/time_jobs" 15 "$scratch/thousand.jobs") > "$scratch/thousand.tsv"
(cd "$inputs" && "$tools/time_jobs" 301 "$scratch/one.jobs") > "$scratch/one.tsv"

callgrind_total() {
    (cd "$inputs" && valgrind --tool=callgrind --callgrind-out-file="$scratch/cg" "$@" >/dev/null 2>&1) || :
    awk '/^totals:/ { print $2 }' "$scratch/cg"
}
anonymous() {
    for run in 1 2 3; do (cd "$inputs" && "$tools/peak_rss" "$@") | cut -f2; done | sort -n | sed -n 2p
}
hundred=$(cat "$inputs/set-100/files.txt")
ten_thousand=$(cat "$inputs/set-10000/files.txt")

median() { awk -F '\t' -v job="$2" '$1 == job { print $4 }' "$1"; }
floor_thousand=$(median "$scratch/thousand.tsv" floor)
floor_one=$(median "$scratch/one.tsv" floor)
echo
echo "| revision | change | set-1000, per file | × floor | one file, whole process | × floor | instructions per file | instructions, one-file process | anonymous KiB, 1 / 10,000 files |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
while read -r short tool; do
    per_file=$(median "$scratch/thousand.tsv" "$short")
    one=$(median "$scratch/one.tsv" "$short")
    conversion=$(callgrind_total --toggle-collect='ConvertBitmapFile(*' "$tool" $hundred)
    process=$(callgrind_total "$tool" set-1/q00001.bmp)
    awk -v r="$short" -v subject="$(git -C "$root" log -1 --format=%s "$short" | cut -c1-72)" \
        -v t="$per_file" -v ft="$floor_thousand" -v o="$one" -v fo="$floor_one" -v c="$conversion" -v p="$process" \
        -v a1="$(anonymous "$tool" set-1/q00001.bmp)" -v a10="$(anonymous "$tool" $ten_thousand)" '
    function thousands(n, s, grouped) {
        s = sprintf("%.0f", n); grouped = ""
        while (length(s) > 3) { grouped = "," substr(s, length(s) - 2) grouped; s = substr(s, 1, length(s) - 3) }
        return s grouped
    }
    BEGIN {
        printf("| %s | %s | %.0f µs | %.2f | %.2f ms | %.2f | %s | %s | %d / %d |\n",
               r, subject, t / 1000 * 1e6, t / ft, o * 1e3, o / fo, thousands(c / 100), thousands(p), a1, a10)
    }'
done < "$scratch/tools"
printf '| floor | the I/O floor | %s | 1.00 | %s | 1.00 | | | |\n' \
    "$(awk -v t="$floor_thousand" 'BEGIN { printf("%.0f µs", t / 1000 * 1e6) }')" \
    "$(awk -v t="$floor_one" 'BEGIN { printf("%.2f ms", t * 1e3) }')"
