#!/usr/bin/python3
"""Writes the picture fuzzer's seeds into tests/fuzz/picture_corpus/: small
pictures of every format the decoders read, each in the codings they take
(PNG colour types and depths, interlaced; JPEG baseline, progressive, grey,
CMYK, with EXIF and an ICC profile; GIF still, interlaced, transparent and
animated; BMP of every depth, masks, the longer headers and run-length
streams, OS/2 1.x's headers), a few cut short, and the shapes of files
that once took a decoder seconds or minutes, small: floods of JPEG markers
and of PNG text chunks, a profile in chunks that disagree, two iCCP chunks.
Pillow writes PNG, JPEG and GIF, ImageMagick the PNGs Pillow does not; BMP
and the floods are written here field by field. Small seeds keep the fuzzer
fast. Run it again after changing it; the names say what each seed holds."""

import io
import os
import struct
import subprocess
import zlib

from PIL import Image, ImageCms

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "picture_corpus")
W, H = 9, 7


def pattern(mode, width=W, height=H):
    image = Image.new("RGB", (width, height))
    image.putdata([((x * 37 + 255 * (x == y == 0)) % 256, (y * 53) % 256, (x * y * 11) % 256)
                   for y in range(height) for x in range(width)])
    if mode == "P":
        return image.quantize(16)
    image = image.convert(mode)
    if mode in ("LA", "RGBA"):
        alpha = Image.new("L", (width, height))
        alpha.putdata([(x * 29 + y * 61) % 256 for y in range(height) for x in range(width)])
        image.putalpha(alpha)
    return image


def saved(image, form, **options):
    out = io.BytesIO()
    image.save(out, form, **options)
    return out.getvalue()


def imagemagick(data, *options, form="png"):
    """The picture rewritten by ImageMagick, which writes what Pillow does not
    (interlaced and 16-bit PNG)."""
    return subprocess.run(["/usr/bin/convert", "png:-", *options, form + ":-"], input=data, capture_output=True,
                          check=True).stdout


def png_seeds():
    for mode in ("1", "L", "LA", "RGB", "RGBA", "P"):
        yield "png-%s" % mode, saved(pattern(mode), "PNG")
    yield "png-P-interlaced", imagemagick(saved(pattern("P"), "PNG"), "-interlace", "PNG")
    yield "png-RGBA-interlaced", imagemagick(saved(pattern("RGBA"), "PNG"), "-interlace", "PNG")
    grey16 = ("-depth", "16", "-define", "png:bit-depth=16")
    yield "png-L-16", imagemagick(saved(pattern("L"), "PNG"), *grey16, "-define", "png:color-type=0")
    yield "png-LA-16", imagemagick(saved(pattern("LA"), "PNG"), *grey16, "-define", "png:color-type=4")
    yield "png-RGB-16", imagemagick(saved(pattern("RGB"), "PNG"), "-depth", "16", form="png48")
    yield "png-RGBA-16-interlaced", imagemagick(saved(pattern("RGBA"), "PNG"), "-depth", "16", "-interlace", "PNG",
                                                form="png64")
    palette = pattern("P")
    palette.info["transparency"] = bytes([0, 128, 255])
    yield "png-palette-trns", saved(palette, "PNG", transparency=bytes([0, 128, 255]))
    yield "png-grey-trns", saved(pattern("L"), "PNG", transparency=37)
    srgb = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    yield "png-icc", saved(pattern("RGB"), "PNG", icc_profile=srgb)
    plain = saved(pattern("RGB"), "PNG")
    after_header = 8 + 25  # the signature and IHDR
    text = chunk(b"zTXt", b"Comment\0\0" + zlib.compress(bytes(65536), 9))
    yield "png-ztxt-flood", plain[:after_header] + text * 40 + plain[after_header:]
    unread = (chunk(b"tEXt", b"Title\0a picture") + chunk(b"iTXt", b"Comment\0\1\0\0\0" + zlib.compress(b"words", 9)) +
              chunk(b"tIME", bytes((7, 233, 1, 2, 3, 4, 5))) + chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)) +
              chunk(b"sBIT", bytes((8, 8, 8))) + chunk(b"bKGD", struct.pack(">HHH", 1, 2, 3)))
    yield "png-unread-chunks", plain[:after_header] + unread + plain[after_header:]
    profile = chunk(b"iCCP", b"sRGB\0\0" + zlib.compress(srgb, 9))
    yield "png-iccp-twice", plain[:after_header] + profile * 2 + plain[after_header:]


