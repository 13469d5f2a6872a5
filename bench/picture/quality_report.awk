# The quality tables (Markdown, on standard output) and their targets
# (tab-separated lines into the file named by -v targets: what, target, this
# run's figure, met or NOT MET, a note) from quality.sh's figures: first
# times.tsv (NAME MILLISECONDS), then results.tsv (NAME SET METHOD and one
# figure per measure, in the order of the measures below), both
# tab-separated. Lower is better for every measure; a ratio is Quorvel's
# figure over ImageMagick's on the same picture, and a mean of ratios is the
# mean over the pictures of each picture's ratio.

BEGIN {
    # The measures, in results.tsv's order, with the targets for Quorvel
    # against ImageMagick: the mean of the ratios, and the worst picture's
    # ratio (0: none).
    measures = split("S-CIELAB at 15 pixels per degree|S-CIELAB at 40 pixels per degree|butteraugli enlarged 1 ×|butteraugli enlarged 2 ×|butteraugli enlarged 4 ×", label, "|")
    split("S-CIELAB 15|S-CIELAB 40|butteraugli 1 ×|butteraugli 2 ×|butteraugli 4 ×", short, "|")
    split("0.60 0.50 0.95 0.95 0.95", mean_limit, " ")
    split("0.85 0 1.05 1.05 1.05", worst_limit, " ")
    # The methods on the references, and their names in the tables.
    methods = split("nearest imagemagick netpbm quorvel", method, " ")
    split("nearest colour|ImageMagick|netpbm|Quorvel", method_name, "|")
}

FNR == NR { ms[$1] = $2; next }
{
    if (!($1 in group)) { order[++pictures] = $1; group[$1] = $2 }
    for (m = 1; m <= measures; m++) value[$1, $3, m] = $(m + 3)
}

function ratio(name, method, peer, m) { return value[name, method, m] / value[name, peer, m] }
function in_set(name, set) { return set == "" || group[name] == set }
function count(set,    i, n) { for (i = 1; i <= pictures; i++) if (in_set(order[i], set)) n++; return n + 0 }

# The mean over the pictures of one set ("" for all of them) of each
# picture's ratio, or of each picture's figure.
function mean_ratio(method, peer, m, set,    i, n, sum) {
    for (i = 1; i <= pictures; i++) if (in_set(order[i], set)) { sum += ratio(order[i], method, peer, m); n++ }
    return n ? sum / n : 0
}
function mean_value(method, m, set,    i, n, sum) {
    for (i = 1; i <= pictures; i++) if (in_set(order[i], set)) { sum += value[order[i], method, m]; n++ }
    return n ? sum / n : 0
}
function set_label(set) { return set == "" ? "all (" count("") ")" : set " (" count(set) ")" }

# A row per picture: Quorvel ÷ ImageMagick by every measure (and the dither's time).
function ratio_table(ours, peer, with_time,    i, m, name, line) {
    line = "| picture | set |"
    for (m = 1; m <= measures; m++) line = line " " short[m] " |"
    print line (with_time ? " dither's time |" : "")
    line = "|---|---|"
    for (m = 1; m <= measures; m++) line = line "---:|"
    print line (with_time ? "---:|" : "")
    for (i = 1; i <= pictures; i++) {
        name = order[i]
        line = "| " name " | " group[name] " |"
        for (m = 1; m <= measures; m++) line = line sprintf(" %.3f |", ratio(name, ours, peer, m))
        print line (with_time ? sprintf(" %.1f ms |", ms[name]) : "")
    }
}

