#!/usr/bin/python3
"""make install and make uninstall as a user runs them, into temporary folders:

- with DESTDIR and PREFIX=/usr/local, into a root that already holds files of
  others, and with a PREFIX of its own (a space in its name) and no DESTDIR,
  installed twice: exactly the files of CMake's install manifest appear, and
  they are the tool, its manual page and the picture module; man finds the page; the installed tool runs, in the default mode
  and with every picture option; the install tree built nothing else; uninstall leaves every folder as it was before, and a
  second uninstall refuses and changes nothing;
- a missing build tool or a relative PREFIX is named, and nothing is built or
  installed.

    install_test.py        (from make test-install; JOBS in the environment)
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TREE = None  # the install's build tree: a new one in the scratch folder, as in a clean clone
EXAMPLES = os.path.join(SOURCE, "examples")
TOOL = "bin/quorvel"
PAGE = "share/man/man1/quorvel.1"
MODULE = "lib/quorvel/quorvel-picture.so"
INSTALLED = sorted([TOOL, PAGE, MODULE])

with open(os.path.join(SOURCE, "CMakeLists.txt")) as cmake_lists:
    VERSION = re.search(r"project\(Quorvel VERSION ([0-9.]+)", cmake_lists.read()).group(1)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def make(*arguments, path=None, tree=None):
    """make in the checkout, as a user types it, building in `tree` (TREE
    unless given): nothing of this run's own make (its flags, a DESTDIR or
    PREFIX in the environment) leaks in."""
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "DESTDIR", "PREFIX", "CC", "CXX")}
    if path is not None:
        environment["PATH"] = path
    return subprocess.run(["make", "--no-print-directory", *arguments, "INSTALL_BUILD=" + (tree or TREE),
                           "JOBS=" + os.environ.get("JOBS", "4")],
                          cwd=SOURCE, env=environment, capture_output=True, text=True)


def snapshot(folder):
    """Every folder and file below `folder`, itself included if it exists."""
    found = set()
    if os.path.lexists(folder):
        found.add(folder + "/")
    for parent, folders, files in os.walk(folder):
        found.update(os.path.join(parent, name) + "/" for name in folders)
        found.update(os.path.join(parent, name) for name in files)
    return found


def installed_manifest():
    with open(os.path.join(TREE, "install_manifest.txt")) as manifest:
        return [line for line in manifest.read().splitlines() if line]


def built_programs(tree):
    """Executables and shared objects that the tree's build made."""
    programs = set()
    for parent, folders, files in os.walk(tree):
        folders[:] = [name for name in folders if name not in ("CMakeFiles", "installs")]
        for name in files:
            with open(os.path.join(parent, name), "rb") as file:
                if file.read(4) == b"\x7fELF":
                    programs.add(name)
    return programs


def read_bytes(path):
    """The file's bytes; none if there is no file."""
    if not os.path.isfile(path):
        return b""
    with open(path, "rb") as file:
        return file.read()


def same_pixels(png_a, png_b):
    a, b = Image.open(png_a).convert("RGB"), Image.open(png_b).convert("RGB")
    return a.size == b.size and a.tobytes() == b.tobytes()


