# The picture path's speed table from speed.sh's results: lines of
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

function ms(seconds) { return sprintf("%.1f ms", seconds * 1000) }
function cell(table, job) { return (table SUBSEP job) in wall ? ms(wall[table, job]) " (" ms(cpu[table, job]) ")" : "" }
function ratio(table, a, b) {
    return ((table SUBSEP a) in wall && (table SUBSEP b) in wall) ? sprintf("%.2f", wall[table, a] / wall[table, b]) : ""
}
function verdict(value, limit) { return value <= limit ? "met" : "NOT MET" }
function median(label,    n, i, j, t, v) {
    n = dither_count[label]
    for (i = 1; i <= n; i++) v[i] = dither_ms[label, i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n ? v[int((n + 1) / 2)] : 0
}
function largest(label,    i, m) { for (i = 1; i <= dither_count[label]; i++) if (dither_ms[label, i] > m) m = dither_ms[label, i]; return m }

END {
    bad = 0
    for (key in failed) if (failed[key] > 0) { split(key, part, SUBSEP); print "speed: " part[1] " " part[2] ": " failed[key] " runs failed"; bad = 1 }

    print "Whole processes, median wall time (median processor time) over the rounds:"
    print ""
    print "| picture | quorvel --fit --dither | quorvel --fit | ImageMagick | djpeg -scale 1/8 | vipsthumbnail | dither / ImageMagick | dither / djpeg | dither / vips |"
    print "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    for (t = 1; t <= tables; ++t) {
        table = order[t]
        if (table == "batch" || table == "default-mode" || table == "sixteen") continue
        printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", table, cell(table, "dither"), cell(table, "fit"),
               cell(table, "imagemagick"), cell(table, "djpeg"), cell(table, "vips"),
               ratio(table, "dither", "imagemagick"), ratio(table, "dither", "djpeg"), ratio(table, "dither", "vips"))
    }
    print ""
    print "A batch of 100 JPEG photographs (2560 x 1600) in one run, per picture:"
    print ""
    print "| quorvel --fit --dither | quorvel --fit | djpeg -scale 1/4, a process a picture | vipsthumbnail |"
    print "|---:|---:|---:|---:|"
    printf("| %s | %s | %s | %s |\n", ms(wall["batch", "dither"] / 100), ms(wall["batch", "fit"] / 100),
           ms(wall["batch", "djpeg"] / 100), ms(wall["batch", "vips"] / 100))
    print ""
    print "Sixteen copies of photo-12mp.jpg with --fit --dither, on a machine of " cores " cores:"
    print ""
    print "| one run of the tool for all sixteen | sixteen runs of one | sixteen runs / one run |"
    print "|---:|---:|---:|"
    printf("| %s | %s | %.2f |\n", cell("sixteen", "one-run"), cell("sixteen", "sixteen-runs"),
           wall["sixteen", "sixteen-runs"] / wall["sixteen", "one-run"])
    print ""
    printf("The dither alone, one core, on each of the quality benchmark's %d references (the median of 21 runs a picture):\n", dither_count["now"])
    print ""
    print "| dither | median over the pictures | slowest picture |"
    print "|---|---:|---:|"
    printf("| today's | %.2f ms | %.2f ms |\n", median("now"), largest("now"))
    printf("| %s's (the blur of sigma 1) | %.2f ms | %.2f ms |\n", earlier, median("earlier"), largest("earlier"))
    print ""
    # Only the peak resident size: the picture path gives its buffers back
    # after each file, so the anonymous memory at the exit is not its peak.
    print "100-megapixel PNGs (10000 x 10000) with --fit --dither in one run, the peak resident size:"
    print ""
    print "| files | peak resident | exit status |"
    print "|---:|---:|---:|"
    printf("| 1 | %.0f MiB | %s |\n", peak["huge-1"] / 1024, rss_status["huge-1"])
    printf("| 4 | %.0f MiB | %s |\n", peak["huge-4"] / 1024, rss_status["huge-4"])
    print ""
    print "The default mode, one 160 x 160 bitmap as a whole process:"
    print ""
    print "| tool | wall | processor | instructions |"
    print "|---|---:|---:|---:|"
    printf("| now | %s | %s | %d |\n", ms(wall["default-mode", "now"]), ms(cpu["default-mode", "now"]), instructions["now"])
    printf("| %s (before the picture path) | %s | %s | %d |\n", before, ms(wall["default-mode", "before"]),
           ms(cpu["default-mode", "before"]), instructions["before"])
    printf("| I/O floor | %s | %s | |\n", ms(wall["default-mode", "floor"]), ms(cpu["default-mode", "floor"]))

    jpeg_imagemagick = wall["photo-12mp.jpg", "dither"] / wall["photo-12mp.jpg", "imagemagick"]
    jpeg_djpeg = wall["photo-12mp.jpg", "dither"] / wall["photo-12mp.jpg", "djpeg"]
    jpeg_vips = wall["photo-12mp.jpg", "dither"] / wall["photo-12mp.jpg", "vips"]
    sixteen = wall["sixteen", "sixteen-runs"] / wall["sixteen", "one-run"]
    default_wall = wall["default-mode", "now"] / wall["default-mode", "before"]
    default_instructions = instructions["now"] / instructions["before"]
    print ""
    print "Targets:"
    printf("- 12-megapixel JPEG to a dithered database: %.2f x ImageMagick's whole pipeline (at most 0.5): %s\n",
           jpeg_imagemagick, verdict(jpeg_imagemagick, 0.5))
    printf("- the dither alone, one core: median %.2f ms a picture (the aim: at most 100 ms): %s\n", median("now"), verdict(median("now"), 100))
    if (cores >= 8)
        printf("- sixteen 12-megapixel JPEGs in one run: %.2f x faster than sixteen runs (at least 4): %s\n", sixteen, sixteen >= 4 ? "met" : "NOT MET")
    else
        printf("- sixteen 12-megapixel JPEGs in one run: %.2f x faster than sixteen runs (the target of 4 x holds for 8 cores or more; this machine has %d)\n", sixteen, cores)
    printf("Figures without a target: %.2f x djpeg -scale 1/8 and %.2f x vipsthumbnail -s 160x160 -m centre on the same JPEG\n", jpeg_djpeg, jpeg_vips)
    printf("  (without --dither, %.2f x djpeg and %.2f x vipsthumbnail)\n",
           wall["photo-12mp.jpg", "fit"] / wall["photo-12mp.jpg", "djpeg"], wall["photo-12mp.jpg", "fit"] / wall["photo-12mp.jpg", "vips"])
    # Judged by its time. Its instructions are shown, not judged: the POSIX
    # seam's one read and one write (made since that revision) copy the pixels
    # through its buffer twice, which callgrind counts a byte at a time
    # (about 51,000 instructions for the processor's 2 µs), while the picture
    # path adds next to none to a run without its options.
    printf("- the default mode, one file: %.3f x the wall time before the picture path (within 5 %%): %s\n",
           default_wall, verdict(default_wall, 1.05))
    printf("  (%.3f x its instructions, the seam's copies counted a byte at a time)\n", default_instructions)
    if (bad) exit 1
}
