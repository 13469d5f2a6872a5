"""Pictures for the page's tests, written by ImageMagick and Pillow.

The pictures for the byte comparison with the tool are ones that both the
browser and the tool's decoders read alike: PNGs without gAMA and cHRM
(Chromium converts a PNG that has them but neither sRGB nor iCCP, as if
they were a profile, and the tool does not), 8 bits a sample, GIF and BMP.
"""

import io
import os
import random
import struct
import subprocess
import zlib

import math

from PIL import Image, ImageDraw, ImageFilter, PngImagePlugin

IMAGEMAGICK = "/usr/bin/convert-im6.q16"  # /usr/local/bin/convert may be a stand-in, not ImageMagick
ADOBE_RGB_PROFILE = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"
DATABASE_PIXELS_OFFSET = 104  # the database's layout, convert/palm_format.h
DATABASE_SIDE = 160
SRGB_PROFILE = "/usr/share/color/icc/sRGB.icc"


def plasma(width, height, seed):
    """A photograph's kind of content: ImageMagick's seeded plasma fractal,
    smooth colour with detail at every scale, 8-bit RGB."""
    ppm = subprocess.run([IMAGEMAGICK, "-seed", str(seed), "-size", "%dx%d" % (width, height), "plasma:fractal",
                          "-depth", "8", "ppm:-"], check=True, stdout=subprocess.PIPE).stdout
    return Image.open(io.BytesIO(ppm)).convert("RGB")


def save_png(image, path, srgb_chunk=False, icc_profile=None):
    """Pillow writes no gAMA, cHRM or other colour chunk unless told."""
    info = PngImagePlugin.PngInfo()
    if srgb_chunk:
        info.add(b"sRGB", b"\x00")  # perceptual intent
    extra = {"icc_profile": icc_profile} if icc_profile else {}
    image.save(path, "PNG", pnginfo=info, **extra)
    return path


def same_bytes_pictures(folder):
    """The pictures whose databases must be the tool's byte for byte."""
    paths = []
    paths.append(save_png(plasma(640, 480, 1), os.path.join(folder, "landscape.png")))
    paths.append(save_png(plasma(301, 457, 2), os.path.join(folder, "portrait-odd.png")))
    paths.append(save_png(plasma(97, 61, 3), os.path.join(folder, "small.png")))            # made larger
    paths.append(save_png(plasma(160, 160, 4), os.path.join(folder, "exact.png")))          # taken pixel for pixel
    paths.append(save_png(plasma(400, 300, 5).convert("L"), os.path.join(folder, "grey.png")))
    paths.append(save_png(plasma(320, 200, 6).quantize(64), os.path.join(folder, "palette-srgb.png"), srgb_chunk=True))
    # An alpha channel and every pixel opaque: the tool fits it as a picture
    # with alpha, which the page must know from the file.
    paths.append(save_png(plasma(480, 360, 9).convert("RGBA"), os.path.join(folder, "opaque-rgba.png")))
    plasma(220, 160, 10).quantize(48).save(os.path.join(folder, "opaque.gif"), "GIF")
    paths.append(os.path.join(folder, "opaque.gif"))
    plasma(250, 180, 7).save(os.path.join(folder, "photo.bmp"), "BMP")
    paths.append(os.path.join(folder, "photo.bmp"))
    # A GIF with a transparent colour: the browser gives its pixels as
    # 0, 0, 0, 0, as the tool's decoder does.
    gif = plasma(200, 150, 8).quantize(32)
    pixels = gif.load()
    for y in range(40, 110):
        for x in range(60, 140):
            pixels[x, y] = 31
    gif.save(os.path.join(folder, "transparent.gif"), "GIF", transparency=31)
    paths.append(os.path.join(folder, "transparent.gif"))
    return paths


def partly_transparent(path, width, height, seed):
    """Every pixel its own colour and alpha, most of them partly transparent
    (alpha 1 … 254), with the low alphas a 2D canvas gets wrong among them;
    a band of opaque and one of wholly transparent pixels."""
    generator = random.Random(seed)
    image = Image.new("RGBA", (width, height))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            if y < 8:
                alpha = 255
            elif y < 16:
                alpha = 0
            elif x < 8:
                alpha = 1 + y % 8  # the lowest alphas
            else:
                alpha = generator.randint(1, 254)
            colour = (200, 100, 50) if x % 16 == 0 else tuple(generator.randint(0, 255) for _ in range(3))
            pixels[x, y] = colour + (alpha,)
    return save_png(image, path)


