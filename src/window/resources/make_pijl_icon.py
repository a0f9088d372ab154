#!/usr/bin/env python3
"""Writes pijl.ico: the library's window icon, one 16x16 image in 16 colours
showing a yellow arrow pointing right with a black outline.

Run it from this folder after changing the drawing; the .ico it writes is
committed and embedded by hoofd.rc as the raw-data resource "Pijl".
"""
import struct
import sys

SIZE = 16
BLACK, YELLOW = 0, 11

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def arrow_cells():
    """The yellow cells, as (x, y) with y counted from the top."""
    cells = set()
    for x in range(2, 9):          # the shaft
        for y in range(6, 10):
            cells.add((x, y))
    for i, x in enumerate(range(9, 15)):  # the head narrows to the tip
        for y in range(2 + i, 14 - i):
            cells.add((x, y))
    return cells


def picture():
    """16 rows of palette indexes, or None for transparent, top row first."""
    fill = arrow_cells()
    rows = [[None] * SIZE for _ in range(SIZE)]
    for (x, y) in fill:
        rows[y][x] = YELLOW
    for y in range(SIZE):
        for x in range(SIZE):
            if rows[y][x] is not None:
                continue
            near = any((x + dx, y + dy) in fill for dx in (-1, 0, 1) for dy in (-1, 0, 1))
            if near:
                rows[y][x] = BLACK
    return rows


def icon_bytes():
    rows = picture()
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom row first
        for x in range(0, SIZE, 2):
            hi = rows_index(row[x])
            lo = rows_index(row[x + 1])
            xor.append((hi << 4) | lo)
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if row[x] is None else 0)
        mask += struct.pack(">H", bits) + b"\0\0"  # rows padded to 4 bytes
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def rows_index(value):
    return 0 if value is None else value


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "pijl.ico"
    with open(out, "wb") as f:
        f.write(icon_bytes())
