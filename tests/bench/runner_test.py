#!/usr/bin/python3
"""make bench's runner (bench/run.sh) and its report (bench/make_report.py) on
small parts made up here: a part that fails, one that runs out of its minutes
and one that says nothing do not stop the parts after them; the exit status
says that one failed; the report shows each part's figures, targets and
failure, and replaces only the text between BENCHMARKS.md's markers, and
only after a run of every part.

    runner_test.py RUN_SH
"""

import os
import subprocess
import sys
import tempfile

RUN = sys.argv[1]
BEGIN = ("<!-- make bench writes what follows, up to the end marker, from one run (bench/run.sh, "
         "bench/make_report.py); do not edit it by hand -->")
END = "<!-- end of what make bench writes -->"

# name | minutes | title | command, as bench/parts.txt has them. The slow part
# leaves a process of its own running, whose number it writes down.
PARTS = r"""
# made-up parts
first  | 1    | The first part   | printf '| size | time |\n|---:|---:|\n| 1 | 1.5 ms |\n' > "$BENCH_OUT/report.md"; printf 'a time\tat most 2 ms\t1.5 ms\tmet\t\na count\tat least 3\t2\tNOT MET\tslow hour\n' > "$BENCH_OUT/targets.tsv"
broken | 1    | A broken part    | echo 'half a table' > "$BENCH_OUT/report.md"; echo 'the peer is missing' >&2; exit 3
slow   | 0.02 | A slow part      | sleep 300 & echo $! > "$BENCH_OUT/../slow.pid"; wait
silent | 1    | A silent part    | true
last   | 1    | The last part    | echo 'Nothing measured.' > "$BENCH_OUT/report.md"
"""
HAND_WRITTEN_BEFORE = "# Benchmarks\n\nHow to run them.\n\n"
HAND_WRITTEN_AFTER = "\n## Decisions\n\nOne line each.\n"
OLD_REPORT = HAND_WRITTEN_BEFORE + BEGIN + "\nthe figures of an older run\n" + END + "\n" + HAND_WRITTEN_AFTER

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(folder, *names, parts=PARTS):
    with open(os.path.join(folder, "parts.txt"), "w") as out:
        out.write(parts)
    with open(os.path.join(folder, "BENCHMARKS.md"), "w") as out:
        out.write(OLD_REPORT)
    environment = dict(os.environ, BENCH_PARTS=os.path.join(folder, "parts.txt"), BENCH_DIR=os.path.join(folder, "bench"),
                       BENCH_MARKDOWN=os.path.join(folder, "BENCHMARKS.md"))
    done = subprocess.run(["sh", RUN, *names], env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=240)
    with open(os.path.join(folder, "BENCHMARKS.md")) as document:
        return done, document.read()


def results(folder):
    with open(os.path.join(folder, "bench", "parts", "status.tsv")) as status:
        return [tuple(line.split("\t")[:3]) for line in status.read().splitlines()]


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


# Every part: the failures are reported and the parts after them still run.
with tempfile.TemporaryDirectory() as folder:
    done, document = run(folder)
    check(done.returncode == 1, "a run with failed parts exits with %d, not 1:\n%s" % (done.returncode, done.stdout))
    check(results(folder) == [("first", "passed", "0"), ("broken", "failed", "3"), ("slow", "timed-out", "124"),
                              ("silent", "failed", "0"), ("last", "passed", "0")],
          "the parts' results: %s" % results(folder))
    pid_file = os.path.join(folder, "bench", "parts", "slow.pid")
    if os.path.exists(pid_file):
        with open(pid_file) as pid:
            check(not alive(int(pid.read())), "the process the slow part left running still runs after its minutes")
    else:
        check(False, "the slow part did not run")
    check(document.startswith(HAND_WRITTEN_BEFORE + BEGIN + "\n") and document.endswith(END + "\n" + HAND_WRITTEN_AFTER),
          "the text around the markers changed:\n" + document)
    check("an older run" not in document, "the older report is still there")
    for expected in ["| 1 | 1.5 ms |",                                  # a part's own table
                     "| a count | at least 3 | 2 | **NOT MET** | slow hour |",  # its targets
                     "| The first part | passed | ",                  # the summary
                     "1 met, 1 **NOT MET**",
                     "**FAILED** (exit status 3 ",
                     "    the peer is missing",                       # the failure's log
                     "half a table",                                  # what the failed part wrote
                     "**TIMED OUT** after 0.02 minutes",
                     "**FAILED**: it wrote no report.md",
                     "### The last part\n\nNothing measured."]:
        check(expected in document, "the report lacks %r:\n%s" % (expected, document))
    with open(os.path.join(folder, "bench", "report.md")) as report:
        check(BEGIN + "\n" + report.read() + END in document, "build/bench/report.md is not what BENCHMARKS.md got")

# Some parts only: the report of the run, and BENCHMARKS.md left as it was.
with tempfile.TemporaryDirectory() as folder:
    done, document = run(folder, "last", "first")
    check(done.returncode == 0, "a run whose parts passed exits with %d:\n%s" % (done.returncode, done.stdout))
    check(results(folder) == [("first", "passed", "0"), ("last", "passed", "0")], "the parts' results: %s" % results(folder))
    check(document == OLD_REPORT, "a run of some parts changed BENCHMARKS.md")
    with open(os.path.join(folder, "bench", "report.md")) as report:
        check("Nothing measured." in report.read(), "the report of some parts lacks their figures")

# A target line the report cannot read fails the run; a part that is not listed is refused.
with tempfile.TemporaryDirectory() as folder:
    done, _ = run(folder, parts="odd | 1 | Odd | echo x > \"$BENCH_OUT/report.md\"; printf 'a\\tb\\tc\\tfine\\n' > \"$BENCH_OUT/targets.tsv\"\n")
    check(done.returncode == 1 and "targets.tsv:1: not WHAT, TARGET, FIGURE, VERDICT" in done.stdout,
          "a target whose verdict is not met, NOT MET or not measured passed (%d):\n%s" % (done.returncode, done.stdout))
    done, document = run(folder, "nonesuch")
    check(done.returncode == 2 and "no part named nonesuch" in done.stdout and document == OLD_REPORT,
          "an unknown part gave %d:\n%s" % (done.returncode, done.stdout))

for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
