#!/usr/bin/python3
"""Writes the fuzzer's seed corpus into tests/fuzz/corpus/: valid files, each
header field the conversion reads at and around its limits, short files, and
run-length streams that try every escape and the edges of the pixel buffer.

Most seeds carry only a few pixel bytes: missing pixels read as zero, so a short
file still reaches every step, and small seeds keep the fuzzer fast. Run it
again after changing it; the names say what each seed tries."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def bitmap(width=160, height=160, bits=8, info_size=40, compression=0, colours=0,
           palette_entries=256, pixels=b"", offset=None, magic=b"BM"):
    """A BMP file field by field; the information header takes info_size bytes
    (40 where that is below 40 or beyond any real header), the palette follows
    it, then the pixels."""
    header_bytes = info_size if 40 <= info_size <= 124 else 40
    palette = bytes((255 - i, (i * 3) % 256, i, 0)[k] for i in range(palette_entries) for k in range(4))
    start = 14 + header_bytes + len(palette)
    if offset is None:
        offset = start
    size = max(start, offset + len(pixels)) if offset < 1 << 20 else start
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, compression,
                       len(pixels), 2835, 2835, colours & 0xFFFFFFFF, 0)
    info += bytes(header_bytes - len(info))
    data = bytearray(magic + struct.pack("<IHHI", size, 0, 0, offset & 0xFFFFFFFF) + info + palette)
    data += bytes(size - len(data))
    if offset < 1 << 20:
        data[offset:offset + len(pixels)] = pixels
    return bytes(data)


def rows(count):
    """`count` rows of an image in which every pixel differs from its neighbours."""
    return bytes((x * 7 + y * 31) % 256 for y in range(count) for x in range(160))


def rle(*pieces):
    return b"".join(pieces)


def run(count, value):
    return bytes((count, value))


def absolute(values):
    padding = b"\0" if len(values) % 2 else b""
    return bytes((0, len(values))) + bytes(values) + padding


EOL, EOB = b"\0\0", b"\0\1"


def delta(right, up):
    return bytes((0, 2, right, up))


def seeds():
    yield "valid-full", bitmap(pixels=rows(160))
    yield "valid-124-byte-header-full", bitmap(info_size=124, pixels=rows(160))
    yield "valid-few-rows", bitmap(pixels=rows(4))
    yield "valid-16-colours", bitmap(colours=16, palette_entries=16, pixels=rows(2))
    for size in (0, 12, 39, 41, 108, 124, 0xFFFFFFFF):
        yield "info-size-%d" % size, bitmap(info_size=size, pixels=rows(1))
    for colours in (1, 255, 256, 257, 0x7FFFFFFF, -1, -256):
        stored = min(max(colours, 0), 256)
        yield "colours-used-%d" % colours, bitmap(colours=colours, palette_entries=stored, pixels=rows(1))
    for width, height in ((159, 160), (161, 160), (160, 159), (160, 161), (160, -160), (0, 0),
                          (-2147483648, 160), (160, 2147483647)):
        yield "size-%dx%d" % (width, height), bitmap(width=width, height=height, palette_entries=0)
    for bits in (0, 1, 4, 7, 9, 16, 24, 32, 0xFFFF):
        yield "bits-%d" % bits, bitmap(bits=bits, palette_entries=0)
    for offset in (0, 14, 53, 1078, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF):
        yield "pixel-offset-%d" % offset, bitmap(offset=offset, pixels=rows(1) if offset < 1 << 20 else b"")
    for compression in (2, 3, 4, 0xFFFFFFFF):
        yield "compression-%d" % compression, bitmap(compression=compression, pixels=rows(1))
    yield "magic-bm-lower", bitmap(magic=b"bm", palette_entries=0)
    for length in (0, 1, 2, 14, 18, 22, 26, 28, 30, 46, 53, 54, 55, 1077):
        yield "short-%d" % length, bitmap(pixels=rows(1))[:length]

    def stream(name, *pieces):
        return "rle-" + name, bitmap(compression=1, pixels=rle(*pieces))

    yield stream("encoded-rows", *(run(160, y) + EOL for y in range(3)), EOB)
    yield stream("absolute-odd-and-even", absolute(range(1, 8)), absolute(range(8, 16)), EOL, EOB)
    yield stream("run-past-the-row", run(255, 9), run(255, 10), EOL, EOB)
    yield stream("absolute-past-the-row", absolute([7] * 255), EOL, EOB)
    yield stream("delta-inside", run(3, 1), delta(10, 2), run(3, 2), EOB)
    yield stream("delta-past-the-top", delta(255, 255), run(5, 3), EOB)
    yield stream("delta-past-the-row", run(150, 4), delta(255, 0), run(5, 5), EOB)
    yield stream("end-of-line-to-the-top", EOL * 159, run(160, 6), EOL, run(160, 7), EOB)
    yield stream("no-end-of-bitmap", run(10, 8), EOL)
    yield stream("cut-in-an-absolute-run", bytes((0, 40, 1, 2, 3)))
    yield stream("cut-in-a-delta", bytes((0, 2, 5)))
    yield stream("empty")
    yield "rle-with-4-bits", bitmap(bits=4, compression=1, pixels=run(10, 1) + EOB)


def main():
    os.makedirs(CORPUS, exist_ok=True)
    for name in os.listdir(CORPUS):
        os.remove(os.path.join(CORPUS, name))
    for name, data in seeds():
        with open(os.path.join(CORPUS, name + ".bmp"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
