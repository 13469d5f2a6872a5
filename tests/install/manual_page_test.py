#!/usr/bin/python3
"""The manual page as man shows it: it renders without a single warning from
man or groff, its NAME line is one that whatis can index, its OPTIONS describe
exactly the options that the built tool's --help lists, and its OUTPUT shows
every line the tool prints, character for character.

    manual_page_test.py PAGE QUORVEL OUTCOME_TEXTS_UTF8_H

OUTCOME_TEXTS_UTF8_H is the header the build makes with the tool's lines in
UTF-8, exactly as the tool prints them.
"""

import os
import re
import subprocess
import sys

PAGE, QUORVEL, LINES_HEADER = sys.argv[1:4]

# A UTF-8 locale that every Debian system has, a fixed width, and no pager.
ENVIRONMENT = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANPAGER="cat", PAGER="cat")
ENVIRONMENT.pop("MANOPT", None)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def render(*man_options):
    run = subprocess.run(["man", *man_options, "-l", PAGE], capture_output=True, env=ENVIRONMENT)
    text = run.stdout.decode("utf-8")
    return run, re.sub(".\b", "", text)  # any overstruck bold or underline


def section(text, heading):
    """The lines of one section of the rendered page, without its heading."""
    match = re.search(r"^%s\n(.*?)(?=^\S|\Z)" % re.escape(heading), text, re.S | re.M)
    return match.group(1) if match else ""


def help_options(help_text):
    """Every option the help names: the usage line's, with a [=a|b] value
    spread out as =a and =b, and each one in the list of options. A value
    may hold commas between its parts (LEFT,TOP,SIDE), not after it."""
    options = set()
    for name, values in re.findall(r"(?<![\w#-])(--?[A-Za-z][\w-]*)\[=([^\]]+)\]", help_text):
        options.update(name + "=" + value for value in values.split("|"))
    options.update(re.findall(r"(?<![\w#-])(--?[A-Za-z][\w-]*(?:=(?:[^\s,\[\]|]|,(?=[^\s,]))+)?|--)(?![\w-])",
                              help_text))
    return options


def page_options(options_section):
    """The options the page's OPTIONS list describes: the tags of its entries
    (a tag line starts at the section's indent; a short tag shares its line
    with the start of the description)."""
    options = set()
    for line in options_section.splitlines():
        match = re.match(r"^ {7}(-\S.*?)(?: {2,}|$)", line)
        if match:
            options.update(tag.strip() for tag in match.group(1).split(", "))
    return options


def tool_lines():
    """The tool's line formats: C string literals of octal escapes."""
    with open(LINES_HEADER, encoding="utf-8") as header:
        literals = re.findall(r'^\s*"((?:\\[0-7]{3})+)",', header.read(), re.M)
    return [bytes(int(code, 8) for code in re.findall(r"\\([0-7]{3})", literal)).decode("utf-8")
            for literal in literals]


def main():
    # Warnings: man's own, and groff's (all of them), under a UTF-8 locale.
    for options in (["--warnings"], ["--warnings=all"]):
        run, _ = render(*options)
        check(run.returncode == 0, "man %s exits with %d" % (" ".join(options), run.returncode))
        check(run.stderr == b"", "man %s -l %s warns:\n%s" % (" ".join(options), PAGE,
                                                              run.stderr.decode("utf-8", "replace")))
    run, text = render()

    whatis = subprocess.run(["lexgrog", PAGE], capture_output=True, text=True, env=ENVIRONMENT)
    check(whatis.returncode == 0 and re.fullmatch(r'.*: "quorvel - \S.*"\n', whatis.stdout),
          "whatis cannot index the NAME section: %r %r" % (whatis.stdout, whatis.stderr))

    help_run = subprocess.run([QUORVEL, "--help"], capture_output=True, text=True)
    check(help_run.returncode == 0 and help_run.stdout.startswith("Usage: quorvel"),
          "quorvel --help does not print its usage: %r" % help_run.stdout)
    listed = help_options(help_run.stdout)
    described = page_options(section(text, "OPTIONS"))
    check(described, "no options found in the page's OPTIONS section:\n" + text)
    for option in sorted(listed - described):
        failures.append("--help lists %s, which the page's OPTIONS do not describe" % option)
    for option in sorted(described - listed):
        failures.append("the page's OPTIONS describe %s, which --help does not list" % option)
    print("--help lists: %s; the page describes: %s" % (" ".join(sorted(listed)), " ".join(sorted(described))))

    output = section(text, "OUTPUT")
    lines = tool_lines()
    check(lines, "no line formats found in " + LINES_HEADER)
    for line in lines:
        before, after = line.rstrip("\r\n").split("%s")
        shown = re.compile(r"^ +%s\S+%s$" % (re.escape(before), re.escape(after)), re.M)
        check(shown.search(output), "the page's OUTPUT does not show the line %r" % line.rstrip("\r\n"))

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
