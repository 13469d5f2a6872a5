#!/usr/bin/env python3
"""Draws Quorvel's icon, a picture going over to a handheld, and writes it as
res/quorvel.ico: one 32 x 32 image with a 256-colour palette and a
transparency mask. Run it again after changing the drawing; the .ico is
committed so that building needs no Python."""

import struct
import sys

SIZE = 32

# The palette: the first entries are the colours the drawing uses, the rest black.
COLOURS = {
    ".": (0, 0, 0),          # transparent (masked)
    "k": (0, 0, 0),          # outline
    "w": (255, 255, 255),
    "s": (102, 153, 255),    # sky
    "g": (51, 153, 51),      # hill
    "y": (255, 204, 0),      # sun
    "d": (68, 68, 68),       # handheld body
    "l": (187, 187, 187),    # handheld edge
    "e": (204, 255, 204),    # handheld screen
    "o": (255, 102, 0),      # arrow
}

# 32 rows of 32 pixels, top row first: a framed picture at the top left, an
# arrow, and a handheld whose screen shows the same picture at the bottom right.
DRAWING = """
................................
.kkkkkkkkkkkkkkkk...............
.kwwwwwwwwwwwwwwk...............
.kwsssssssssssswk...............
.kwssssssssyyyswk...............
.kwsssssssyyyyywk...............
.kwssssssssyyyswk...............
.kwsssssssssssswk...............
.kwsssgggsssssswk...............
.kwssgggggssggswk...............
.kwsgggggggggggwk...............
.kwggggggggggggwk...............
.kwwwwwwwwwwwwwwk...............
.kkkkkkkkkkkkkkkk...............
.......ooo......................
.......ooo......................
.......ooo..........kkkkkkkkkk..
.......ooo.....o...kllllllllllk.
.......ooo.....oo..klddddddddlk.
.......ooooooooooo.kldeeeeeedlk.
.......ooooooooooookldessyyedlk.
.......ooooooooooo.kldessssedlk.
...............oo..kldeggsgedlk.
...............o...kldeggggedlk.
...................kldeeeeeedlk.
...................klddddddddlk.
...................kldkdkdkddlk.
...................klddddddddlk.
...................kldkkkkkkdlk.
...................klddddddddlk.
...................kllllllllllk.
....................kkkkkkkkkk..
"""


def rows():
    lines = DRAWING.strip("\n").split("\n")
    if len(lines) != SIZE or any(len(line) != SIZE for line in lines):
        sys.exit("the drawing must be %d rows of %d pixels" % (SIZE, SIZE))
    return lines


def main():
    keys = list(COLOURS)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in COLOURS.values())
    palette += b"\0" * (256 * 4 - len(palette))

    drawing = rows()
    xor = b""
    and_mask = b""
    for line in reversed(drawing):  # bottom row first, as in every BMP
        xor += bytes(keys.index(c) for c in line)
        bits = 0
        for x, c in enumerate(line):
            if c == ".":
                bits |= 1 << (31 - x)
        and_mask += struct.pack(">I", bits)  # 32 pixels: one 4-byte row, already aligned

    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0, len(xor) + len(and_mask), 0, 0, 256, 0)
    image = header + palette + xor + and_mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    out = sys.argv[1] if len(sys.argv) > 1 else "res/quorvel.ico"
    with open(out, "wb") as f:
        f.write(directory + entry + image)


if __name__ == "__main__":
    main()
