#!/usr/bin/python3
"""make bench's table for the page (build/web/quorvel.html) in headless
Chromium: for a 12-megapixel JPEG, the browser's decoding (createImageBitmap,
then the pixels read through a canvas into the module's memory), the
module's fit, dither and database in WebAssembly, and the same entry built
natively (page_entry_speed) on the very pixels the browser decoded; then a
batch of photographs converted by one Worker and by four. BENCHMARKS.md
("The page in Chromium") explains it. The tables go into BENCH_OUT/report.md
and the target into BENCH_OUT/targets.tsv (build/bench/parts/page when run
alone), every round's times into BENCH_OUT/times.tsv.

    speed.py QUORVEL_HTML PAGE_ENTRY_SPEED    (bench/web/run.sh, from make bench)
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
OUT = os.environ.get("BENCH_OUT") or os.path.join(ROOT, "build", "bench", "parts", "page")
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
    """ROUNDS conversions of the 12-megapixel JPEG by one Worker, then the
    native entry on the pixels that Chromium decoded."""
    jpeg = twelve_megapixel_jpeg()
    browser = open_page(page, 1, downloads)
    try:
        if browser.run("return page.workers.length") != 1:
            sys.exit("speed.py: the page did not take the override of the processor count")
        browser.drop([jpeg] * ROUNDS)
        browser.wait_until_finished(ROUNDS, timeout=60 + 10 * ROUNDS)
        results = browser.run("return page.results.map((result) => [result.outcome, result.times,"
                              " Array.from(new Uint8Array(result.database))])")
        if any(outcome != 0 for outcome, _, _ in results):
            sys.exit("speed.py: the page did not convert %s" % jpeg)
        # The pixels: a file dropped again is renamed, "photo (1).jpg", and so is its database.
        databases = {fnv1a(database[104:]) for _, _, database in results}
        # The browser's pixels, as the Worker reads them, saved for the native run.
        width, height = browser.run_async(
            "const bitmap = await createImageBitmap(page.files[0], {imageOrientation: 'from-image',"
            " premultiplyAlpha: 'none'});"
            "const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);"
            "const context = canvas.getContext('2d'); context.drawImage(bitmap, 0, 0);"
            "const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;"
            "const link = document.createElement('a'); link.download = 'pixels.rgba';"
            "link.href = URL.createObjectURL(new Blob([pixels])); link.click();"
            "return [bitmap.width, bitmap.height];")
        browser.wait_for_downloads(downloads, ["pixels.rgba"], timeout=60)
        version = browser.driver.capabilities.get("browserVersion", "?")
    finally:
        browser.close()
    times = [result[1] for result in results]
    done = subprocess.run([native, os.path.join(downloads, "pixels.rgba"), str(width), str(height), str(ROUNDS)],
                          check=True, stdout=subprocess.PIPE, text=True).stdout.split("\n")
    native_times = [float(value) for value in done[0].split()]
    same = databases == {done[1].strip()}
    return {
        "size": (width, height),
        "decode": [t["decode"] + t["read"] for t in times],
        "bitmap": [t["decode"] for t in times],
        "wasm": [t["convert"] for t in times],
        "native": native_times,
        "same": same,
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

    os.makedirs(OUT, exist_ok=True)
    stages = [("browser: createImageBitmap", "bitmap"),
              ("browser: decoded and read into the module", "decode"),
              ("WebAssembly: fit, dither, database", "wasm"),
              ("native: the same entry on the same pixels", "native")]
    with open(os.path.join(OUT, "times.tsv"), "w") as raw:
        for _, key in stages:
            raw.write(key + "".join("\t%.3f" % value for value in one[key]) + "\n")
        for workers, count, elapsed in batches:
            raw.write("batch-%d-workers\t%d\t%.3f\n" % (workers, count, elapsed))

    width, height = one["size"]
    report = ["A %d × %d JPEG (%.1f megapixels) dropped %d times on the page with one Worker, in headless Chromium %s;"
              " each stage's median over the rounds and its first round:" % (width, height, width * height / 1e6, ROUNDS,
                                                                             one["version"]),
              "",
              "| stage | median | first round |",
              "|---|---:|---:|"]
    for label, key in stages:
        report.append("| %s | %.1f ms | %.1f ms |" % (label, median(one[key]), one[key][0]))
    ratio = median(one["wasm"]) / median(one["native"])
    report.append("| WebAssembly ÷ native | %.2f | |" % ratio)
    report += ["", "Both builds made the same database." if one["same"] else "**The two builds made different databases.**",
               "", "The package's ten photographs (2560 × 1600 JPEGs) %d times over in one drop, from the drop to the"
               " last line:" % BATCH_COPIES, "",
               "| Workers | photographs | the whole drop | per photograph |", "|---:|---:|---:|---:|"]
    for workers, count, elapsed in batches:
        report.append("| %d | %d | %.2f s | %.0f ms |" % (workers, count, elapsed, 1000 * elapsed / count))
    text = "\n".join(report) + "\n"
    sys.stdout.write(text)
    with open(os.path.join(OUT, "report.md"), "w") as out:
        out.write(text)
    with open(os.path.join(OUT, "targets.tsv"), "w") as out:
        out.write("the module's fit, dither and database, WebAssembly ÷ native\tat most 1.5 ×\t%.2f ×\t%s\t\n"
                  % (ratio, "met" if ratio <= 1.5 else "NOT MET"))
    if not one["same"]:
        sys.exit("speed.py: the page's database is not the native entry's")


if __name__ == "__main__":
    main()
