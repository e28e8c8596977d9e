#!/usr/bin/env python3
"""Draws the window's icon: the sample picture's quadtree blocks, as the preview
draws them (each block filled with its colour inside a black outline, black
pixels left empty), at 4 icon pixels per picture pixel, as a PNG.

    python3 tools/make_icon.py samples/test.bmp samples/quadmesh.png
"""
import struct
import sys
import zlib

SCALE = 4


def read_bmp24(path):
    """The pixels of an uncompressed 24-bit BMP as rows of (r, g, b), top row first."""
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24:
        raise SystemExit("%s: only 24-bit pictures are drawn" % path)
    stride = (3 * width + 3) // 4 * 4
    rows = []
    for y in range(abs(height)):
        stored = height - 1 - y if height > 0 else y
        start = offset + stored * stride
        rows.append([tuple(reversed(data[start + 3 * x:start + 3 * x + 3])) for x in range(width)])
    return rows


def blocks(pixels, x, y, side):
    """The non-black blocks of one colour: four quadrants of one colour merge."""
    if side == 1:
        colour = pixels[y][x]
        return [(x, y, 1, colour)] if colour != (0, 0, 0) else []
    half = side // 2
    parts = [blocks(pixels, x + dx, y + dy, half) for dy in (0, half) for dx in (0, half)]
    if all(len(p) == 1 and p[0][2] == half for p in parts):
        colours = {p[0][3] for p in parts}
        if len(colours) == 1:
            return [(x, y, side, colours.pop())]
    return [b for p in parts for b in p]


def draw(pixels):
    side = len(pixels)
    size = side * SCALE
    image = [[(0, 0, 0, 0)] * size for _ in range(size)]  # transparent background
    for bx, by, bside, (r, g, b) in blocks(pixels, 0, 0, side):
        left, top, extent = bx * SCALE, by * SCALE, bside * SCALE
        for y in range(top, top + extent):
            for x in range(left, left + extent):
                edge = x in (left, left + extent - 1) or y in (top, top + extent - 1)
                image[y][x] = (0, 0, 0, 255) if edge else (r, g, b, 255)
    return image


def png_bytes(image):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    height, width = len(image), len(image[0])
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in image)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    picture = read_bmp24(sys.argv[1])
    if len(picture) != len(picture[0]):
        raise SystemExit("%s: the icon is drawn from a square picture" % sys.argv[1])
    with open(sys.argv[2], "wb") as out:
        out.write(png_bytes(draw(picture)))
