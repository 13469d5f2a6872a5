"""The pictures on which the page's engine must give the tool's databases,
made by ImageMagick and Pillow: every kind of file the tool's decoders read
as cameras, phones, editors and scanners write them, and the files the tool
refuses.

    pictures(folder)  -> [(name, what)]   files that convert
    refused(folder)   -> [(name, what)]   files the tool refuses, each for its reason
"""

import io
import os
import subprocess

from PIL import Image, PngImagePlugin

from pictures import ADOBE_RGB_PROFILE, IMAGEMAGICK, plasma, png_claiming, write

# Pillow's transposition that stores an upright picture so that EXIF
# orientation o shows it upright again (the inverse of o's turn).
STORED_FOR_ORIENTATION = {
    2: Image.Transpose.FLIP_LEFT_RIGHT,
    3: Image.Transpose.ROTATE_180,
    4: Image.Transpose.FLIP_TOP_BOTTOM,
    5: Image.Transpose.TRANSPOSE,
    6: Image.Transpose.ROTATE_90,
    7: Image.Transpose.TRANSVERSE,
    8: Image.Transpose.ROTATE_270,
}


def run(*arguments):
    subprocess.run([IMAGEMAGICK] + list(arguments), check=True)


def photo(width, height, seed):
    """A large photograph, quickly: a small plasma enlarged, with fine grain
    so that every scale of the JPEG's decoding has detail to show."""
    small = plasma(max(16, width // 8), max(16, height // 8), seed)
    large = small.resize((width, height), Image.Resampling.BICUBIC)
    grain = Image.effect_noise((width, height), 24).convert("RGB")
    return Image.blend(large, grain, 0.15)


def save_png(image, path, **options):
    image.save(path, "PNG", pnginfo=PngImagePlugin.PngInfo(), **options)


def with_alpha(image, seed):
    """The picture with an alpha of every value: opaque, clear and between."""
    alpha = plasma(image.width, image.height, seed).convert("L")
    rgba = image.convert("RGBA")
    rgba.putalpha(alpha)
    return rgba


def exif_with_orientation(orientation):
    exif = Image.Exif()
    exif[0x0112] = orientation
    return exif.tobytes()


def pictures(folder):
    """Writes the pictures into `folder`; returns (file name, what it is).
    Every stem is its own, as the tool writes <stem>.pdb."""
    made = []

    def add(name, what):
        assert all(other.rsplit(".", 1)[0] != name.rsplit(".", 1)[0] for other, _ in made), name
        made.append((name, what))
        return os.path.join(folder, name)

    base = plasma(480, 360, 1)
    base_ppm = os.path.join(folder, "base.ppm")
    base.save(base_ppm)

    # JPEG as cameras and editors write it.
    base.save(add("baseline.jpg", "JPEG, baseline, 4:2:0"), "JPEG", quality=85)
    base.save(add("progressive.jpg", "JPEG, progressive"), "JPEG", quality=85, progressive=True)
    base.save(add("full-chroma.jpg", "JPEG, 4:4:4"), "JPEG", quality=92, subsampling=0)
    run(base_ppm, "-sampling-factor", "2x1", "-quality", "88", add("half-chroma.jpg", "JPEG, 4:2:2"))
    run(base_ppm, "-colorspace", "Gray", add("grey-jpeg.jpg", "JPEG, greyscale"))
    # ImageMagick writes CMYK with Adobe's marker and inverted ink, as Photoshop does.
    run(base_ppm, "-colorspace", "CMYK", "-quality", "90", add("cmyk.jpg", "JPEG, CMYK (Adobe, inverted)"))
    run(base_ppm, "-profile", ADOBE_RGB_PROFILE, "-quality", "90", add("adobe-rgb-jpeg.jpg", "JPEG with an Adobe RGB profile"))

    # A phone's photographs, stored turned: every EXIF orientation.
    portrait = plasma(240, 320, 2)
    for orientation in range(1, 9):
        stored = portrait.transpose(STORED_FOR_ORIENTATION[orientation]) if orientation > 1 else portrait
        stored.save(add("orientation-%d.jpg" % orientation, "JPEG, EXIF orientation %d" % orientation), "JPEG",
                    quality=90, exif=exif_with_orientation(orientation))

    # Large photographs, decoded by libjpeg-turbo at 1/8 and 1/4 of their size.
    photo(4000, 3000, 3).save(add("photo-12mp.jpg", "JPEG, 4000 x 3000, decoded at 1/8"), "JPEG", quality=90)
    turned = photo(3000, 2000, 4)
    turned.transpose(Image.Transpose.ROTATE_90).save(
        add("photo-turned.jpg", "JPEG, 3000 x 2000 upright (orientation 6), decoded at 1/4"), "JPEG", quality=90,
        exif=exif_with_orientation(6))
    photo(1400, 1000, 5).save(add("photo-progressive.jpg", "JPEG, progressive, decoded at 1/2"), "JPEG", quality=90,
                              progressive=True)

    # PNG of each kind.
    save_png(base, add("rgb.png", "PNG, RGB"))
    with open(ADOBE_RGB_PROFILE, "rb") as profile:
        save_png(base, add("adobe-rgb.png", "PNG with an Adobe RGB profile"), icc_profile=profile.read())
    run(base_ppm, "-depth", "16", "-evaluate", "multiply", "0.93", add("deep.png", "PNG, 16 bits a sample"))
    save_png(with_alpha(base, 6), add("rgba.png", "PNG, RGBA"))
    run(os.path.join(folder, "rgba.png"), "-depth", "16", add("rgba-deep.png", "PNG, RGBA, 16 bits a sample"))
    save_png(base.quantize(200), add("palette.png", "PNG, palette"))
    paletted = base.quantize(64)
    save_png(paletted, add("palette-trns.png", "PNG, palette with tRNS"), transparency=bytes([0, 40, 128] + [255] * 61))
    save_png(base, add("rgb-trns.png", "PNG, RGB with a transparent colour"), transparency=base.getpixel((10, 10)))
    save_png(base.convert("L"), add("grey.png", "PNG, grey"))
    save_png(with_alpha(base.convert("L"), 7).convert("LA"), add("grey-alpha.png", "PNG, grey with alpha"))
    # ImageMagick writes gAMA and cHRM unless told not to; the tool takes the samples as sRGB.
    run(base_ppm, add("gama-chrm.png", "PNG with gAMA and cHRM"))
    base.save(add("interlaced.png", "PNG, interlaced"), "PNG", interlace=1)

    # GIF, BMP.
    paletted.save(add("opaque.gif", "GIF"), "GIF")
    gif = base.quantize(32)
    gif.paste(31, (100, 80, 300, 250))
    gif.save(add("transparent.gif", "GIF with a transparent colour"), "GIF", transparency=31)
    base.save(add("rgb-bmp.bmp", "BMP, 24 bits"), "BMP")
    paletted.save(add("palette-bmp.bmp", "BMP, 8 bits with a palette"), "BMP")
    run(os.path.join(folder, "rgba.png"), "-define", "bmp:format=bmp4", add("alpha.bmp", "BMP, 32 bits with alpha"))
    return made


def refused(folder):
    """Files the tool refuses; returns (file name, the engine's outcome)."""
    base = plasma(200, 150, 8)
    whole = {}
    for name, form in (("whole.jpg", "JPEG"), ("whole.png", "PNG"), ("whole.gif", "GIF"), ("whole.bmp", "BMP")):
        buffer = io.BytesIO()
        base.save(buffer, form)
        whole[name] = buffer.getvalue()
    made = [
        ("notes.jpg", b"Shopping: milk, eggs.\n", "not-a-picture"),
        ("empty.png", b"", "not-a-picture"),
        ("cut.jpg", whole["whole.jpg"][:len(whole["whole.jpg"]) // 2], "cut-short"),
        ("cut.png", whole["whole.png"][:len(whole["whole.png"]) // 2], "cut-short"),
        ("cut-end.png", whole["whole.png"][:-2], "cut-short"),
        ("cut.gif", whole["whole.gif"][:len(whole["whole.gif"]) * 2 // 3], "cut-short"),
        ("cut.bmp", whole["whole.bmp"][:-100], "cut-short"),
    ]
    for name, data, _ in made:
        write(os.path.join(folder, name), data)
    png_claiming(os.path.join(folder, "huge.png"), 100000, 100000)
    png_claiming(os.path.join(folder, "wide.png"), 40000, 10)
    with open(os.path.join(folder, "vast.bmp"), "wb") as out:
        out.truncate(600 << 20)  # beyond the tool's 512 MiB, sparse
    return [(name, outcome) for name, _, outcome in made] + [
        ("huge.png", "too-large"), ("wide.png", "too-large"), ("vast.bmp", "too-large")]
