#!/usr/bin/python3
"""The report of one run of make bench, made from what bench/run.sh and its
parts left in build/bench/parts: the run (run.tsv), each part's result
(status.tsv), and each part's figures (NAME/report.md) and targets
(NAME/targets.tsv: WHAT, TARGET, FIGURE, VERDICT and an optional NOTE,
tab-separated). It writes the report to REPORT and, given BENCHMARKS, puts
it there in place of the text between the two markers, so that BENCHMARKS.md
holds the report of one run and nothing of another.

    make_report.py PARTS REPORT [BENCHMARKS]

Exits 1 when a part's targets.tsv is not in that form (the report says
where).
"""

import datetime
import os
import sys

BEGIN = ("<!-- make bench writes what follows, up to the end marker, from one run (bench/run.sh, "
         "bench/make_report.py); do not edit it by hand -->")
END = "<!-- end of what make bench writes -->"
VERDICTS = ("met", "NOT MET", "not measured")
LOG_LINES = 20


def read_fields(path):
    with open(path, encoding="utf-8") as lines:
        return [line.rstrip("\n").split("\t") for line in lines if line.strip()]


def duration(seconds):
    return "%d s" % seconds if seconds < 120 else "%.1f min" % (seconds / 60)


def cell(text):
    return text.replace("|", "\\|")


def read_targets(path, problems):
    """The targets' rows, and the problems of the lines that are not targets."""
    rows = []
    if not os.path.exists(path):
        return rows
    for number, fields in enumerate(read_fields(path), 1):
        if len(fields) not in (4, 5) or fields[3] not in VERDICTS:
            problems.append("%s:%d: not WHAT, TARGET, FIGURE, VERDICT (%s) [, NOTE]" % (path, number, ", ".join(VERDICTS)))
            continue
        rows.append(fields + [""] * (5 - len(fields)))
    return rows


def targets_table(rows):
    noted = any(row[4] for row in rows)
    lines = ["Targets:", "", "| figure | target | this run | met? |" + (" note |" if noted else ""),
             "|---|---|---:|---|" + ("---|" if noted else "")]
    for what, target, figure, verdict, note in rows:
        shown = "**NOT MET**" if verdict == "NOT MET" else verdict
        lines.append("| %s | %s | %s | %s |" % (cell(what), cell(target), cell(figure), shown)
                     + (" %s |" % cell(note) if noted else ""))
    return lines


def log_tail(path):
    if not os.path.exists(path):
        return ["    (no log)"]
    with open(path, encoding="utf-8", errors="replace") as log:
        lines = log.read().splitlines()[-LOG_LINES:]
    return ["    " + line for line in lines] or ["    (the log is empty)"]


def tally(rows):
    if not rows:
        return "no targets"
    counts = [(sum(1 for row in rows if row[3] == verdict), verdict) for verdict in VERDICTS]
    return ", ".join("%d %s" % (count, "**NOT MET**" if verdict == "NOT MET" else verdict)
                     for count, verdict in counts if count)


def result_words(result, status, seconds, minutes):
    if result == "passed":
        return "passed"
    if result == "timed-out":
        return "**TIMED OUT** after %s minutes" % minutes
    if status == "0":
        return "**FAILED**: it wrote no report.md"
    return "**FAILED** (exit status %s after %s)" % (status, duration(int(seconds)))


def report(parts):
    run = dict(fields[:2] for fields in read_fields(os.path.join(parts, "run.tsv")) if len(fields) >= 2)
    listed = {fields[0]: fields for fields in read_fields(os.path.join(parts, "list.tsv"))}
    statuses = read_fields(os.path.join(parts, "status.tsv"))
    problems = []

    started = int(run["started_seconds"])
    finished = int(run.get("finished_seconds", started))
    ended = datetime.datetime.fromtimestamp(finished, datetime.timezone.utc).strftime("%H:%M UTC")
    machine = "%s, %s cores, %s" % (run.get("cpu") or "unknown processor", run.get("cores", "?"), run.get("memory", "?"))
    if run.get("hypervisor"):
        machine += ", a virtual machine under %s" % run["hypervisor"]
    machine += ", Linux %s" % run.get("kernel", "?")
    lines = [
        "## The report of one run",
        "",
        "Revision `%s`, %s to %s (%s), `JOBS=%s`." % (run.get("revision", "unknown"), run.get("started", "?"), ended,
                                                    duration(finished - started), run.get("jobs", "?")),
        "Machine: %s; load average over a minute %s at the start, %s at the end." % (
            machine, run.get("load_start", "?"), run.get("load_end", "?")),
        "",
        "| part | result | time | load at its start | targets |",
        "|---|---|---:|---:|---|",
    ]
    sections = []
    for name, result, status, seconds, load_before, _ in statuses:
        _, minutes, title, _ = listed[name]
        folder = os.path.join(parts, name)
        rows = read_targets(os.path.join(folder, "targets.tsv"), problems)
        lines.append("| %s | %s | %s | %s | %s |" % (cell(title), result_words(result, status, seconds, minutes),
                                                    duration(int(seconds)), load_before, tally(rows)))
        section = ["", "### " + title, ""]
        if result != "passed":
            section += [result_words(result, status, seconds, minutes) + ". The last lines of its log "
                        "(build/bench/parts/%s/log.txt):" % name, ""] + log_tail(os.path.join(folder, "log.txt"))
        figures = os.path.join(folder, "report.md")
        if os.path.exists(figures):
            with open(figures, encoding="utf-8") as text:
                section += ([""] if result != "passed" else []) + text.read().strip("\n").splitlines()
        if rows:
            section += [""] + targets_table(rows)
        sections += section
    for problem in problems:
        sections += ["", "**The report could not read a target:** " + cell(problem)]
    return "\n".join(lines + sections) + "\n", problems


def put_into(path, text):
    """The report in place of the one between the markers (at the end if there are none)."""
    with open(path, encoding="utf-8") as old:
        document = old.read()
    begins, ends = document.count(BEGIN), document.count(END)
    if (begins, ends) == (0, 0):
        document = document.rstrip("\n") + "\n\n" + BEGIN + "\n" + END + "\n"
    elif (begins, ends) != (1, 1) or document.index(BEGIN) > document.index(END):
        sys.exit("make_report: %s has not one pair of the report's markers in order; mend it by hand" % path)
    before, rest = document.split(BEGIN, 1)
    after = rest.split(END, 1)[1]
    temporary = path + ".new"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(before + BEGIN + "\n" + text + END + after)
    os.replace(temporary, path)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: make_report.py PARTS REPORT [BENCHMARKS]")
    text, problems = report(sys.argv[1])
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write(text)
    if len(sys.argv) == 4:
        put_into(sys.argv[3], text)
    for problem in problems:
        print("make_report: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
