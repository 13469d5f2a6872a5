#!/usr/bin/python3
"""Pictures written by the programs people use (ImageMagick, netpbm, Pillow),
decoded by the picture decoders (through picture_dump) and compared with
Pillow's own decoding of the same file: BMP of every depth and coding, PNG of
every colour type and depth, GIF, and JPEG (baseline, progressive, grey,
CMYK; shrunk while decoding, against Pillow's draft mode, which asks libjpeg
for the same scale).

    picture_decoders_test.py path/to/picture_dump
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image

DUMP = os.path.abspath(sys.argv[1])
IMAGEMAGICK = "/usr/bin/convert"  # the real one: /usr/local/bin may hold a stand-in
LAYOUTS = {0: "L", 1: "LA", 2: "RGB", 3: "RGBA", 4: "CMYK"}


def run(*command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def decode(path, fit="none"):
    """What DecodePicture makes of the file: its header fields and samples."""
    out = run(DUMP, path, fit, capture_output=True).stdout
    line, _, samples = out.partition(b"\n")
    fields = [int(v) for v in line.split()]
    names = ("outcome", "width", "height", "layout", "bits", "scale", "stored_width", "stored_height",
             "orientation", "icc", "inverted")
    result = dict(zip(names, fields))
    if result["bits"] == 16:
        samples = list(struct.unpack("<%dH" % (len(samples) // 2), samples))
    result["samples"] = list(samples)
    return result


def pillow_samples(path, ours, draft=None):
    """Pillow's reading of the file, in the layout ours came in; for 16-bit
    samples, Pillow's 8-bit reading unless it keeps all 16 (grey)."""
    image = Image.open(path)
    if draft:
        image.draft(image.mode, draft)
    image.load()
    if ours["bits"] == 16 and image.mode in ("I", "I;16"):
        return list(image.getdata()), 16
    mode = LAYOUTS[ours["layout"]]
    if image.mode == "P" and mode == "RGBA":
        image = image.convert("RGBA")
    elif image.mode != mode:
        image = image.convert(mode)
    flat = []
    for pixel in image.getdata():
        flat.extend(pixel if isinstance(pixel, tuple) else (pixel,))
    return flat, 8


def imagemagick_samples(path, ours):
    """ImageMagick's reading of the file, 8 bits a sample, in the layout ours came in."""
    form = {"L": "gray", "RGB": "rgb", "RGBA": "rgba", "CMYK": "cmyk"}[LAYOUTS[ours["layout"]]]
    return list(run(IMAGEMAGICK, path, "-depth", "8", form + ":-", capture_output=True).stdout), 8


def compare(path, tolerance, fit="none", draft=None, inverted_cmyk=False, reader="pillow"):
    """A list of what differs, empty when the readings agree, and what ours is."""
    ours = decode(path, fit)
    if ours["outcome"] != 0:
        return ["not decoded: outcome %d" % ours["outcome"]], ""
    what = "%s %d-bit at %d/8" % (LAYOUTS[ours["layout"]], ours["bits"], ours["scale"])
    with open(path, "rb") as f:
        head = f.read(34)
    if head[:2] == b"BM":  # what the writer made of it: header size, bits a pixel, compression
        header_size = int.from_bytes(head[14:18], "little")
        if header_size == 12:  # OS/2 1.x: 16-bit fields, no compression
            bits, compression = int.from_bytes(head[24:26], "little"), 0
        else:
            bits, compression = int.from_bytes(head[28:30], "little"), int.from_bytes(head[30:34], "little")
        what += ", BMP %d/%d/%d" % (header_size, bits, compression)
    if reader == "imagemagick":
        theirs, bits = imagemagick_samples(path, ours)
    else:
        theirs, bits = pillow_samples(path, ours, draft)
    mine = ours["samples"]
    if ours["bits"] == 16 and bits == 8:
        mine = [v >> 8 for v in mine]  # Pillow keeps the high byte
    if inverted_cmyk and ours["inverted"]:
        mine = [255 - v for v in mine]  # Pillow hands Adobe's CMYK back as ink amounts
    problems = []
    size = Image.open(path).size
    if draft is None and reader == "pillow" and (ours["width"], ours["height"]) != size:
        problems.append("size %dx%d, Pillow %dx%d" % (ours["width"], ours["height"], *size))
    if len(mine) != len(theirs):
        return problems + ["%d samples, the other reader %d" % (len(mine), len(theirs))], what
    worst = max((abs(a - b) for a, b in zip(mine, theirs)), default=0)
    if worst > tolerance:
        wrong = sum(abs(a - b) > tolerance for a, b in zip(mine, theirs))
        problems.append("%d samples differ by more than %d (at most %d)" % (wrong, tolerance, worst))
    return problems, what


