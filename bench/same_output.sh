#!/bin/sh
# Checks that a change made for speed left the command-line tool's behaviour
# byte for byte as it was: builds the tool of git revision REVISION apart
# (bench/build_revision.sh), runs it and build/native/quorvel over
# every benchmark input set, and compares the printed lines, the exit status
# and every .pdb written. Run `make bench` once first, for the inputs and the
# current tool.
#   sh bench/same_output.sh REVISION
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
inputs=$root/build/bench/inputs
current=$root/build/native/quorvel

[ $# -eq 1 ] || { echo "usage: sh bench/same_output.sh REVISION" >&2; exit 2; }
[ -x "$current" ] && [ -f "$inputs/inputs-complete" ] || { echo "same_output: run make bench first" >&2; exit 2; }
revision=$(git -C "$root" rev-parse --short "$1^{commit}")
reference=$(sh "$root/bench/build_revision.sh" "$revision")

# The lines, the exit status and a digest of every database of one run, with
# the writable databases of earlier runs removed first so that each run shows
# only what it wrote itself. (The read-only ones belong to the mixed set.)
record() {
    tool=$1 set=$2 into=$3
    find "$inputs/$set" -name '*.pdb' -perm -u+w -delete
    status=0
    (cd "$inputs" && xargs -d '\n' "$tool" < "$set/files.txt") > "$into.lines" || status=$?
    echo "exit status $status" >> "$into.lines"
    (cd "$inputs" && find "$set" -name '*.pdb' -print0 | sort -z | xargs -0 sha256sum) > "$into.pdb"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
differences=0
for set in set-1 set-100 set-1000 set-10000 set-mixed; do
    record "$reference" "$set" "$scratch/reference"
    record "$current" "$set" "$scratch/current"
    if cmp -s "$scratch/reference.lines" "$scratch/current.lines" && cmp -s "$scratch/reference.pdb" "$scratch/current.pdb"; then
        echo "$set: same lines, exit status and $(wc -l < "$scratch/current.pdb") databases as $revision"
    else
        echo "$set: DIFFERS from $revision" >&2
        diff "$scratch/reference.lines" "$scratch/current.lines" | head -5 >&2 || true
        diff "$scratch/reference.pdb" "$scratch/current.pdb" | head -5 >&2 || true
        differences=1
    fi
done
exit $differences