def check_installed_tool(base, work):
    tool = os.path.join(base, TOOL)
    version = subprocess.run([tool, "--version"], capture_output=True, text=True)
    check(version.returncode == 0 and version.stdout == "quorvel %s\n" % VERSION,
          "%s --version: %d %r" % (tool, version.returncode, version.stdout))

    # A bitmap of the examples converts to the example's database, whatever
    # the current folder, and so does --fit, through the installed module.
    for name, options in (("exact", []), ("fit", ["--fit", "--preview"])):
        folder = os.path.join(work, name)
        os.makedirs(folder)
        shutil.copy(os.path.join(EXAMPLES, "rose.bmp"), folder)
        run = subprocess.run([tool, *options, "rose.bmp"], cwd=folder, capture_output=True, text=True)
        check(run.returncode == 0 and run.stdout == "○ rose.bmp 終了。\n" and run.stderr == "",
              "%s %s rose.bmp: %d %r %r" % (tool, " ".join(options), run.returncode, run.stdout, run.stderr))
        check(read_bytes(os.path.join(folder, "rose.pdb")) == read_bytes(os.path.join(EXAMPLES, "rose.pdb")),
              "%s %s wrote another rose.pdb, or none" % (tool, " ".join(options)))
        if "--preview" in options:
            preview = os.path.join(folder, "rose.palm.png")
            check(os.path.exists(preview) and same_pixels(preview, os.path.join(EXAMPLES, "rose.palm.png")),
                  "%s --preview: rose.palm.png is missing or differs from palmtopnm's reading" % tool)

    # A photo with every picture option: its database and its preview, and nothing else.
    folder = os.path.join(work, "photo")
    os.makedirs(folder)
    Image.open(os.path.join(EXAMPLES, "rose.bmp")).convert("RGB").resize((300, 200)).save(
        os.path.join(folder, "photo.jpg"), quality=90)
    options = ["--fit", "--dither", "--preview"]
    run = subprocess.run([tool, *options, "photo.jpg"], cwd=folder, capture_output=True, text=True)
    check(run.returncode == 0 and run.stdout == "○ photo.jpg 終了。\n" and run.stderr == "",
          "%s %s photo.jpg: %d %r %r" % (tool, " ".join(options), run.returncode, run.stdout, run.stderr))
    check(sorted(os.listdir(folder)) == ["photo.jpg", "photo.palm.png", "photo.pdb"],
          "%s %s photo.jpg left %s" % (tool, " ".join(options), sorted(os.listdir(folder))))
    stored = read_bytes(os.path.join(folder, "photo.pdb"))
    check(len(stored) == 25704 and stored[60:68] == b"BTMPQv7r",
          "%s %s: photo.pdb of %d bytes, type and creator %r" % (tool, " ".join(options), len(stored), stored[60:68]))
    preview = os.path.join(folder, "photo.palm.png")
    check(os.path.exists(preview) and Image.open(preview).size == (160, 160),
          "%s %s: photo.palm.png is missing or not 160 x 160" % (tool, " ".join(options)))


def check_install_and_uninstall(what, destdir, prefix, scan, installs, work):
    """Installs `installs` times, checks, uninstalls and checks. `scan` is the
    folder that holds everything the install may touch."""
    before = snapshot(scan)
    base = destdir + prefix
    variables = ["DESTDIR=" + destdir, "PREFIX=" + prefix]
    for _ in range(installs):
        run = make("install", *variables)
        if not check(run.returncode == 0, "%s: make install failed:\n%s%s" % (what, run.stdout, run.stderr)):
            return

    manifest = installed_manifest()
    relative = [path[len(prefix) + 1:] for path in manifest]
    check(all(path.startswith(prefix + "/") for path in manifest),
          "%s: the manifest names files outside %s: %s" % (what, prefix, manifest))
    check(sorted(relative) == INSTALLED,
          "%s: the manifest names %s, not the tool, its page and the picture module" % (what, manifest))
    added = snapshot(scan) - before
    written = {path for path in added if not path.endswith("/")}
    check(written == {destdir + path for path in manifest},
          "%s: the files written %s are not those of the manifest %s" % (what, sorted(written), manifest))

    tool, page = os.path.join(base, TOOL), os.path.join(base, PAGE)
    if not check(os.path.isfile(tool) and os.path.isfile(page), "%s: no %s or no %s" % (what, tool, page)):
        return
    check(os.stat(tool).st_mode & 0o777 == 0o755, "%s: %s is not a program for all" % (what, tool))
    check(os.stat(page).st_mode & 0o777 == 0o644, "%s: %s is not a page readable by all" % (what, page))
    with open(page, "rb") as installed, open(os.path.join(SOURCE, "cli", "quorvel.1"), "rb") as source:
        check(installed.read() == source.read(), "%s: the installed page is not cli/quorvel.1" % what)
    found = subprocess.run(["man", "--manpath=" + os.path.join(base, "share/man"), "-w", "quorvel"],
                           capture_output=True, text=True)
    check(found.stdout == page + "\n", "%s: man -w quorvel finds %r, not %s" % (what, found.stdout, page))
    check_installed_tool(base, work)

    run = make("uninstall", *variables)
    check(run.returncode == 0, "%s: make uninstall failed:\n%s%s" % (what, run.stdout, run.stderr))
    after = snapshot(scan)
    check(after == before, "%s: after make uninstall, left behind: %s; gone: %s"
          % (what, sorted(after - before), sorted(before - after)))
    again = make("uninstall", *variables)
    check(again.returncode != 0 and "no record of an install" in again.stderr and snapshot(scan) == before,
          "%s: a second make uninstall: %d %r" % (what, again.returncode, again.stderr))


