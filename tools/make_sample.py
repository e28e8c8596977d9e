#!/usr/bin/env python3
"""Writes the sample picture: a few coloured shapes on black, 64 x 64, 24-bit BMP."""
import struct
import sys

SIDE = 64


def colour_at(x, y):
    if 8 <= x < 24 and 8 <= y < 24:
        return (220, 30, 30)  # red square (R, G, B)
    if (x - 44) ** 2 + (y - 18) ** 2 < 11 ** 2:
        return (0, 200, 0)  # green disc
    if 36 <= y < 58 and abs(x - 20) <= (y - 36) // 2:
        return (30, 90, 255)  # blue triangle
    if 36 <= x < 60 and 40 <= y < 56:
        return (255, 220, 0)  # yellow bar
    return (0, 0, 0)


def bmp_bytes():
    row_size = (SIDE * 3 + 3) // 4 * 4
    pixels = bytearray()
    for y in reversed(range(SIDE)):  # bottom-up rows
        row = bytearray()
        for x in range(SIDE):
            r, g, b = colour_at(x, y)
            row += bytes((b, g, r))
        pixels += row + bytes(row_size - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, SIDE, SIDE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


if __name__ == "__main__":
    with open(sys.argv[1] if len(sys.argv) > 1 else "test.bmp", "wb") as out:
        out.write(bmp_bytes())
