#!/usr/bin/env python3
"""Writes a square 24-bit BMP test picture of one of these kinds, row by row.

  random  every pixel a random colour: almost every pixel becomes a cell (the worst case)
  shapes  a few filled shapes on black (the typical picture)
  flat    one colour: the whole picture is one cell
  random255, random65535
          every pixel one of 255 or 65535 non-black colours, at random: as many cells
          as random, and as many materials as --materials numbers (the worst case there)

Usage: make_picture.py KIND SIDE OUT.bmp
"""
import os
import struct
import sys


def shapes_row(y, side):
    """The non-black spans of row y: a square, a disc, and a diagonal band, as (x0, x1, bgr)."""
    spans = []
    s = side / 16
    if 2 * s <= y < 6 * s:
        spans.append((int(2 * s), int(6 * s), b"\x1e\x1e\xdc"))
    cy, cx, r = 4 * s, 11 * s, 3 * s
    if abs(y - cy) < r:
        half = int((r * r - (y - cy) ** 2) ** 0.5)
        spans.append((int(cx) - half, int(cx) + half, b"\x00\xc8\x00"))
    if 8 * s <= y < 15 * s:
        x0 = int(y - 8 * s + 2 * s)
        spans.append((x0, min(side, x0 + int(3 * s)), b"\xff\x5a\x1e"))
    return spans


def palette_of(kind):
    """The distinct non-black B, G, R triples of a palette kind; none for the others."""
    if not kind.startswith("random") or kind == "random":
        return None
    return [bytes((i & 0xFF, i >> 8, 0x80)) for i in range(int(kind[len("random"):]))]


def write(kind, side, path):
    row_size = side * 3  # a multiple of four for every power-of-two side from 4 up
    data_size = row_size * side
    # The 32-bit size fields cannot hold a picture over 4 GiB: 0 there means "not given".
    fits = 54 + data_size < 2**32
    header = struct.pack("<2sIHHI", b"BM", 54 + data_size if fits else 0, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, side, -side, 1, 24, 0, data_size if fits else 0,
                       2835, 2835, 0, 0)
    flat = b"\x40\x80\xc0" * side
    palette = palette_of(kind)
    with open(path, "wb") as out:
        out.write(header + info)
        for y in range(side):  # top-down rows (negative height)
            if kind == "random":
                out.write(os.urandom(row_size))
            elif palette:
                indices = os.urandom(2 * side)
                out.write(b"".join(palette[(indices[2 * i] << 8 | indices[2 * i + 1]) %
                                           len(palette)] for i in range(side)))
            elif kind == "flat":
                out.write(flat)
            else:
                row = bytearray(row_size)
                for x0, x1, bgr in shapes_row(y, side):
                    row[3 * x0 : 3 * x1] = bgr * (x1 - x0)
                out.write(row)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("random", "shapes", "flat", "random255", "random65535"):
        sys.exit(__doc__)
    write(sys.argv[1], int(sys.argv[2]), sys.argv[3])
