# The picture path's speed table from speed.sh's results: lines of
#   TABLE  JOB  RUNS  ROUNDS  MEDIAN_SECONDS  MIN_SECONDS  MAX_RSS_KIB  FAILED  MEDIAN_CPU_SECONDS
# from time_jobs, and "count JOB INSTRUCTIONS" from callgrind.
$1 == "count" { instructions[$2] = $3; next }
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
function verdict(value, limit) { return value <= limit ? "met" : "NOT met" }

END {
    bad = 0
    for (key in failed) if (failed[key] > 0) { split(key, part, SUBSEP); print "speed: " part[1] " " part[2] ": " failed[key] " runs failed"; bad = 1 }

    print "Whole processes, median wall time (median processor time) over the rounds:"
    print ""
    print "| picture | quorvel --fit --dither | quorvel --fit | djpeg -scale 1/8 | vipsthumbnail | ImageMagick | dither / djpeg | dither / vips |"
    print "|---|---:|---:|---:|---:|---:|---:|---:|"
    for (t = 1; t <= tables; ++t) {
        table = order[t]
        if (table == "batch" || table == "default-mode") continue
        printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", table, cell(table, "dither"), cell(table, "fit"),
               cell(table, "djpeg"), cell(table, "vips"), cell(table, "imagemagick"),
               ratio(table, "dither", "djpeg"), ratio(table, "dither", "vips"))
    }
    print ""
    print "A batch of 100 JPEG photographs (2560 x 1600) in one run, per picture:"
    print ""
    print "| quorvel --fit --dither | quorvel --fit | djpeg -scale 1/4, a process a picture | vipsthumbnail |"
    print "|---:|---:|---:|---:|"
    printf("| %s | %s | %s | %s |\n", ms(wall["batch", "dither"] / 100), ms(wall["batch", "fit"] / 100),
           ms(wall["batch", "djpeg"] / 100), ms(wall["batch", "vips"] / 100))
    print ""
    print "The default mode, one 160 x 160 bitmap as a whole process:"
    print ""
    print "| tool | wall | processor | instructions |"
    print "|---|---:|---:|---:|"
    printf("| now | %s | %s | %d |\n", ms(wall["default-mode", "now"]), ms(cpu["default-mode", "now"]), instructions["now"])
    printf("| %s (before the picture path) | %s | %s | %d |\n", before, ms(wall["default-mode", "before"]),
           ms(cpu["default-mode", "before"]), instructions["before"])
    printf("| I/O floor | %s | %s | |\n", ms(wall["default-mode", "floor"]), ms(cpu["default-mode", "floor"]))

    jpeg_djpeg = wall["photo-12mp.jpg", "dither"] / wall["photo-12mp.jpg", "djpeg"]
    jpeg_vips = wall["photo-12mp.jpg", "dither"] / wall["photo-12mp.jpg", "vips"]
    default_wall = wall["default-mode", "now"] / wall["default-mode", "before"]
    default_instructions = instructions["now"] / instructions["before"]
    print ""
    print "Targets:"
    printf("- 12-megapixel JPEG to a dithered database: %.2f x djpeg -scale 1/8 (at most 1.5): %s\n", jpeg_djpeg, verdict(jpeg_djpeg, 1.5))
    printf("- the same: %.2f x vipsthumbnail -s 160x160 -m centre (at most 0.5): %s\n", jpeg_vips, verdict(jpeg_vips, 0.5))
    printf("  (without --dither, %.2f x djpeg and %.2f x vipsthumbnail: the rest is the dither)\n",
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
