# The quality tables from quality.sh's figures: first times.tsv (NAME
# MILLISECONDS), then results.tsv (NAME SET METHOD S15 S40 B1 B2 B4), both
# tab-separated. Lower is better for every measure; a ratio is Quorvel's
# figure over ImageMagick's on the same picture, and a mean of ratios is the
# mean over the pictures of each picture's ratio.

FNR == NR { ms[$1] = $2; next }
{
    if (!($1 in group)) { order[++pictures] = $1; group[$1] = $2 }
    for (m = 1; m <= 5; m++) value[$1, $3, m] = $(m + 3)
}

function ratio(name, method, peer, m) { return value[name, method, m] / value[name, peer, m] }

# mean of the ratios over the pictures of one set ("" for all of them)
function mean_ratio(method, peer, m, set,    i, n, sum) {
    for (i = 1; i <= pictures; i++)
        if (set == "" || group[order[i]] == set) { sum += ratio(order[i], method, peer, m); n++ }
    return n ? sum / n : 0
}
function mean_value(method, m, set,    i, n, sum) {
    for (i = 1; i <= pictures; i++)
        if (set == "" || group[order[i]] == set) { sum += value[order[i], method, m]; n++ }
    return n ? sum / n : 0
}
function set_mean(method, peer, m, set) { return count(set) ? sprintf("%.3f", mean_ratio(method, peer, m, set)) : "none measured" }
function count(set,    i, n) { for (i = 1; i <= pictures; i++) if (set == "" || group[order[i]] == set) n++; return n + 0 }

function verdict(ok) { return ok ? "met" : "NOT MET" }

function mean_rows(first, last, method,    s, label, m, k) {
    split("tuned held-out ", sets, " ")
    for (k = 1; k <= 3; k++) {
        s = k <= 2 ? sets[k] : ""
        if (k <= 2 && count(s) == 0) continue
        label = k <= 2 ? "mean, " s " (" count(s) ")" : "mean, all (" count("") ")"
        printf "%-26s", label
        for (m = first; m <= last; m++) {
            if (method == "pipeline") {
                printf " %8.3f %8.3f %7.3f", mean_value("pipeline-imagemagick", m, s), mean_value("pipeline-quorvel", m, s),
                       mean_ratio("pipeline-quorvel", "pipeline-imagemagick", m, s)
            } else {
                printf " %8.3f %8.3f %8.3f %8.3f %7.3f", mean_value("nearest", m, s), mean_value("imagemagick", m, s),
                       mean_value("netpbm", m, s), mean_value("quorvel", m, s), mean_ratio("quorvel", "imagemagick", m, s)
            }
        }
        print ""
    }
}

# The issue's targets for Quorvel against ImageMagick on every picture.
function targets(method, peer, title,    m, worst, worst_name, above, i, r, mean, limit_mean, limit_worst, label) {
    print ""
    print "Targets, " title ", over all " pictures " pictures (tuned and held-out apart in brackets):"
    split("S-CIELAB at 15 pixels per degree|S-CIELAB at 40 pixels per degree|butteraugli at 1 x|butteraugli at 2 x|butteraugli at 4 x", labels, "|")
    for (m = 1; m <= 5; m++) {
        limit_mean = m == 1 ? 0.60 : m == 2 ? 0.50 : 0.95
        limit_worst = m == 1 ? 0.85 : m == 2 ? 0 : 1.05
        mean = mean_ratio(method, peer, m, "")
        printf "- %s: mean Q / IM at most %.2f: %s (%.3f; tuned %s, held-out %s)\n", labels[m], limit_mean,
               verdict(mean <= limit_mean), mean, set_mean(method, peer, m, "tuned"), set_mean(method, peer, m, "held-out")
        if (limit_worst == 0) continue
        worst = 0; above = 0
        for (i = 1; i <= pictures; i++) {
            r = ratio(order[i], method, peer, m)
            if (r > worst) { worst = r; worst_name = order[i] }
            if (r > limit_worst) above++
        }
        printf "- %s: no picture above %.2f: %s (worst %.3f, %s; %d of %d above)\n", labels[m], limit_worst,
               verdict(worst <= limit_worst), worst, worst_name, above, pictures
    }
}

