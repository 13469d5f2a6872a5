# The default mode's tables (Markdown, on standard output) and its targets
# (tab-separated lines into the file named by -v targets: what, target, this
# run's figure, met or NOT MET, a note) from the figures that
# bench/default_mode.sh gathered (all.tsv). Rows of the input, tab-separated:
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
    if (failed[k] != expected) warnings = warnings sprintf("Warning: %s, %s, %s: %d runs exited with an unexpected status.\n", set, mode, job, failed[k])
}

# One line of targets.tsv.
function target(what, bound, figure, ok, note) { printf("%s\t%s\t%s\t%s\t%s\n", what, bound, figure, met(ok), note) > targets }

END {
    split("set-1 set-100 set-1000 set-1000-new set-10000 set-mixed", sets, " ")
    for (k in median) { split(k, part, SUBSEP); check_failures(part[1], part[2], part[3]) }

    print "Per file, the median of the rounds: quorvel and the I/O floor take all the files of the set in one run;"
    print "netpbm and ImageMagick one file a process, on a sample of the set, against the floor over the same"
    print "sample. \"× floor\" in wall time; \"in processor time\": the same ratio in user and system time."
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
    print "One process per file, on a sample of each set; per file, the median of the rounds:"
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
            if (x < least_im) { least_im = x; least_set = s }
            line = line sprintf(" %s |", ratio(x))
        } else line = line " — |"
        print line
    }

    conversion = count["conversion-100"] / 100
    reference = count["reference-100"] / 100
    print ""
    print "Instructions, counted by callgrind (user space):"
    print ""
    print "| what | instructions |"
    print "|---|---:|"
    printf("| the conversion, per file of set-100 (ConvertBitmapFile with its log line) | %s |\n", thousands(conversion))
    printf("| the lookup-only reference, per file of set-100 | %s |\n", thousands(reference))
    printf("| the conversion, per entry of set-mixed | %s |\n", thousands(count["conversion-mixed"] / 1000))
    printf("| one file as a whole process: quorvel | %s |\n", thousands(count["process-quorvel"]))
    printf("| one file as a whole process: the I/O floor | %s |\n", thousands(count["process-floor"]))

    print ""
    print "Memory, the middle one of 3 runs:"
    print ""
    print "| program | files in one run | peak resident (ru_maxrss) | anonymous at exit |"
    print "|---|---:|---:|---:|"
    split("quorvel floor", programs, " ")
    for (p = 1; p in programs; ++p)
        for (n = 1; n <= 10000; n *= 10000)
            printf("| %s | %s | %s KiB | %s |\n", programs[p] == "floor" ? "I/O floor" : "quorvel", thousands(n),
                   thousands(rss[programs[p], n]), anonymous[programs[p], n] < 0 ? "not measured" : thousands(anonymous[programs[p], n]) " KiB")
    if (warnings != "") { print ""; printf("%s", warnings); failed_runs = 1 }

    measured_anonymous = anonymous["quorvel", 1] >= 0 && anonymous["quorvel", 10000] >= 0
    growth = (anonymous["quorvel", 10000] - anonymous["floor", 10000]) - (anonymous["quorvel", 1] - anonymous["floor", 1])
    one_thousand = seconds("set-1000", "one-run", "quorvel") / seconds("set-1000", "one-run", "floor")
    one_process = seconds("set-1", "one-run", "quorvel") / seconds("set-1", "one-run", "floor")
    one_thousand_fastest = fastest["set-1000", "one-run", "quorvel"] / fastest["set-1000", "one-run", "floor"]
    new_thousand = seconds("set-1000-new", "one-run", "quorvel") / seconds("set-1000-new", "one-run", "floor")
    new_thousand_fastest = fastest["set-1000-new", "one-run", "quorvel"] / fastest["set-1000-new", "one-run", "floor"]
    one_process_fastest = fastest["set-1", "one-run", "quorvel"] / fastest["set-1", "one-run", "floor"]

    target("1,000 files in one run into new outputs, per file, × the I/O floor", "at most 1.3 ×", ratio(new_thousand) " ×",
           new_thousand <= 1.3, sprintf("fastest rounds %s ×, processor time %s ×", ratio(new_thousand_fastest),
                                        ratio(cpu_ratio("set-1000-new", "one-run", "quorvel", "floor"))))
    target("1,000 files in one run replacing outputs, per file, × the I/O floor", "at most 1.2 ×", ratio(one_thousand) " ×",
           one_thousand <= 1.2, sprintf("fastest rounds %s ×, processor time %s ×", ratio(one_thousand_fastest),
                                        ratio(cpu_ratio("set-1000", "one-run", "quorvel", "floor"))))
    target("one file as a whole process, × the floor's whole process", "at most 1.1 ×", ratio(one_process) " ×",
           one_process <= 1.1, sprintf("fastest rounds %s ×, processor time %s ×", ratio(one_process_fastest),
                                       ratio(cpu_ratio("set-1", "one-run", "quorvel", "floor"))))
    if (least_im < 1e9)
        target("one file per process, × faster than ImageMagick", "at least 100 ×", ratio(least_im) " ×", least_im >= 100,
               "the least favourable set, " least_set)
    else
        printf("one file per process, × faster than ImageMagick\tat least 100 ×\t—\tnot measured\tImageMagick is not installed\n") > targets
    target("instructions per file, × the lookup-only reference", "at most 3 ×", ratio(conversion / reference) " ×",
           conversion / reference <= 3, "")
    if (measured_anonymous)
        target("anonymous memory, 10,000 files against 1, beyond the floor's growth (the paths)", "within 8 KiB", growth " KiB",
               growth <= 8 && growth >= -8, sprintf("quorvel +%d KiB, the floor +%d KiB", anonymous["quorvel", 10000] - anonymous["quorvel", 1],
                                                     anonymous["floor", 10000] - anonymous["floor", 1]))
    else
        printf("anonymous memory, 10,000 files against 1, beyond the floor's growth (the paths)\twithin 8 KiB\t—\tnot measured\tptrace refused\n") > targets
    if (failed_runs) exit 1
}
