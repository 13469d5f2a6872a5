#!/usr/bin/python3
"""Bitmaps written by the programs people use (ImageMagick, netpbm, the Python
imaging library), converted by the command-line tool and checked against an
independent reading: Pillow decodes each file (its palette, its pixels, its
run-length streams), and the nearest Palm colour is found here by trying all
256 entries in order.

    other_writers_test.py path/to/quorvel
"""

import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

QUORVEL = os.path.abspath(sys.argv[1])
IMAGEMAGICK = "/usr/bin/convert"  # the real one: /usr/local/bin may hold a stand-in

# Bytes 32-103 of every database, from the Palm database and bitmap formats.
CONSTANT_HEADER = bytes.fromhex(
    "0000" "0000" "b96eaad6" "b96eaad6" "00000000" "00000004" "00000000" "00000000"
    "42544d50" "51763772" "2c000000" "00000000" "0001" "00000058" "00" "00d001" "0000"
    "00a0" "00a0" "00a0" "0000" "08" "02" "0000" "00" "00" "0000")


def palm_palette():
    s = [255 - 51 * k for k in range(6)]
    palette = [(s[(i % 108) // 18], s[i % 6], s[3 * (i // 108) + (i % 18) // 6]) for i in range(216)]
    palette += [(34, 34, 34), (68, 68, 68), (85, 85, 85), (119, 119, 119), (136, 136, 136), (170, 170, 170),
                (187, 187, 187), (221, 221, 221), (238, 238, 238), (192, 192, 192), (128, 0, 0), (128, 0, 128),
                (0, 128, 0), (0, 128, 128)]
    return palette + [(0, 0, 0)] * 26


PALM = palm_palette()


def nearest(colour):
    best, result = 768, None
    for j, entry in enumerate(PALM):
        d = sum(abs(a - b) for a, b in zip(colour, entry))
        if d == 0:
            return j
        if d < best:
            best, result = d, j
    return result


def expected_pixels(bmp_path):
    image = Image.open(bmp_path)
    assert image.mode == "P", image.mode
    flat = image.getpalette() or []
    entries = [tuple(flat[3 * i:3 * i + 3]) for i in range(len(flat) // 3)]
    mapping = [nearest(entries[i]) if i < len(entries) else nearest((0, 0, 0)) for i in range(256)]
    return bytes(mapping[p] for p in image.getdata())


def run(*command, **kwargs):
    subprocess.run(command, check=True, **kwargs)


def imagemagick(source, out, *options):
    run(IMAGEMAGICK, source, "-resize", "160x160!", *options, out)


def netpbm(source, out):
    with open(out, "wb") as f:
        pipeline = "pngtopnm '%s' | pamscale -xsize 160 -ysize 160 | pnmquant 256 2>/dev/null | ppmtobmp -bpp 8 2>/dev/null"
        run("sh", "-c", pipeline % source, stdout=f)


def pillow(source, out, colours):
    Image.open(source).convert("RGB").resize((160, 160)).quantize(colours).save(out)


def describe(path):
    with open(path, "rb") as f:
        data = f.read(54)
    if data[:2] != b"BM":
        return "not a BMP"
    return "header %3d, compression %d" % (int.from_bytes(data[14:18], "little"), int.from_bytes(data[30:34], "little"))


def main():
    work = tempfile.mkdtemp(prefix="quorvel-writers-")
    failures = []
    try:
        photo = os.path.join(work, "rose.png")
        run(IMAGEMAGICK, "rose:", photo)  # ImageMagick's built-in photograph

        # (file name, how it is written, expected outcome: "ok" or the reason's text)
        cases = [
            ("im-bmp3.bmp", lambda p: imagemagick(photo, "BMP3:" + p, "-colors", "256", "-type", "palette"), "ok"),
            ("im-bmp3-rle.bmp", lambda p: imagemagick(photo, "BMP3:" + p, "-colors", "200", "-type", "palette",
                                                       "-compress", "RLE"), "ok"),
            ("im-bmp5.bmp", lambda p: imagemagick(photo, "BMP:" + p, "-colors", "256", "-type", "palette"), "ok"),
            ("im-bmp5-plain.bmp", lambda p: imagemagick(photo, "BMP:" + p, "-colors", "256", "-type", "palette",
                                                         "-compress", "None"), "ok"),
            ("im-16-colours.bmp", lambda p: imagemagick(photo, "BMP3:" + p, "-colors", "16", "-type", "palette"),
             "色数不良"),
            ("im-truecolour.bmp", lambda p: imagemagick(photo, "BMP3:" + p, "-type", "truecolor"), "色数不良"),
            ("im-wrong-size.bmp", lambda p: run(IMAGEMAGICK, photo, "-resize", "160x120!", "-colors", "256",
                                                "-type", "palette", "BMP3:" + p), "サイズ不良"),
            ("netpbm.bmp", lambda p: netpbm(photo, p), "ok"),
            ("pillow-256.bmp", lambda p: pillow(photo, p, 256), "ok"),
            ("pillow-16.bmp", lambda p: pillow(photo, p, 16), "ok"),
            ("png-named-bmp.bmp", lambda p: shutil.copy(photo, p), "ビットマップでない"),
        ]
        for name, write, outcome in cases:
            path = os.path.join(work, name)
            write(path)
            pdb = path[:-4] + ".pdb"
            result = subprocess.run([QUORVEL, path], capture_output=True)
            line = result.stdout.decode("utf-8")
            problems = []
            if outcome == "ok":
                if line != "○ %s 終了。\n" % path or result.returncode != 0:
                    problems.append("line %r, status %d" % (line, result.returncode))
                with open(pdb, "rb") as f:
                    written = f.read()
                stem = name[:-4].encode("ascii")
                if len(written) != 25704:
                    problems.append("%d bytes" % len(written))
                elif written[:32] != stem + bytes(32 - len(stem)) or written[32:104] != CONSTANT_HEADER:
                    problems.append("header bytes differ")
                elif written[104:] != expected_pixels(path):
                    wrong = sum(a != b for a, b in zip(written[104:], expected_pixels(path)))
                    problems.append("%d of 25,600 pixels differ from Pillow's reading" % wrong)
            else:
                if line != "× %s -> %s\n" % (outcome, path) or result.returncode != 1:
                    problems.append("line %r, status %d" % (line, result.returncode))
                if os.path.exists(pdb):
                    problems.append("a database was written")
            print("%-20s %-26s %s" % (name, describe(path), "; ".join(problems) or "as expected"))
            if problems:
                failures.append(name)
    finally:
        shutil.rmtree(work)
    if failures:
        print("FAILED: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