# The means over each set: every method's figure and Quorvel ÷ ImageMagick.
function mean_table(count_of_methods, methods_of_table, names_of_table, ours, peer,    m, k, j, s, line, sets) {
    split("tuned|held-out|", sets, "|")
    line = "| measure | pictures |"
    for (j = 1; j <= count_of_methods; j++) line = line " " names_of_table[j] " |"
    print line " Quorvel ÷ ImageMagick, the mean of the pictures' |"
    line = "|---|---|"
    for (j = 1; j <= count_of_methods + 1; j++) line = line "---:|"
    print line
    for (m = 1; m <= measures; m++)
        for (k = 1; k <= 3; k++) {
            s = sets[k]
            if (s != "" && count(s) == 0) continue
            line = "| " short[m] " | " set_label(s) " |"
            for (j = 1; j <= count_of_methods; j++) line = line sprintf(" %.3f |", mean_value(methods_of_table[j], m, s))
            print line sprintf(" %.3f |", mean_ratio(ours, peer, m, s))
        }
}

function verdict(ok) { return ok ? "met" : "NOT MET" }
function set_mean(ours, peer, m, set) { return count(set) ? sprintf("%.3f", mean_ratio(ours, peer, m, set)) : "none measured" }

# The targets for Quorvel against ImageMagick over every picture.
function targets_of(ours, peer, title,    m, worst, worst_name, above, i, r, mean) {
    for (m = 1; m <= measures; m++) {
        mean = mean_ratio(ours, peer, m, "")
        printf("%s: %s, the mean of Quorvel ÷ ImageMagick\tat most %.2f\t%.3f\t%s\ttuned %s, held-out %s\n", title, label[m],
               mean_limit[m], mean, verdict(mean <= mean_limit[m] + 0), set_mean(ours, peer, m, "tuned"),
               set_mean(ours, peer, m, "held-out")) > targets
        if (worst_limit[m] == 0) continue
        worst = 0; above = 0
        for (i = 1; i <= pictures; i++) {
            r = ratio(order[i], ours, peer, m)
            if (r > worst) { worst = r; worst_name = order[i] }
            if (r > worst_limit[m] + 0) above++
        }
        printf("%s: %s, the worst picture's Quorvel ÷ ImageMagick\tat most %.2f\t%.3f\t%s\t%s; %d of %d above\n", title, label[m],
               worst_limit[m], worst, verdict(worst <= worst_limit[m] + 0), worst_name, above, pictures) > targets
    }
}

END {
    print "The dither on the 160 × 160 references, on the palette's entries 0–229: Quorvel's error ÷ ImageMagick's"
    print "on each picture (lower is better; S-CIELAB: the mean Delta E*ab; butteraugli: its 3-norm), and the"
    print "dither's time, the median of " rounds " runs on one core:"
    print ""
    ratio_table("quorvel", "imagemagick", 1)
    for (i = 1; i <= pictures; i++) times[i] = ms[order[i]]
    for (i = 1; i <= pictures; i++) for (j = i + 1; j <= pictures; j++) if (times[j] < times[i]) { t = times[i]; times[i] = times[j]; times[j] = t }
    print ""
    printf("The dither's time over the pictures: median %.1f ms, at most %.1f ms.\n", times[int((pictures + 1) / 2)], times[pictures])
    print ""
    print "The means over the pictures, every method on the references:"
    print ""
    mean_table(methods, method, method_name, "quorvel", "imagemagick")

    print ""
    print "The whole pipeline from each picture's file, `quorvel --fit=crop --dither --preview` against ImageMagick's"
    print "whole pipeline (`-resize 160x160^ -gravity center -extent 160x160 -dither FloydSteinberg -remap`), both"
    print "against the same references: Quorvel's error ÷ ImageMagick's on each picture:"
    print ""
    ratio_table("pipeline-quorvel", "pipeline-imagemagick", 0)
    print ""
    print "The means over the pictures, the whole pipelines:"
    print ""
    split("pipeline-imagemagick pipeline-quorvel", pipeline, " ")
    split("ImageMagick|Quorvel", pipeline_name, "|")
    mean_table(2, pipeline, pipeline_name, "pipeline-quorvel", "pipeline-imagemagick")

    targets_of("quorvel", "imagemagick", "the dither on the references")
    targets_of("pipeline-quorvel", "pipeline-imagemagick", "the whole pipeline")
}
