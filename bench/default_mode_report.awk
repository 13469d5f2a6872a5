# Turns the figures that bench/run.sh gathered (build/bench/results/all.tsv)
# into the report: the tables, the instruction counts, the peak memory, and
# each target met or missed. Rows of the input, tab-separated:
#   time  SET  MODE  JOB  RUNS  ROUNDS  MEDIAN_S  MIN_S  MAX_RSS_KIB  FAILED_RUNS  MEDIAN_CPU_S
#   count KEY  INSTRUCTIONS
#   rss   PROGRAM  FILES  PEAK_RSS_KIB  ANONYMOUS_AT_EXIT_KIB (-1: not measured)

BEGIN { FS = "\t" }

$1 == "time" {
    key = $2 SUBSEP $3 SUBSEP $4
    runs[key] = $5; rounds[key] = $6; median[key] = $7; fastest[key] = $8; failed[key] = $10; cpu[key] = $11
}
$1 == "count" { count[$2] = $3 }
$1 == "rss" { rss[$2, $3] = $4; anonymous[$2, $3] = $5 }

function files(set) { return set == "set-mixed" ? 1000 : set == "set-1000-new" ? 1000 : substr(set, 5) + 0 }
function shown(set) { return set == "set-1000-new" ? "set-1000, new outputs" : set }
# The mixed set's floor writes only the 700 files that convert; its time is
# still divided by the 1,000 entries, so that the ratio compares whole runs.
function has(set, mode, job) { return (set SUBSEP mode SUBSEP job) in median }
function seconds(set, mode, job) { return median[set, mode, job] }
function cpu_ratio(set, mode, a, b) { return cpu[set, mode, a] / cpu[set, mode, b] }

# Seconds per file: a job of one run over all files, or of one run per file.
function per_file(set, mode, job, k) {
    k = set SUBSEP mode SUBSEP job
    if (mode == "one-run") return median[k] / files(set)
    if (job == "floor-one-run") return median[k] / runs[set, mode, "quorvel"]
    return median[k] / runs[k]
}

function duration(s) {
    if (s >= 0.1) return sprintf("%.0f ms", s * 1e3)
    if (s >= 0.001) return sprintf("%.2f ms", s * 1e3)
    return sprintf("%.0f µs", s * 1e6)
}
function ratio(x) { return x >= 100 ? sprintf("%.0f", x) : x >= 10 ? sprintf("%.1f", x) : sprintf("%.2f", x) }
function thousands(n, s, grouped) {
    s = sprintf("%.0f", n); grouped = ""
    while (length(s) > 3) { grouped = "," substr(s, length(s) - 2) grouped; s = substr(s, 1, length(s) - 3) }
    return s grouped
}
function met(ok) { return ok ? "met" : "NOT MET" }

# Runs that exited with an unexpected status make a figure suspect.
function check_failures(set, mode, job, expected, k) {
    k = set SUBSEP mode SUBSEP job
    expected = (set == "set-mixed" && job == "quorvel") ? rounds[k] : 0
    if (failed[k] != expected) warnings = warnings sprintf("warning: %s, %s, %s: %d runs exited with an unexpected status\n", set, mode, job, failed[k])
}

