#!/usr/bin/python3
"""make bench's table for the page (build/web/quorvel.html) in headless
Chromium: for a 12-megapixel JPEG, each stage of the tool's picture path in
WebAssembly (the decoding by libjpeg-turbo, the fit, the dither and
database) against the same entry built natively (page_entry_speed) on the
same file; then a batch of photographs converted by one Worker and by four. BENCHMARKS.md
("The page's speed") explains it; the table is kept in
build/bench/web/report.txt.

    speed.py QUORVEL_HTML PAGE_ENTRY_SPEED    (from make bench)
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
from browser import Browser, wait_until  # noqa: E402

WORK = os.path.join(ROOT, "build", "bench", "web")
IMAGEMAGICK = "/usr/bin/convert-im6.q16"
ROUNDS = int(os.environ.get("WEB_ROUNDS", "11"))
BATCH_COPIES = 4  # of the package's ten photographs
PHOTOS = ["BytheWater", "ColdRipple", "ColorfulCups", "DarkestHour", "EveningGlow", "FallenLeaf", "Grey", "Kite",
          "OneStandsOut", "Path"]


def wallpapers():
    folder = subprocess.run(["sh", os.path.join(ROOT, "bench", "picture", "unpacked.sh"),
                             "plasma-workspace-wallpapers"], check=True, stdout=subprocess.PIPE, text=True).stdout
    return os.path.join(folder.strip(), "usr", "share", "wallpapers")


def photo(name):
    return os.path.join(wallpapers(), name, "contents", "images", "2560x1600.jpg")


def twelve_megapixel_jpeg():
    """The picture path's speed table's 12-megapixel JPEG (bench/picture/speed.sh
    makes it the same way): four of the package's photographs two by two,
    4096 × 3072 at quality 92 with 4:2:0 chroma, as a phone stores a photo."""
    made = os.path.join(ROOT, "build", "bench", "speed", "inputs", "photo-12mp.jpg")
    if os.path.exists(made):
        return made
    path = os.path.join(WORK, "photo-12mp.jpg")
    if not os.path.exists(path):
        os.makedirs(WORK, exist_ok=True)
        subprocess.run([IMAGEMAGICK, "(", photo("BytheWater"), photo("ColorfulCups"), "-resize", "2048x1536^",
                        "-gravity", "center", "-extent", "2048x1536", "+append", ")",
                        "(", photo("Kite"), photo("FallenLeaf"), "-resize", "2048x1536^", "-gravity", "center",
                        "-extent", "2048x1536", "+append", ")", "-append", "-quality", "92",
                        "-sampling-factor", "2x2", path], check=True)
    return path


def open_page(page, workers, downloads):
    browser = Browser()
    # The page starts one Worker per processor it is told of (at most four).
    browser.driver.execute_cdp_cmd("Emulation.setHardwareConcurrencyOverride", {"hardwareConcurrency": workers})
    browser.save_downloads_in(downloads)
    browser.open("file://" + page)
    return browser


def fnv1a(data):
    value = 2166136261
    for byte in data:
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return "%08x" % value


def one_picture(page, native, downloads):
    """ROUNDS conversions of the 12-megapixel JPEG by one Worker, each stage
    timed in the engine (engine.js), then the same stages of the page's entry
    built natively (page_entry_speed) on the same file."""
    jpeg = twelve_megapixel_jpeg()
    browser = open_page(page, 1, downloads)
    try:
        if browser.run("return page.workers.length") != 1:
            sys.exit("speed.py: the page did not take the override of the processor count")
        browser.drop([jpeg] * ROUNDS)
        browser.wait_until_finished(ROUNDS, timeout=60 + 10 * ROUNDS)
        results = browser.run("return page.results.map((result) => [result.outcome, result.times,"
                              " Array.from(new Uint8Array(result.database))])")
        if any(outcome != "done" for outcome, _, _ in results):
            sys.exit("speed.py: the page did not convert %s" % jpeg)
        # The pixels: a file dropped again is renamed, "photo (1).jpg", and so is its database.
        databases = {fnv1a(database[104:]) for _, _, database in results}
        size = browser.run_async(
            "const bitmap = await createImageBitmap(page.files[0]); return [bitmap.width, bitmap.height];")
        version = browser.driver.capabilities.get("browserVersion", "?")
    finally:
        browser.close()
    times = [result[1] for result in results]
    lines = subprocess.run([native, jpeg, str(ROUNDS)], check=True, stdout=subprocess.PIPE,
                           text=True).stdout.split("\n")
    native_times = {line.split()[0]: [float(value) for value in line.split()[1:]] for line in lines[:3]}
    return {
        "size": size,
        "read": [t["read"] for t in times],
        "decode": [t["decode"] for t in times],
        "fit": [t["fit"] for t in times],
        "dither": [t["map"] for t in times],
        "original": [t["original"] for t in times],
        "native": native_times,
        "same": databases == {lines[3].strip()},
        "version": version,
    }


def batch(page, downloads, workers):
    """The package's photographs, BATCH_COPIES times over, in one drop: from
    the drop to the last line, and each picture's own times."""
    paths = []
    folder = tempfile.mkdtemp(prefix="batch-", dir=WORK)
    for copy in range(BATCH_COPIES):
        for name in PHOTOS:
            paths.append(os.path.join(folder, "%s-%d.jpg" % (name, copy)))
            shutil.copyfile(photo(name), paths[-1])
    browser = open_page(page, workers, downloads)
    try:
        started = time.monotonic()
        browser.drop(paths)
        wait_until(lambda: browser.run("return page.shown") == len(paths), 600, "the batch")
        elapsed = time.monotonic() - started
        lines = browser.lines()
    finally:
        browser.close()
        shutil.rmtree(folder)
    if sum(1 for line in lines if line.startswith("○")) != len(paths):
        sys.exit("speed.py: the batch did not convert: %s" % lines[:3])
    return len(paths), elapsed