def adobe_rgb_gradients(path):
    """160 × 160 (taken pixel for pixel) Adobe RGB values over the whole
    cube, tagged with an Adobe RGB (1998) profile: read as sRGB instead they
    would be paler."""
    image = Image.new("RGB", (160, 160))
    pixels = image.load()
    for y in range(160):
        for x in range(160):
            pixels[x, y] = (x * 255 // 159, y * 255 // 159, ((x // 20) * 8 + (y // 20)) * 255 // 63)
    with open(ADOBE_RGB_PROFILE, "rb") as profile:
        return save_png(image, path, icc_profile=profile.read())


def quadrants_jpeg(path, orientation_6):
    """A phone's kind of JPEG: shown upright it is 300 × 400 with red, green,
    blue and yellow quarters (top left, top right, bottom left, bottom
    right); with orientation_6 it is stored turned a quarter anticlockwise
    and its EXIF orientation 6 says to turn it back."""
    upright = Image.new("RGB", (300, 400))
    colours = {(0, 0): (255, 0, 0), (1, 0): (0, 255, 0), (0, 1): (0, 0, 255), (1, 1): (255, 255, 0)}
    pixels = upright.load()
    for y in range(400):
        for x in range(300):
            pixels[x, y] = colours[(x // 150, y // 200)]
    if not orientation_6:
        upright.save(path, "JPEG", quality=95)
        return path
    stored = upright.transpose(Image.Transpose.ROTATE_90)  # anticlockwise
    exif = Image.Exif()
    exif[0x0112] = 6
    stored.save(path, "JPEG", quality=95, exif=exif.tobytes())
    return path


def png_claiming(path, width, height):
    """A PNG header that declares width × height, and one small IDAT after it."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\0" * 64)) +
                  chunk(b"IEND", b""))
    return path


def padded_png(path, image, padding):
    """A PNG of `image` with a private ancillary chunk of `padding` zero
    bytes after its header, which decoders skip: a file of many bytes and
    few pixels, quick to make and to decode. The zeros are a hole in the file."""
    png = io.BytesIO()
    image.save(png, "PNG")
    data = png.getvalue()
    header, rest = data[:33], data[33:]  # the signature and IHDR, then the rest
    crc = zlib.crc32(b"quOr")
    zeros = bytes(1 << 20)
    for _ in range(padding >> 20):
        crc = zlib.crc32(zeros, crc)
    crc = zlib.crc32(bytes(padding & ((1 << 20) - 1)), crc)
    with open(path, "wb") as out:
        out.write(header + struct.pack(">I", padding) + b"quOr")
        out.seek(padding, os.SEEK_CUR)
        out.write(struct.pack(">I", crc & 0xFFFFFFFF) + rest)
    return path


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)
    return path


def sunset(width, height):
    """A drawn landscape for the screenshot: an evening sky, the sun, three
    ranges of hills and their reflection in a lake."""
    image = Image.new("RGB", (width, height))
    draw = ImageDraw.Draw(image)
    horizon = height * 2 // 3
    top, bottom = (24, 36, 96), (250, 160, 70)
    for y in range(horizon):
        t = y / horizon
        draw.line([(0, y), (width, y)], fill=tuple(int(a + (b - a) * t * t) for a, b in zip(top, bottom)))
    sun = (width * 0.62, horizon - height * 0.1, height * 0.09)
    draw.ellipse([sun[0] - sun[2], sun[1] - sun[2], sun[0] + sun[2], sun[1] + sun[2]], fill=(255, 236, 170))
    image = image.filter(ImageFilter.GaussianBlur(2))
    draw = ImageDraw.Draw(image)
    ranges = [((120, 60, 90), 0.22, 3.1, 0.0), ((80, 40, 70), 0.14, 5.3, 1.3), ((40, 24, 48), 0.08, 8.7, 2.1)]
    for colour, rise, waves, phase in ranges:
        outline = [(x, horizon - height * rise * (0.6 + 0.4 * math.sin(waves * x / width + phase)) *
                    (0.8 + 0.2 * math.sin(3 * waves * x / width)))
                   for x in range(0, width + 1, 4)]
        draw.polygon(outline + [(width, horizon), (0, horizon)], fill=colour)
    sky = image.crop((0, 0, width, horizon)).transpose(Image.Transpose.FLIP_TOP_BOTTOM)
    lake = sky.crop((0, 0, width, height - horizon)).filter(ImageFilter.GaussianBlur(3))
    lake = Image.blend(lake, Image.new("RGB", lake.size, (20, 40, 80)), 0.35)
    image.paste(lake, (0, horizon))
    draw = ImageDraw.Draw(image)
    for y in range(horizon + 6, height, 9):
        draw.line([(sun[0] - 40 - (y - horizon) // 3, y), (sun[0] + 40 + (y - horizon) // 3, y)], fill=(255, 210, 140))
    return image


def badge(size):
    """A round, softly edged badge on a transparent ground, for a picture with alpha."""
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.ellipse([size * 0.1, size * 0.1, size * 0.9, size * 0.9], fill=(40, 120, 200, 255))
    draw.ellipse([size * 0.3, size * 0.3, size * 0.7, size * 0.7], fill=(250, 200, 40, 255))
    alpha = image.getchannel("A").filter(ImageFilter.GaussianBlur(size / 40))
    image.putalpha(alpha)
    return image


def describe_difference(name, page, tool):
    """Where two databases differ: the header bytes, and the pixels by
    position with both palette indices."""
    if page is None or tool is None:
        return "%s: %s from the page, %s from the tool" % (name, "none" if page is None else "a database",
                                                           "none" if tool is None else "a database")
    if len(page) != len(tool):
        return "%s: %d bytes from the page, %d from the tool" % (name, len(page), len(tool))
    offset, side = DATABASE_PIXELS_OFFSET, DATABASE_SIDE
    header = [i for i in range(offset) if page[i] != tool[i]]
    pixels = [i - offset for i in range(offset, len(page)) if page[i] != tool[i]]
    shown = ", ".join("(%d, %d): page %d, tool %d" % (p % side, p // side, page[offset + p], tool[offset + p])
                      for p in pixels[:8])
    return "%s: header bytes %s differ; %d of %d pixels differ%s" % (
        name, header or "none", len(pixels), side * side, (": " + shown) if pixels else "")


def assert_same_databases(test, page, tool, what):
    """The page's databases are the tool's, name for name and byte for byte;
    where not, the failure says where each differs."""
    test.assertEqual(sorted(page), sorted(tool), what)
    differences = [describe_difference(name, page[name], tool[name]) for name in sorted(tool)
                   if page[name] != tool[name]]
    test.assertFalse(differences, "%s:\n  %s" % (what, "\n  ".join(differences)))