def rle4_bmp(path):
    """A 4-bit run-length BMP. Nothing at hand writes one, so it is written
    here: runs, absolute runs of odd lengths with their pad bytes, deltas,
    the end of bitmap. ImageMagick reads it independently (Pillow 9.4 drops a
    byte of every odd-length absolute run)."""
    width, height = 13, 5
    stream = bytes((13, 0x1F, 0, 0,                                                  # a run over the whole row
                    0, 5, 0x23, 0x45, 0x60, 0, 4, 0x9A, 0, 0,                        # 5 pixels in 3 bytes, a pad
                    0, 13, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xD0, 0, 0, 0,        # 13 in 7, a pad
                    0, 2, 3, 0, 6, 0xBC, 0, 2, 2, 1, 2, 0x7E, 0, 1))                 # deltas, end of bitmap
    palette = b"".join(bytes((i * 16, 255 - i * 15, (i * 97) % 256, 0)) for i in range(16))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 2, len(stream), 2835, 2835, 16, 0)
    offset = 14 + 40 + len(palette)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(stream), 0, 0, offset) + info + palette + stream)


def main():
    work = tempfile.mkdtemp(prefix="quorvel-decoders-")
    failures = []
    try:
        rose = os.path.join(work, "rose.png")
        run(IMAGEMAGICK, "rose:", rose)  # ImageMagick's built-in photograph, 70 x 46
        alpha = os.path.join(work, "alpha.png")
        run(IMAGEMAGICK, rose, "(", "+clone", "-fx", "(i+j)/(w+h)", ")", "-alpha", "off", "-compose",
            "CopyOpacity", "-composite", alpha)
        big = os.path.join(work, "big.png")
        run(IMAGEMAGICK, rose, "-resize", "2600x1700!", big)

        def im(source, *options):
            """ImageMagick writing `source`; the last option names the output, %s standing for its path."""
            return lambda out: run(IMAGEMAGICK, source, *options[:-1], options[-1] % out)

        def netpbm(pipeline):
            return lambda out: run("sh", "-c", "pngtopnm '%s' | %s > '%s'" % (rose, pipeline, out))

        # (file name, writer, tolerance, options for compare)
        cases = [
            ("im-1-bit.bmp", im(rose, "-monochrome", "BMP3:%s"), 0, {}),
            ("im-4-bit.bmp", im(rose, "-colors", "16", "-type", "palette", "BMP3:%s"), 0, {}),
            ("im-8-bit.bmp", im(rose, "-colors", "256", "-type", "palette", "-compress", "None", "BMP3:%s"), 0, {}),
            ("im-8-bit-rle.bmp", im(rose, "-colors", "200", "-type", "palette", "-compress", "RLE", "BMP3:%s"), 0, {}),
            ("im-16-bit-565.bmp", im(rose, "-define", "bmp:subtype=RGB565", "BMP:%s"), 1, {}),  # Pillow truncates
            ("im-16-bit-555.bmp", im(rose, "-define", "bmp:subtype=RGB555", "BMP:%s"), 1, {}),
            ("im-24-bit.bmp", im(rose, "-type", "truecolor", "BMP3:%s"), 0, {}),
            ("im-24-bit-v5.bmp", im(rose, "-type", "truecolor", "BMP:%s"), 0, {}),
            ("im-os2-1-bit.bmp", im(rose, "-monochrome", "BMP2:%s"), 0, {}),  # BMP2: OS/2 1.x's 12-byte header
            ("im-os2-4-bit.bmp", im(rose, "-colors", "16", "-type", "palette", "BMP2:%s"), 0, {}),
            ("im-os2-8-bit.bmp", im(rose, "-colors", "256", "-type", "palette", "BMP2:%s"), 0, {}),
            ("im-os2-24-bit.bmp", im(rose, "-type", "truecolor", "BMP2:%s"), 0, {}),
            ("im-32-bit-alpha.bmp", im(alpha, "BMP:%s"), 0, {}),
            ("netpbm-1-bit.bmp", netpbm("ppmtopgm | pgmtopbm | ppmtobmp -bpp 1 2>/dev/null"), 0, {}),
            ("netpbm-4-bit.bmp", netpbm("pnmquant 16 2>/dev/null | ppmtobmp -bpp 4 2>/dev/null"), 0, {}),
            ("netpbm-8-bit.bmp", netpbm("pnmquant 256 2>/dev/null | ppmtobmp -bpp 8 2>/dev/null"), 0, {}),
            ("netpbm-24-bit.bmp", netpbm("ppmtobmp -bpp 24 2>/dev/null"), 0, {}),
            ("netpbm-os2-4-bit.bmp", netpbm("pnmquant 16 2>/dev/null | ppmtobmp -os2 -bpp 4 2>/dev/null"), 0, {}),
            ("netpbm-os2-24-bit.bmp", netpbm("ppmtobmp -os2 -bpp 24 2>/dev/null"), 0, {}),
            ("rle4.bmp", rle4_bmp, 0, {"reader": "imagemagick"}),
            ("im-grey-1.png", im(rose, "-monochrome", "-define", "png:bit-depth=1", "-define", "png:color-type=0", "%s"), 0, {}),
            ("im-grey-2.png", im(rose, "-colorspace", "gray", "-depth", "2", "-define", "png:bit-depth=2", "%s"), 0, {}),
            ("im-grey-4.png", im(rose, "-colorspace", "gray", "-depth", "4", "-define", "png:bit-depth=4", "%s"), 0, {}),
            ("im-grey-8.png", im(rose, "-colorspace", "gray", "-define", "png:bit-depth=8", "-define",
                                 "png:color-type=0", "%s"), 0, {}),
            ("im-grey-16.png", im(rose, "-colorspace", "gray", "-depth", "16", "-define", "png:bit-depth=16",
                                  "-define", "png:color-type=0", "%s"), 0, {}),
            ("im-grey-alpha-16.png", im(alpha, "-colorspace", "gray", "-depth", "16", "-define", "png:bit-depth=16",
                                        "-define", "png:color-type=4", "%s"), 0, {}),
            ("im-palette.png", im(rose, "-colors", "100", "PNG8:%s"), 0, {}),
            ("im-palette-alpha.png", im(alpha, "-colors", "100", "PNG8:%s"), 0, {}),
            ("im-rgb-8.png", im(rose, "PNG24:%s"), 0, {}),
            ("im-rgb-16.png", im(rose, "-depth", "16", "PNG48:%s"), 0, {}),
            ("im-rgba-8-interlaced.png", im(alpha, "-interlace", "PNG", "PNG32:%s"), 0, {}),
            ("im-rgba-16.png", im(alpha, "-depth", "16", "PNG64:%s"), 0, {}),
            ("netpbm-interlaced.png", netpbm("pnmtopng -interlace 2>/dev/null"), 0, {}),
            ("im-still.gif", im(rose, "GIF:%s"), 0, {}),
            ("im-interlaced.gif", im(rose, "-interlace", "GIF", "GIF:%s"), 0, {}),
            ("im-animated.gif", lambda out: run(IMAGEMAGICK, rose, "(", rose, "-negate", ")", "-loop", "0", out), 0, {}),
            ("im-baseline.jpg", im(rose, "-quality", "90", "%s"), 0, {}),
            ("im-progressive.jpg", im(rose, "-quality", "90", "-interlace", "JPEG", "%s"), 0, {}),
            ("im-grey.jpg", im(rose, "-colorspace", "gray", "%s"), 0, {}),
            ("im-cmyk.jpg", im(rose, "-colorspace", "cmyk", "%s"), 0, {"inverted_cmyk": True}),
            ("im-big-crop.jpg", im(big, "-quality", "85", "%s"), 0, {"fit": "crop", "draft": (425, 425)}),
            ("im-big-pad.jpg", im(big, "-quality", "85", "%s"), 0, {"fit": "pad", "draft": (325, 212)}),
        ]
        for name, write, tolerance, options in cases:
            path = os.path.join(work, name)
            write(path)
            problems, what = compare(path, tolerance, **options)
            print("%-26s %-34s %s" % (name, what, "; ".join(problems) or "as the other reader reads it"))
            if problems:
                failures.append(name)
    finally:
        shutil.rmtree(work)
    if failures:
        print("FAILED: " + ", ".join(failures))
        return 1
    print("%d passed, 0 failed" % len(cases))
    return 0


if __name__ == "__main__":
    sys.exit(main())