def median(values):
    return statistics.median(values)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: speed.py QUORVEL_HTML PAGE_ENTRY_SPEED")
    page, native = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(WORK, exist_ok=True)
    downloads = tempfile.mkdtemp(prefix="downloads-", dir=WORK)
    try:
        one = one_picture(page, native, downloads)
        batches = [(workers,) + batch(page, downloads, workers) for workers in (1, 4)]
    finally:
        shutil.rmtree(downloads, ignore_errors=True)

    width, height = one["size"]
    report = []
    report.append("The page in headless Chromium %s, %d rounds, medians in ms (first round in brackets)"
                  % (one["version"], ROUNDS))
    report.append("  %d x %d JPEG (%.1f megapixels), --fit --dither, by stage:" % (width, height, width * height / 1e6))
    report.append("  %-34s %14s %14s %7s" % ("", "WebAssembly", "native", "ratio"))
    for label, key in [("decode (libjpeg-turbo, scaled)", "decode"), ("fit", "fit"),
                       ("dither and database", "dither")]:
        page_median, native_median = median(one[key]), median(one["native"][key])
        report.append("  %-34s %7.1f (%5.1f) %7.1f (%5.1f) %7.2f" % (label, page_median, one[key][0], native_median,
                                                                  one["native"][key][0], page_median / native_median))
    total = median([sum(stages) for stages in zip(one["decode"], one["fit"], one["dither"])])
    native_total = median([sum(stages) for stages in zip(*(one["native"][key] for key in ("decode", "fit", "dither")))])
    report.append("  %-34s %14.1f %14.1f %7.2f" % ("the three stages", total, native_total, total / native_total))
    report.append("  page only: the file read into the module %.1f, the original for showing %.1f"
                  % (median(one["read"]), median(one["original"])))
    report.append("  same database from both builds: %s" % ("yes" if one["same"] else "NO"))
    for workers, count, elapsed in batches:
        report.append("  batch of %d photographs (2560 x 1600 JPEG), %d Worker%s: %.2f s, %.0f ms a picture"
                      % (count, workers, "" if workers == 1 else "s", elapsed, 1000 * elapsed / count))
    text = "\n".join(report) + "\n"
    sys.stdout.write(text)
    with open(os.path.join(WORK, "report.txt"), "w") as out:
        out.write(text)
    if not one["same"]:
        sys.exit("speed.py: the page's database is not the native entry's")


if __name__ == "__main__":
    main()
