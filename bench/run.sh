#!/bin/sh
# make bench: runs the parts of the benchmark listed in bench/parts.txt, one
# after another, each bounded by its minutes; a part that fails or runs out
# of time is reported so and the next one still runs. Each part writes its
# figures into build/bench/parts/NAME/ (its tables in report.md, its targets
# in targets.tsv, its raw figures beside them; the runner keeps its output in
# log.txt). Then bench/make_report.py makes the report of the run,
# build/bench/report.md, and, when every part of the list ran, writes it into
# BENCHMARKS.md in place of the report there. Exits 1 when a part failed.
#   sh bench/run.sh [NAME...]     the named parts only, in the list's order
# For trying the runner itself: BENCH_PARTS (another list), BENCH_DIR
# (another folder than build/bench), BENCH_MARKDOWN (another BENCHMARKS.md).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
list=${BENCH_PARTS:-$root/bench/parts.txt}
bench=${BENCH_DIR:-$root/build/bench}
parts=$bench/parts
markdown=${BENCH_MARKDOWN:-$root/BENCHMARKS.md}
jobs=${JOBS:-2}
tab=$(printf '\t')

# The list as tab-separated fields, comments and blank lines left out.
mkdir -p "$parts"
awk -F '|' '/^[[:space:]]*(#|$)/ { next }
    { command = $0  # everything after the third "|": a command may hold "|" itself
      for (i = 1; i <= 3; i++) command = substr(command, index(command, "|") + 1)
      for (i = 1; i <= 3; i++) gsub(/^[[:space:]]+|[[:space:]]+$/, "", $i)
      gsub(/^[[:space:]]+|[[:space:]]+$/, "", command)
      if (NF < 4 || $1 !~ /^[a-z0-9-]+$/ || $2 !~ /^[0-9.]+$/ || $3 == "" || command == "") { print "bench: " FILENAME ":" FNR ": not NAME | MINUTES | TITLE | COMMAND" > "/dev/stderr"; exit 2 }
      print $1 "\t" $2 "\t" $3 "\t" command }' "$list" > "$parts/list.tsv"
for name in "$@"; do
    cut -f1 "$parts/list.tsv" | grep -qx -- "$name" || { echo "bench: no part named $name in $list" >&2; exit 2; }
done
selected() { [ $# -eq 0 ] && return 0; for wanted in "$@"; do [ "$wanted" = "$name" ] && return 0; done; return 1; }

load() { cut -d' ' -f1 /proc/loadavg; }
revision() {
    described=$(git -C "$root" describe --always --abbrev=7 2>/dev/null) || { echo unknown; return; }
    # The report rewrites BENCHMARKS.md, so that file alone does not make a tree dirty.
    if [ -n "$(git -C "$root" status --porcelain --untracked-files=no -- . ':(exclude)BENCHMARKS.md')" ]; then
        described="$described-dirty"
    fi
    echo "$described"
}
{
    printf 'revision\t%s\n' "$(revision)"
    printf 'started\t%s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')"
    printf 'started_seconds\t%s\n' "$(date +%s)"
    printf 'jobs\t%s\n' "$jobs"
    printf 'cpu\t%s\n' "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
    printf 'cores\t%s\n' "$(nproc)"
    printf 'memory\t%s\n' "$(awk '/^MemTotal:/ { printf("%.0f GiB", $2 / 1048576) }' /proc/meminfo)"
    printf 'hypervisor\t%s\n' "$(lscpu 2>/dev/null | sed -n 's/^Hypervisor vendor:[[:space:]]*//p')"
    printf 'kernel\t%s\n' "$(uname -r)"
    printf 'load_start\t%s\n' "$(load)"
} > "$parts/run.tsv"
: > "$parts/status.tsv"

# One part: its output shown and kept in its log, its result in status.tsv.
# timeout runs it in a process group of its own and, when the minutes are
# up, stops the whole group (TERM, then KILL 30 s later); tail shows the log
# until the part ends, even if something the part left running keeps the
# log open.
part=""
stop_part() { [ -n "$part" ] && kill -TERM "$part" 2>/dev/null; wait "$part" 2>/dev/null; exit 130; }
trap stop_part INT TERM
run_part() {
    name=$1 minutes=$2 title=$3 command=$4
    out=$parts/$name
    rm -rf "$out"
    mkdir -p "$out"
    echo "bench: $name, $title (stopped after $minutes minutes)"
    load_before=$(load)
    started=$(date +%s)
    (cd "$root" && exec env BENCH_OUT="$out" JOBS="$jobs" timeout --kill-after=30 "${minutes}m" sh -c "$command") \
        < /dev/null > "$out/log.txt" 2>&1 &
    part=$!
    tail -n +1 -f --pid="$part" "$out/log.txt" &
    shown=$!
    status=0
    wait "$part" || status=$?
    part=""
    wait "$shown" || :
    seconds=$(($(date +%s) - started))
    result=passed
    [ -f "$out/report.md" ] || result=failed  # a part that measured says what
    if [ "$status" -ne 0 ]; then
        result=failed
        # 124: timeout stopped it; 137: KILL after the TERM did not.
        if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
            awk -v s="$seconds" -v m="$minutes" 'BEGIN { exit !(s >= m * 60) }' && result=timed-out
        fi
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$result" "$status" "$seconds" "$load_before" "$(load)" >> "$parts/status.tsv"
    case $result in
    passed) echo "bench: $name passed ($seconds s)" ;;
    timed-out) echo "bench: $name TIMED OUT after $minutes minutes; the next part runs" ;;
    *) if [ "$status" -eq 0 ]; then why="it wrote no report.md"; else why="exit status $status"; fi
       echo "bench: $name FAILED ($why, $seconds s); the next part runs" ;;
    esac
}

all_ran=yes
while IFS=$tab read -r name minutes title command; do
    if selected "$@"; then run_part "$name" "$minutes" "$title" "$command"; else all_ran=no; fi
done < "$parts/list.tsv"
printf 'finished_seconds\t%s\nload_end\t%s\n' "$(date +%s)" "$(load)" >> "$parts/run.tsv"

echo
echo "bench: the parts of this run"
awk -F '\t' '{ printf("  %-16s %-10s %6d s%s\n", $1, $2 == "timed-out" ? "TIMED OUT" : $2 == "failed" ? "FAILED" : $2, $4,
                      $2 == "passed" ? "" : "  (see " parts "/" $1 "/log.txt)") }' parts="$parts" "$parts/status.tsv"
into=""
[ "$all_ran" = yes ] && into=$markdown
reported=yes
/usr/bin/python3 "$root/bench/make_report.py" "$parts" "$bench/report.md" ${into:+"$into"} || reported=no
if [ -n "$into" ]; then
    echo "bench: the report is in $bench/report.md and in $markdown"
else
    echo "bench: the report is in $bench/report.md ($markdown keeps the report of a whole run)"
fi
if [ "$reported" = no ] || grep -qv "${tab}passed$tab" "$parts/status.tsv"; then exit 1; fi
