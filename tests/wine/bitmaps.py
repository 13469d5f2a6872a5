"""BMP files for the tests and benchmarks under Wine, written here byte by
byte so that they owe nothing to the program under test."""

import random
import struct


def bitmap(width=160, height=160, bits=8, seed=0, signature=b"BM"):
    """A bottom-up, uncompressed BMP. With 8 bits per pixel it has a random
    palette of 256 colours and random pixels (the same for the same seed);
    other depths get grey pixels and no palette."""
    rng = random.Random(seed)
    palette = b""
    if bits == 8:
        palette = b"".join(rng.randbytes(3) + b"\0" for _ in range(256))
    row_bytes = (width * bits + 31) // 32 * 4
    size = row_bytes * abs(height)
    pixels = rng.randbytes(size) if bits == 8 else b"\x80" * size
    offset = 14 + 40 + len(palette)
    file_header = signature + struct.pack("<IHHI", offset + size, 0, 0, offset)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, size, 2835, 2835, 0, 0)
    return file_header + info_header + palette + pixels


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)
