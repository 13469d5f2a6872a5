"""Pillow's Floyd-Steinberg onto a fixed palette, a peer of the quality
benchmark (bench/picture/quality.sh):

    /usr/bin/python3 pillow_dither.py PALETTE.ppm PICTURE.png OUTPUT.png

PALETTE.ppm: a binary PPM of 8-bit colours, one pixel a colour (the 230
entries); PICTURE.png: 8-bit RGB. OUTPUT.png: 8-bit RGB of the palette's
colours. Pillow keeps a palette of 256 entries; a pixel given one of the
entries past the palette's own (padding, black) would be a colour the
palette does not hold at that index, so the run fails if any pixel has one.
"""
import sys

from PIL import Image


def read_palette(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"pillow_dither: {path} is not a binary PPM of 8-bit colours")
    count = int(fields[1]) * int(fields[2])
    colours = fields[4][: 3 * count]
    if len(colours) != 3 * count:
        sys.exit(f"pillow_dither: {path} is cut short")
    return count, colours


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: pillow_dither.py PALETTE.ppm PICTURE.png OUTPUT.png")
    count, colours = read_palette(sys.argv[1])
    palette = Image.new("P", (1, 1))
    palette.putpalette(colours)
    picture = Image.open(sys.argv[2]).convert("RGB")
    mapped = picture.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG)
    highest = mapped.getextrema()[1]
    if highest >= count:
        sys.exit(f"pillow_dither: Pillow gave a pixel the entry {highest}, past the palette's {count}")
    mapped.convert("RGB").save(sys.argv[3])


main()
