"""The pictures and material tables of tools/compare_builds.py, written in code.

Each picture is small (the whole corpus exports in a few minutes with two builds) and shows
one thing the mesh writers treat specially: large merged blocks beside single pixels, many
colours, black holes, one colour, no colour, near-equal colours for a material table, sizes
that need --pad. They are written in several of the formats the command reads (BMP, PNG,
TIFF, Netpbm), with encoders of our own (zlib and struct only).
"""
import random
import struct
import zlib

BLACK = (0, 0, 0)


# --- Encoders: rows of (R, G, B) tuples to file bytes ---------------------------------------

def bmp_bytes(rows):
    """A 24-bit BMP (BITMAPINFOHEADER, bottom-up rows padded to four bytes)."""
    width, height = len(rows[0]), len(rows)
    pad = bytes(-3 * width % 4)
    pixels = b"".join(bytes(c for r, g, b in row for c in (b, g, r)) + pad for row in reversed(rows))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def png_bytes(rows):
    """An 8-bit RGB PNG, every row with filter 0."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ppm_bytes(rows):
    """A binary PPM (P6, maximum 255)."""
    header = b"P6\n# compare_builds\n%d %d\n255\n" % (len(rows[0]), len(rows))
    return header + b"".join(bytes(c for pixel in row for c in pixel) for row in rows)


def pgm_bytes(rows):
    """A binary PGM (P5) of the red channel."""
    header = b"P5\n%d %d\n255\n" % (len(rows[0]), len(rows))
    return header + b"".join(bytes(pixel[0] for pixel in row) for row in rows)


def pam_bytes(rows):
    """A PAM of RGB_ALPHA samples, every pixel opaque."""
    header = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (
        len(rows[0]), len(rows))
    return header + b"".join(bytes(c for pixel in row for c in (*pixel, 255)) for row in rows)


def tiff_bytes(rows):
    """An uncompressed little-endian RGB TIFF in one strip."""
    width, height = len(rows[0]), len(rows)
    pixels = b"".join(bytes(c for pixel in row for c in pixel) for row in rows)
    entries = [  # tag, type (3 SHORT, 4 LONG), count, value or offset
        (256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, 8 + len(pixels)),
        (259, 3, 1, 1), (262, 3, 1, 2), (273, 4, 1, 8), (277, 3, 1, 3),
        (278, 4, 1, height), (279, 4, 1, len(pixels)), (284, 3, 1, 1)]
    directory = 8 + len(pixels) + 6  # after the pixels and the three bits-per-sample shorts
    ifd = struct.pack("<H", len(entries)) + b"".join(
        struct.pack("<HHII", tag, kind, count, value) for tag, kind, count, value in entries)
    return (struct.pack("<2sHI", b"II", 42, directory) + pixels + struct.pack("<HHH", 8, 8, 8)
            + ifd + struct.pack("<I", 0))


# --- Picture contents ------------------------------------------------------------------------

def shapes(width, height):
    """Blocks of a few colours on black: a quadrant of one colour (large cells), a square off
    the block grid, a disc (staircase edges) and a one-pixel line."""
    def colour(x, y):
        if x < width // 2 and y >= height // 2:
            return (255, 220, 0)
        if 3 <= x < 11 and 2 <= y < 9:
            return (220, 30, 30)
        if (x - 3 * width // 4) ** 2 + (y - height // 4) ** 2 < (width // 6) ** 2:
            return (0, 200, 0)
        if y == 3 * height // 4 and x >= width // 2:
            return (30, 90, 255)
        return BLACK
    return [[colour(x, y) for x in range(width)] for y in range(height)]


def many_colours(side, seed):
    """Blocks of 1, 2 and 4 pixels in 200 colours with black holes: many cells of every size
    and many materials."""
    rng = random.Random(seed)
    palette = [(rng.randrange(256), rng.randrange(256), rng.randrange(1, 256)) for _ in range(200)]
    rows = [[BLACK] * side for _ in range(side)]
    for by in range(0, side, 4):
        for bx in range(0, side, 4):
            step = rng.choice((1, 2, 4))
            for y in range(by, by + 4, step):
                for x in range(bx, bx + 4, step):
                    pixel = BLACK if rng.random() < 0.1 else rng.choice(palette)
                    for yy in range(y, y + step):
                        rows[yy][x:x + step] = [pixel] * step
    return rows


def near_colours(side):
    """Stripes of near-equal reds, greens and blues (an anti-aliased drawing), a grey that no
    table entry reaches, and black."""
    shades = [(200, 30, 30), (203, 28, 31), (30, 200, 30), (28, 197, 33), (30, 30, 200),
              (33, 31, 196), (120, 120, 120), BLACK]
    return [[shades[(x // 2 + y // 4) % len(shades)] for x in range(side)] for y in range(side)]


def every_colour_once(side):
    """Every pixel a different colour: side * side materials."""
    return [[((y * side + x) & 0xFF, (y * side + x) >> 8 & 0xFF, 0x80) for x in range(side)]
            for y in range(side)]


def flat(width, height, colour):
    return [[colour] * width for _ in range(height)]


def pictures(sample_bmp):
    """{file name: bytes} of the corpus's pictures. Names that are not square powers of two
    need --pad (see needs_pad)."""
    return {
        "test.bmp": sample_bmp,  # the shipped sample, 64 x 64
        "shapes.bmp": bmp_bytes(shapes(32, 32)),
        "many.png": png_bytes(many_colours(32, seed=7)),
        "wide.tif": tiff_bytes(shapes(20, 12)),  # non-square: --pad
        "odd.ppm": ppm_bytes(many_colours(16, seed=3)[:13]),  # 16 x 13: --pad
        "grey.pgm": pgm_bytes(flat(8, 8, (128, 128, 128))),  # one colour: one cell
        "black.bmp": bmp_bytes(flat(8, 8, BLACK)),  # no cell at all
        "near.png": png_bytes(near_colours(16)),  # for the material tables
        "dot.pam": pam_bytes([[(9, 99, 199)]]),  # 1 x 1: --pad
        "twelve.bmp": bmp_bytes(shapes(12, 12)),  # square, not a power of two: --pad
        "distinct.bmp": bmp_bytes(every_colour_once(256)),  # 65536 colours
        "truncated.bmp": sample_bmp[:300],  # a picture cut short
    }


PADDED = {"wide.tif", "odd.ppm", "dot.pam", "twelve.bmp"}


def needs_pad(name):
    return name in PADDED


# --- Material tables -------------------------------------------------------------------------

TABLES = {
    # Near-equal shades snap to three materials; the grey stays unmatched.
    "near.txt": "# colour number name tolerance\r\n#C81E1E 1 red 10\r\n30,200,30 2 green 10\r\n"
                "#1E1EC8 7 blue_pore 6\r\n\r\n#comment\r\n#1E1ECB 7 blue_pore 2\r\n",
    # Reaches every colour: the grey catch-all is farthest from the primaries.
    "all.txt": "#FF0000 3 red 200\n#00FF00 1 green 200\n#0000FF 2 2blue 200\n"
               "#808080 9 grey 442\n",
    "bad.txt": "#C81E1E 1 red\n1,256,0 2 green\n",
    "black.txt": "#000000 1 none\n",
    "clash.txt": "#C81E1E 1 red\n#1EC81E 1 green\n",
}
