#!/usr/bin/env python3
"""Writes a SIDE x SIDE 1-bit grey PNG of shapes on black (a white square, a white
line every 4096 rows), row by row, so that even 65536 x 65536 (a 0.6 MB file that
decodes to 16 GiB of pixels) takes little memory to write.

Usage: make_huge_png.py OUTPUT SIDE   (SIDE a multiple of 8)
"""
import struct
import sys
import zlib


def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    side = int(sys.argv[2])
    row_bytes = side // 8
    with open(sys.argv[1], "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0)))
        packer = zlib.compressobj(9)
        for y in range(side):
            row = bytearray(row_bytes)
            if side // 4 <= y < side // 2:
                row[row_bytes // 4:row_bytes // 2] = b"\xff" * (row_bytes // 4)
            if y % 4096 == 7:
                row[:] = b"\xff" * row_bytes
            data = packer.compress(b"\0" + bytes(row))
            if data:
                out.write(chunk(b"IDAT", data))
        out.write(chunk(b"IDAT", packer.flush()))
        out.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