END {
    print "The dither on the 160 x 160 references, the palette's entries 0-229 (lower is better; Q / IM: Quorvel's over ImageMagick's)"
    print ""
    print "S-CIELAB, mean Delta E*ab     ------------- 15 pixels per degree -------------  ------------- 40 pixels per degree -------------"
    printf "%-16s %-9s", "picture", "set"
    for (m = 1; m <= 2; m++) printf " %8s %8s %8s %8s %7s", "nearest", "IM", "netpbm", "Quorvel", "Q / IM"
    printf " %10s\n", "dither ms"
    for (i = 1; i <= pictures; i++) {
        name = order[i]
        printf "%-16s %-9s", name, group[name]
        for (m = 1; m <= 2; m++)
            printf " %8.3f %8.3f %8.3f %8.3f %7.3f", value[name, "nearest", m], value[name, "imagemagick", m],
                   value[name, "netpbm", m], value[name, "quorvel", m], ratio(name, "quorvel", "imagemagick", m)
        printf " %10.2f\n", ms[name]
        times[i] = ms[name]
    }
    mean_rows(1, 2, "references")

    print ""
    print "butteraugli 3-norm            --------------- enlarged 1 x ------------------  --------------- enlarged 2 x ------------------  --------------- enlarged 4 x ------------------"
    printf "%-16s %-9s", "picture", "set"
    for (m = 3; m <= 5; m++) printf " %8s %8s %8s %8s %7s", "nearest", "IM", "netpbm", "Quorvel", "Q / IM"
    print ""
    for (i = 1; i <= pictures; i++) {
        name = order[i]
        printf "%-16s %-9s", name, group[name]
        for (m = 3; m <= 5; m++)
            printf " %8.3f %8.3f %8.3f %8.3f %7.3f", value[name, "nearest", m], value[name, "imagemagick", m],
                   value[name, "netpbm", m], value[name, "quorvel", m], ratio(name, "quorvel", "imagemagick", m)
        print ""
    }
    mean_rows(3, 5, "references")

    targets("quorvel", "imagemagick", "the dither on the references")
    for (i = 1; i <= pictures; i++) for (j = i + 1; j <= pictures; j++) if (times[j] < times[i]) { t = times[i]; times[i] = times[j]; times[j] = t }
    printf "The dither's time: median %.2f ms over the pictures, each the median of %d runs on one core (the aim: at most 100 ms)\n",
           times[int((pictures + 1) / 2)], rounds

    print ""
    print "The whole pipeline: quorvel --fit=crop --dither --preview FILE (Q) against ImageMagick's whole pipeline (IM),"
    print "convert FILE [-profile sRGB.icc] -resize 160x160^ -gravity center -extent 160x160 -dither FloydSteinberg -remap palm.ppm,"
    print "the profile applied when the file has one; both against the same references"
    print ""
    print "                           ----- S-CIELAB 15 -----  ----- S-CIELAB 40 -----  ---- butteraugli 1 x ---  ---- butteraugli 2 x ---  ---- butteraugli 4 x ---"
    printf "%-16s %-9s", "picture", "set"
    for (m = 1; m <= 5; m++) printf " %8s %8s %7s", "IM", "Quorvel", "Q / IM"
    print ""
    for (i = 1; i <= pictures; i++) {
        name = order[i]
        printf "%-16s %-9s", name, group[name]
        for (m = 1; m <= 5; m++)
            printf " %8.3f %8.3f %7.3f", value[name, "pipeline-imagemagick", m], value[name, "pipeline-quorvel", m],
                   ratio(name, "pipeline-quorvel", "pipeline-imagemagick", m)
        print ""
    }
    mean_rows(1, 5, "pipeline")
    targets("pipeline-quorvel", "pipeline-imagemagick", "the whole pipeline")
}