def chunk(kind, data):
    """A PNG chunk: its length, type, data and CRC."""
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def jpeg_seeds():
    photo = pattern("RGB", 24, 16)
    yield "jpeg-baseline", saved(photo, "JPEG", quality=80)
    yield "jpeg-progressive", saved(photo, "JPEG", quality=80, progressive=True)
    yield "jpeg-444", saved(photo, "JPEG", quality=95, subsampling=0)
    yield "jpeg-grey", saved(photo.convert("L"), "JPEG")
    yield "jpeg-cmyk", saved(photo.convert("CMYK"), "JPEG")
    yield "jpeg-cmyk-progressive", saved(photo.convert("CMYK"), "JPEG", progressive=True)
    exif = Image.Exif()
    exif[0x0112] = 6  # orientation: turned a quarter clockwise
    yield "jpeg-exif-orientation", saved(photo, "JPEG", exif=exif.tobytes())
    srgb = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    yield "jpeg-icc", saved(photo, "JPEG", icc_profile=srgb)
    whole = saved(photo, "JPEG", quality=80)
    yield "jpeg-cut", whole[:len(whole) * 2 // 3]
    after_start = 2  # the start of image marker
    yield "jpeg-app1-flood", whole[:after_start] + b"\xff\xe1\x00\x02" * 500 + whole[after_start:]
    yield "jpeg-icc-repeated-flood", whole[:after_start] + icc_chunk(1, 1, b"") * 300 + whole[after_start:]
    thirds = [srgb[:200], srgb[200:400], srgb[400:]]
    out_of_order = icc_chunk(3, 3, thirds[2]) + icc_chunk(1, 3, thirds[0]) + icc_chunk(2, 3, thirds[1])
    yield "jpeg-icc-out-of-order", whole[:after_start] + out_of_order + whole[after_start:]
    missing = icc_chunk(1, 3, thirds[0]) + icc_chunk(3, 3, thirds[2])
    yield "jpeg-icc-chunk-missing", whole[:after_start] + missing + whole[after_start:]


def icc_chunk(sequence, count, data):
    """An APP2 marker holding chunk `sequence` of `count` of an ICC profile."""
    payload = b"ICC_PROFILE\0" + bytes((sequence, count)) + data
    return b"\xff\xe2" + struct.pack(">H", len(payload) + 2) + payload


def gif_seeds():
    yield "gif-still", saved(pattern("P"), "GIF")
    yield "gif-interlaced", saved(pattern("P", 9, 19), "GIF", interlace=True)
    yield "gif-transparent", saved(pattern("P"), "GIF", transparency=3)
    frames = [pattern("P"), pattern("P").rotate(180)]
    yield "gif-animated", saved(frames[0], "GIF", save_all=True, append_images=frames[1:], duration=100, loop=0)
    whole = saved(pattern("P"), "GIF")
    yield "gif-cut", whole[:len(whole) - 6]


def bmp(width, height, bits, pixels, compression=0, header=40, palette=b"", masks=None):
    """A BMP file: the information header `header` bytes long, the masks
    (three after a 40-byte header, four inside a longer one), the palette,
    then the pixels."""
    info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       len(palette) // 4, 0)
    extra = b""
    if masks and header >= 108:
        info += struct.pack("<4I", *masks)
    elif masks:
        extra = struct.pack("<3I", *masks[:3])
    info += bytes(header - len(info))
    offset = 14 + header + len(extra) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + extra + palette + pixels


def rows(width, height, bits, value):
    """Uncompressed rows, bottom row first, padded to four bytes."""
    stride = (width * bits + 31) // 32 * 4
    out = bytearray()
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            v = value(x, y)
            if bits < 8:
                row[x * bits // 8] |= v << (8 - bits - x * bits % 8)
            else:
                row[x * bits // 8:x * bits // 8 + bits // 8] = v.to_bytes(bits // 8, "little")
        out += row
    return bytes(out)


def bmp_seeds():
    def palette(entries):
        return b"".join(bytes((i * 41 % 256, 200 - i * 3 % 200, i * 7 % 256, 0)) for i in range(entries))

    for bits in (1, 4, 8):
        yield "bmp-%d" % bits, bmp(W, H, bits, rows(W, H, bits, lambda x, y: (x + y) % (1 << bits)),
                                   palette=palette(1 << bits))
    yield "bmp-8-top-down", bmp(W, -H, 8, rows(W, H, 8, lambda x, y: x * y % 256), palette=palette(256))
    yield "bmp-16-555", bmp(W, H, 16, rows(W, H, 16, lambda x, y: x << 10 | y << 5 | (x ^ y)))
    yield "bmp-16-565", bmp(W, H, 16, rows(W, H, 16, lambda x, y: x << 11 | y << 5 | x), compression=3,
                            masks=(0xF800, 0x07E0, 0x001F, 0))
    yield "bmp-24", bmp(W, H, 24, rows(W, H, 24, lambda x, y: x * 0x10305 + y * 0x70000))
    yield "bmp-32", bmp(W, H, 32, rows(W, H, 32, lambda x, y: x * 0x1020304 + y))
    yield "bmp-32-v4-alpha", bmp(W, H, 32, rows(W, H, 32, lambda x, y: x * 0x11223344 + y), compression=3,
                                 header=108, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000))
    yield "bmp-32-v5-10bit", bmp(W, H, 32, rows(W, H, 32, lambda x, y: x << 20 | y << 10 | x * y), compression=3,
                                 header=124, masks=(0x3FF00000, 0xFFC00, 0x3FF, 0))
    rle8 = bytes((3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 2, 1, 5, 0, 0, 0, 1))
    yield "bmp-rle8", bmp(W, H, 8, rle8, compression=1, palette=palette(16))
    rle4 = bytes((5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 2, 1, 1, 4, 0xAB, 0, 1))
    yield "bmp-rle4", bmp(W, H, 4, rle4, compression=2, palette=palette(16))
    whole = bmp(W, H, 24, rows(W, H, 24, lambda x, y: x))
    yield "bmp-cut", whole[:len(whole) - 5]
    for bits in (1, 4, 8):
        quads = palette(1 << bits)
        triples = b"".join(quads[i:i + 3] for i in range(0, len(quads), 4))
        yield "bmp-os2-%d" % bits, os2_bmp(W, H, bits, triples, rows(W, H, bits, lambda x, y: (x * 5 + y) % (1 << bits)))
    yield "bmp-os2-24", os2_bmp(W, H, 24, b"", rows(W, H, 24, lambda x, y: x * 0x10305 + y * 0x70000))


def os2_bmp(width, height, bits, palette, pixels):
    """An OS/2 1.x BMP: the 12-byte core header (16-bit width and height),
    palette entries of three bytes, then the pixels."""
    offset = 14 + 12 + len(palette)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) +
            struct.pack("<IHHHH", 12, width, height, 1, bits) + palette + pixels)


def main():
    os.makedirs(CORPUS, exist_ok=True)
    for name in os.listdir(CORPUS):
        os.remove(os.path.join(CORPUS, name))
    for seeds in (png_seeds, jpeg_seeds, gif_seeds, bmp_seeds):
        for name, data in seeds():
            with open(os.path.join(CORPUS, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
