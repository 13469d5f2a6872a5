# The picture path's speed tables (Markdown, on standard output) and its
# targets (tab-separated lines into the file named by -v targets) from
# speed.sh's results: lines of
#   TABLE  JOB  RUNS  ROUNDS  MEDIAN_SECONDS  MIN_SECONDS  MAX_RSS_KIB  FAILED  MEDIAN_CPU_SECONDS
# from time_jobs, "count JOB INSTRUCTIONS" from callgrind, "dither now|earlier
# MILLISECONDS" a picture, and "rss LABEL PEAK_KIB ANONYMOUS_KIB STATUS" from
# peak_rss.
$1 == "count" { instructions[$2] = $3; next }
$1 == "dither" { dither_ms[$2, ++dither_count[$2]] = $3; next }
$1 == "rss" { peak[$2] = $3; rss_status[$2] = $5; next }
{
    key = $1 SUBSEP $2
    wall[key] = $5; cpu[key] = $9; rss[key] = $7; failed[key] += $8
    if (!($1 in seen)) { seen[$1] = 1; order[++tables] = $1 }
}

function ms(seconds) { return sprintf(seconds < 0.01 ? "%.2f ms" : "%.1f ms", seconds * 1000) }
function cell(table, job) { return (table SUBSEP job) in wall ? ms(wall[table, job]) " (" ms(cpu[table, job]) ")" : "" }
function ratio(table, a, b) {
    return ((table SUBSEP a) in wall && (table SUBSEP b) in wall) ? sprintf("%.2f", wall[table, a] / wall[table, b]) : ""
}
function missing(what) { print "speed: " what > "/dev/stderr"; bad = 1 }
function verdict(value, limit) { return value <= limit ? "met" : "NOT MET" }
function thousands(n, s, grouped) {
    s = sprintf("%.0f", n); grouped = ""
    while (length(s) > 3) { grouped = "," substr(s, length(s) - 2) grouped; s = substr(s, 1, length(s) - 3) }
    return s grouped
}
# One line of targets.tsv: what, the bound, this run's figure, the verdict, a note.
function target(what, bound, figure, result, note) { printf("%s\t%s\t%s\t%s\t%s\n", what, bound, figure, result, note) > targets }
function median(label,    n, i, j, t, v) {
    n = dither_count[label]
    for (i = 1; i <= n; i++) v[i] = dither_ms[label, i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n ? v[int((n + 1) / 2)] : 0
}
function largest(label,    i, m) { for (i = 1; i <= dither_count[label]; i++) if (dither_ms[label, i] > m) m = dither_ms[label, i]; return m }

END {
    bad = 0
    for (key in failed) if (failed[key] > 0) { split(key, part, SUBSEP); print "speed: " part[1] " " part[2] ": " failed[key] " runs failed" > "/dev/stderr"; bad = 1 }
    # A figure that a run did not give is missing, never a zero in a table.
    split("photo-12mp.jpg dither|photo-12mp.jpg imagemagick|photo-12mp.jpg imagemagick-scaled|batch dither|sixteen one-run|sixteen sixteen-runs|default-mode now|default-mode before", needed, "|")
    for (n in needed) { split(needed[n], part, " "); if (!((part[1] SUBSEP part[2]) in wall)) missing(needed[n] " not timed") }
    for (d = 1; d <= dither_count["now"]; d++) if (dither_ms["now", d] == "" || dither_ms["earlier", d] == "") missing("a dither's time")
    if (!dither_count["now"]) missing("the dither's times")
    if (instructions["now"] == "" || instructions["before"] == "") missing("an instruction count")
    if (peak["huge-1"] == "" || peak["huge-4"] == "") missing("a peak resident size")

    print "Whole processes, each picture from its file to its database; the median wall time (the median processor"
    print "time) over the rounds, and the ratios of the wall times:"
    print ""
    print "| picture | quorvel --fit --dither | quorvel --fit | ImageMagick | djpeg -scale 1/8 | vipsthumbnail | dither ÷ ImageMagick | dither ÷ djpeg | dither ÷ vips | fit ÷ djpeg | fit ÷ vips |"
    print "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    for (t = 1; t <= tables; ++t) {
        table = order[t]
        if (table == "batch" || table == "default-mode" || table == "sixteen") continue
        printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", table, cell(table, "dither"), cell(table, "fit"),
               cell(table, "imagemagick"), cell(table, "djpeg"), cell(table, "vips"),
               ratio(table, "dither", "imagemagick"), ratio(table, "dither", "djpeg"), ratio(table, "dither", "vips"),
               ratio(table, "fit", "djpeg"), ratio(table, "fit", "vips"))
    }
    print ""
    print "The JPEGs against ImageMagick told the size it needs (-define jpeg:size=320x320), so that libjpeg decodes them"
    print "scaled down, as the tool's decoder does:"
    print ""
    print "| picture | quorvel --fit --dither | ImageMagick, jpeg:size | dither ÷ it |"
    print "|---|---:|---:|---:|"
    for (t = 1; t <= tables; ++t) {
        table = order[t]
        if (!((table SUBSEP "imagemagick-scaled") in wall)) continue
        printf("| %s | %s | %s | %s |\n", table, cell(table, "dither"), cell(table, "imagemagick-scaled"),
               ratio(table, "dither", "imagemagick-scaled"))
    }
    print ""
    print "A batch of 100 JPEG photographs (2560 × 1600) in one run of each tool (djpeg: a process a picture), per picture:"
    print ""
    print "| quorvel --fit --dither | quorvel --fit | djpeg -scale 1/4 | vipsthumbnail |"
    print "|---:|---:|---:|---:|"
    printf("| %s | %s | %s | %s |\n", ms(wall["batch", "dither"] / 100), ms(wall["batch", "fit"] / 100),
           ms(wall["batch", "djpeg"] / 100), ms(wall["batch", "vips"] / 100))
    print ""
    print "Sixteen copies of photo-12mp.jpg with --fit --dither, on " cores " cores; wall time (processor time):"
    print ""
    print "| one run of the tool for all sixteen | sixteen runs of one | sixteen runs ÷ one run |"
    print "|---:|---:|---:|"
    printf("| %s | %s | %.2f |\n", cell("sixteen", "one-run"), cell("sixteen", "sixteen-runs"),
           wall["sixteen", "sixteen-runs"] / wall["sixteen", "one-run"])
    print ""
    printf("The dither alone, one core, on each of the quality benchmark's %d references (the median of 21 runs a picture):\n", dither_count["now"])
    print ""
    print "| dither | median over the pictures | slowest picture |"
    print "|---|---:|---:|"
    printf("| today's | %.1f ms | %.1f ms |\n", median("now"), largest("now"))
    printf("| %s's (the blur of sigma 1) | %.1f ms | %.1f ms |\n", earlier, median("earlier"), largest("earlier"))
    print ""
    # Only the peak resident size: the picture path gives its buffers back
    # after each file, so the anonymous memory at the exit is not its peak.
    print "100-megapixel PNGs (10000 × 10000) with --fit --dither in one run, the peak resident size:"
    print ""
    print "| files | peak resident | exit status |"
    print "|---:|---:|---:|"
    printf("| 1 | %.0f MiB | %s |\n", peak["huge-1"] / 1024, rss_status["huge-1"])
    printf("| 4 | %.0f MiB | %s |\n", peak["huge-4"] / 1024, rss_status["huge-4"])
    print ""
    print "The default mode, one 160 × 160 bitmap as a whole process, the median of the rounds:"
    print ""
    print "| tool | wall | processor | instructions |"
    print "|---|---:|---:|---:|"
    printf("| today's | %s | %s | %s |\n", ms(wall["default-mode", "now"]), ms(cpu["default-mode", "now"]), thousands(instructions["now"]))
    printf("| %s's (before the picture path) | %s | %s | %s |\n", before, ms(wall["default-mode", "before"]),
           ms(cpu["default-mode", "before"]), thousands(instructions["before"]))
    printf("| the I/O floor | %s | %s | |\n", ms(wall["default-mode", "floor"]), ms(cpu["default-mode", "floor"]))

    if (bad) exit 1
    jpeg_imagemagick = wall["photo-12mp.jpg", "dither"] / wall["photo-12mp.jpg", "imagemagick"]
    sixteen = wall["sixteen", "sixteen-runs"] / wall["sixteen", "one-run"]
    default_wall = wall["default-mode", "now"] / wall["default-mode", "before"]
    default_instructions = instructions["now"] / instructions["before"]
    target("photo-12mp.jpg to a dithered database, × ImageMagick's whole pipeline", "at most 0.5 ×",
           sprintf("%.2f ×", jpeg_imagemagick), verdict(jpeg_imagemagick, 0.5), "")
    jpeg_imagemagick_scaled = wall["photo-12mp.jpg", "dither"] / wall["photo-12mp.jpg", "imagemagick-scaled"]
    target("the dither alone, one core, the median over the references", "at most 100 ms",
           sprintf("%.1f ms", median("now")), verdict(median("now"), 100), sprintf("slowest picture %.1f ms", largest("now")))
    target("the same, the aim", "at most 60 ms",
           sprintf("%.1f ms", median("now")), verdict(median("now"), 60), "")
    target("photo-12mp.jpg to a dithered database, × ImageMagick told jpeg:size=320x320 (what the aim is for)", "below 1 ×",
           sprintf("%.2f ×", jpeg_imagemagick_scaled), jpeg_imagemagick_scaled < 1 ? "met" : "NOT MET", "")
    if (cores >= 8)
        target("sixteen 12-megapixel JPEGs in one run, × faster than sixteen runs of one", "at least 4 × on 8 cores or more",
               sprintf("%.2f ×", sixteen), sixteen >= 4 ? "met" : "NOT MET", cores " cores")
    else
        target("sixteen 12-megapixel JPEGs in one run, × faster than sixteen runs of one", "at least 4 × on 8 cores or more",
               sprintf("%.2f ×", sixteen), "not measured", "this machine has " cores " cores")
    # Judged by its time. Its instructions are shown, not judged: the POSIX
    # seam's one read and one write (made since that revision) copy the pixels
    # through its buffer twice, which callgrind counts a byte at a time
    # (about 51,000 instructions for the processor's 2 µs), while the picture
    # path adds next to none to a run without its options.
    target("the default mode, one file as a whole process, × the wall time of " before "'s tool", "at most 1.05 ×",
           sprintf("%.3f ×", default_wall), verdict(default_wall, 1.05), sprintf("instructions %.3f ×", default_instructions))
}