END {
    split("set-1 set-100 set-1000 set-1000-new set-10000 set-mixed", sets, " ")
    for (k in median) { split(k, part, SUBSEP); check_failures(part[1], part[2], part[3]) }

    print "Per file, median of the rounds (wall time; \"in processor time\": the same ratio in user and system time,"
    print "which leaves out waits for a processor that others keep busy). quorvel and the I/O floor take all"
    print "files of the set in one run; netpbm and ImageMagick take one file per run (no way to give them"
    print "many), on a sample of the set, and their × floor is against the floor over the same sample in the"
    print "same rounds. \"same calls\": io_same_calls, the tool's file system calls without its computing."
    print "Every run replaces the outputs of the round before (written out to disk in between), except"
    print "\"set-1000, new outputs\", whose outputs are removed before each run."
    print ""
    print "set-mixed: quorvel takes all 1,000 entries, the floor the 700 that convert; both per entry."
    print ""
    print "| set | files | quorvel | I/O floor | quorvel × floor | in processor time | same calls × floor | netpbm | netpbm × floor | ImageMagick | ImageMagick × floor |"
    print "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    for (i = 1; i in sets; ++i) {
        s = sets[i]
        if (!has(s, "one-run", "quorvel")) continue
        q = per_file(s, "one-run", "quorvel"); f = per_file(s, "one-run", "floor")
        line = sprintf("| %s | %s | %s | %s | %s | %s |", shown(s), thousands(files(s)), duration(q), duration(f), ratio(q / f),
                       ratio(cpu_ratio(s, "one-run", "quorvel", "floor")))
        if (has(s, "one-run", "same-calls")) line = line sprintf(" %s |", ratio(per_file(s, "one-run", "same-calls") / f))
        else line = line " — |"
        if (has(s, "per-process", "netpbm")) {
            n = per_file(s, "per-process", "netpbm"); pf = per_file(s, "per-process", "floor-one-run")
            line = line sprintf(" %s | %s |", duration(n), ratio(n / pf))
        } else line = line " — | — |"
        if (has(s, "per-process", "imagemagick")) {
            m = per_file(s, "per-process", "imagemagick"); pf = per_file(s, "per-process", "floor-one-run")
            line = line sprintf(" %s | %s |", duration(m), ratio(m / pf))
        } else line = line " — | — |"
        print line
    }
    print ""
    print "One process per file, on a sample of each set, median of the rounds:"
    print ""
    print "| set | files timed | empty process | I/O floor | quorvel | quorvel × floor | in processor time | netpbm ÷ quorvel | netpbm ÷ empty process | ImageMagick ÷ quorvel |"
    print "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    least_im = 1e9
    for (i = 1; i in sets; ++i) {
        s = sets[i]
        if (!has(s, "per-process", "quorvel")) continue
        q = per_file(s, "per-process", "quorvel"); f = per_file(s, "per-process", "floor")
        e = per_file(s, "per-process", "empty")
        line = sprintf("| %s | %d | %s | %s | %s | %s | %s |", s, runs[s, "per-process", "quorvel"], duration(e), duration(f), duration(q), ratio(q / f),
                       ratio(cpu_ratio(s, "per-process", "quorvel", "floor")))
        if (has(s, "per-process", "netpbm")) {
            x = per_file(s, "per-process", "netpbm") / q
            line = line sprintf(" %s | %s |", ratio(x), ratio(per_file(s, "per-process", "netpbm") / e))
        } else line = line " — | — |"
        if (has(s, "per-process", "imagemagick")) {
            x = per_file(s, "per-process", "imagemagick") / q
            if (x < least_im) least_im = x
            line = line sprintf(" %s |", ratio(x))
        } else line = line " — |"
        print line
    }

    conversion = count["conversion-100"] / 100
    reference = count["reference-100"] / 100
    print ""
    print "Instructions (callgrind, user space):"
    printf("- the conversion, per file of set-100 (ConvertBitmapFile with its log line): %s\n", thousands(conversion))
    printf("- the lookup-only reference, per file of set-100 (25,600 × load pixel, load its map entry, store): %s\n", thousands(reference))
    printf("- the conversion ÷ the reference: %s\n", ratio(conversion / reference))
    printf("- the conversion, per entry of set-mixed (failures, Japanese names, run-length files included): %s\n", thousands(count["conversion-mixed"] / 1000))
    printf("- one file as a whole process: quorvel %s, the I/O floor %s\n", thousands(count["process-quorvel"]), thousands(count["process-floor"]))

    print ""
    print "Memory, the middle one of 3 runs (KiB):"
    print ""
    print "| program | files in one run | peak resident (ru_maxrss) | anonymous at exit |"
    print "|---|---:|---:|---:|"
    split("quorvel floor", programs, " ")
    for (p = 1; p in programs; ++p)
        for (n = 1; n <= 10000; n *= 10000)
            printf("| %s | %s | %s | %s |\n", programs[p] == "floor" ? "I/O floor" : "quorvel", thousands(n),
                   thousands(rss[programs[p], n]), anonymous[programs[p], n] < 0 ? "not measured" : thousands(anonymous[programs[p], n]))
    print ""
    print "The 10,000 paths themselves take the floor's growth; the resident size also counts file pages,"
    print "whose number varies by some 100 KiB from run to run with the page cache."
    measured_anonymous = anonymous["quorvel", 1] >= 0 && anonymous["quorvel", 10000] >= 0
    growth = (anonymous["quorvel", 10000] - anonymous["floor", 10000]) - (anonymous["quorvel", 1] - anonymous["floor", 1])

    one_thousand = seconds("set-1000", "one-run", "quorvel") / seconds("set-1000", "one-run", "floor")
    one_process = seconds("set-1", "one-run", "quorvel") / seconds("set-1", "one-run", "floor")
    one_thousand_fastest = fastest["set-1000", "one-run", "quorvel"] / fastest["set-1000", "one-run", "floor"]
    new_thousand = seconds("set-1000-new", "one-run", "quorvel") / seconds("set-1000-new", "one-run", "floor")
    new_thousand_fastest = fastest["set-1000-new", "one-run", "quorvel"] / fastest["set-1000-new", "one-run", "floor"]
    one_process_fastest = fastest["set-1", "one-run", "quorvel"] / fastest["set-1", "one-run", "floor"]
    print ""
    print "Targets:"
    printf("- 1,000 files in one run into new outputs, at most 1.3 × the I/O floor per file: %s × (%s; fastest rounds %s ×, processor time %s ×)\n",
           ratio(new_thousand), met(new_thousand <= 1.3), ratio(new_thousand_fastest),
           ratio(cpu_ratio("set-1000-new", "one-run", "quorvel", "floor")))
    printf("- 1,000 files in one run replacing outputs, at most 1.2 × the I/O floor per file: %s × (%s; fastest rounds %s ×, processor time %s ×)\n",
           ratio(one_thousand), met(one_thousand <= 1.2), ratio(one_thousand_fastest),
           ratio(cpu_ratio("set-1000", "one-run", "quorvel", "floor")))
    printf("- one file as a whole process, at most 1.1 × the floor's whole process: %s × (%s; fastest rounds %s ×, processor time %s ×)\n",
           ratio(one_process), met(one_process <= 1.1), ratio(one_process_fastest), ratio(cpu_ratio("set-1", "one-run", "quorvel", "floor")))
    if (least_im < 1e9) printf("- one file per process, at least 100 × faster than ImageMagick: %s × on the least favourable set (%s)\n", ratio(least_im), met(least_im >= 100))
    else print "- one file per process, at least 100 × faster than ImageMagick: ImageMagick not installed, not measured"
    printf("- instructions per file within 3 × of the lookup-only reference: %s × (%s)\n", ratio(conversion / reference), met(conversion / reference <= 3))
    if (measured_anonymous)
        printf("- peak memory the same for 1 and 10,000 files: quorvel's anonymous memory grows by %d KiB, the floor's by %d KiB (the paths); %d KiB apart (%s, within 8 KiB)\n",
               anonymous["quorvel", 10000] - anonymous["quorvel", 1], anonymous["floor", 10000] - anonymous["floor", 1], growth,
               met(growth <= 8 && growth >= -8))
    else
        print "- peak memory the same for 1 and 10,000 files: not measured (ptrace refused, so no anonymous memory at exit)"
    if (warnings != "") { print ""; printf("%s", warnings) }
}