def path_without(folder, hidden):
    """A PATH of one folder with every command of this PATH but `hidden`."""
    os.makedirs(folder)
    for directory in os.environ["PATH"].split(os.pathsep):
        if not os.path.isdir(directory):
            continue
        for name in os.listdir(directory):
            command = os.path.join(directory, name)
            link = os.path.join(folder, name)
            if name not in hidden and not os.path.lexists(link) and os.access(command, os.X_OK) \
                    and not os.path.isdir(command):
                os.symlink(command, link)
    return folder


# What a make install without a tool it needs, or with a PREFIX it cannot
# use, says (the tree is new, so that its compilers are still to be found).
REFUSED = [
    ("without cmake", {"cmake"}, "/usr/local", "cmake is missing"),
    ("without a C compiler", {"cc", "gcc", "clang"}, "/usr/local", "no C compiler (cc gcc clang)"),
    ("without a C++ compiler", {"c++", "g++", "clang++"}, "/usr/local", "no C++ compiler (c++ g++ clang++)"),
    ("with a relative PREFIX", set(), "usr/local", 'PREFIX must be an absolute path, not "usr/local"'),
]


def check_refused(scratch):
    for number, (what, hidden, prefix, complaint) in enumerate(REFUSED):
        tree, root = os.path.join(scratch, "tree-%d" % number), os.path.join(scratch, "root-%d" % number)
        path = path_without(os.path.join(scratch, "path-%d" % number), hidden)
        run = make("install", "DESTDIR=" + root, "PREFIX=" + prefix, path=path, tree=tree)
        check(run.returncode != 0 and complaint in run.stderr,
              "make install %s: %d, not %r:\n%s" % (what, run.returncode, complaint, run.stderr))
        check(not os.path.exists(root) and not os.path.exists(os.path.join(tree, "CMakeCache.txt")),
              "make install %s still configured or installed something" % what)


def main():
    global TREE
    scratch = tempfile.mkdtemp(prefix="quorvel-install-")
    TREE = os.path.join(scratch, "tree")
    try:
        # A root as a system has it: folders and files that are not ours.
        root = os.path.join(scratch, "root")
        for others in ("usr/local/bin/other-tool", "usr/local/share/man/man1/other-tool.1"):
            os.makedirs(os.path.dirname(os.path.join(root, others)), exist_ok=True)
            open(os.path.join(root, others), "w").close()
        check_install_and_uninstall("DESTDIR and PREFIX=/usr/local", root, "/usr/local", root, 1,
                                    os.path.join(scratch, "work-destdir"))
        # What the install tree built: the tool, the programs that make its
        # UTF-8 lines and its table of code page 932, and the picture module;
        # no tests, no benchmarks.
        programs = built_programs(TREE)
        check(programs == {"quorvel", "make_utf8_texts", "make_cp932_table", os.path.basename(MODULE)},
              "the install tree built %s, not just what it installs" % sorted(programs))

        own = os.path.join(scratch, "opt")
        check_install_and_uninstall("PREFIX of its own, installed twice", "", os.path.join(own, "quorvel 1"), own, 2,
                                    os.path.join(scratch, "work-prefix"))

        check_refused(scratch)
    finally:
        shutil.rmtree(scratch)

    for failure in failures:
        print("FAIL: " + failure)
    print("install: %s" % ("ok" if not failures else "%d failures" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
