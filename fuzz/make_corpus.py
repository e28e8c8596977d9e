#!/usr/bin/env python3
"""Writes the fuzzer's seed pictures: one small valid BMP file for each layout the
reader knows, so mutations start from every decoding path rather than finding the
headers by chance.

Usage: make_corpus.py OUTPUT_FOLDER
"""
import os
import struct
import sys

RGB, RLE8, RLE4, BITFIELDS, ALPHA_BITFIELDS = 0, 1, 2, 3, 6
WIDTH, HEIGHT = 5, 3  # odd width: every row ends in padding


def palette(count, entry_size):
    entries = []
    for i in range(count):
        bgr = bytes([(i * 37) & 0xFF, (i * 91) & 0xFF, (255 - i * 13) & 0xFF])
        entries.append(bgr + b"\0" * (entry_size - 3))
    return b"".join(entries)


def packed_row(y, depth):
    """One stored row of WIDTH pixels, padded to 4 bytes."""
    if depth <= 8:
        bits = "".join(format((x + y) % (1 << depth), f"0{depth}b") for x in range(WIDTH))
        bits += "0" * (-len(bits) % 8)
        row = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    else:
        size = depth // 8
        row = b"".join(((x * 0x1F3A5 + y * 0x7B1) & ((1 << depth) - 1)).to_bytes(size, "little")
                       for x in range(WIDTH))
    return row + b"\0" * (-len(row) % 4)


def stored_rows(depth):
    return b"".join(packed_row(y, depth) for y in range(HEIGHT))


def rle8_stream():
    return bytes([
        3, 1,              # run of 3
        0, 2, 7, 9,        # literal of 2 (even)
        0, 0,              # end of line
        0, 3, 4, 5, 6, 0,  # literal of 3, padded
        0, 2, 1, 0,        # delta right 1
        1, 2,
        0, 0,
        200, 3,            # run clipped at the right edge
        0, 1,              # end of bitmap
    ])


def rle4_stream():
    return bytes([
        5, 0x12,              # run alternating 1 and 2
        0, 0,
        0, 3, 0x34, 0x50,     # literal of 3 nibbles
        0, 2, 1, 0,           # delta right 1
        1, 0x66,
        0, 0,
        0, 5, 0x78, 0x9A, 0xB0, 0,  # literal of 5 nibbles, padded
        0, 1,
    ])


def info_header(size, depth, compression, height, image_size, colors_used, masks):
    header = struct.pack("<IiiHHIIiiII", size, WIDTH, height, 1, depth, compression,
                         image_size, 2835, 2835, colors_used, 0)
    if size >= 52:
        header += struct.pack("<III", *masks[:3])
    if size >= 56:
        header += struct.pack("<I", masks[3] if len(masks) > 3 else 0)
    return header + b"\0" * (size - len(header))


def core_header(depth):
    return struct.pack("<IHHHH", 12, WIDTH, HEIGHT, 1, depth)


def bmp_file(header, extra, pixels):
    """File header + DIB header + masks or palette + pixels."""
    offset = 14 + len(header) + len(extra)
    file_header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return file_header + header + extra + pixels


def pictures():
    for depth in (1, 4, 8, 24):
        colours = palette(1 << depth, 3) if depth <= 8 else b""
        yield f"core-{depth}", bmp_file(core_header(depth), colours, stored_rows(depth))

    for size in (40, 52, 56, 108, 124):
        for depth in (1, 2, 4, 8, 16, 24, 32):
            colours = palette(1 << depth, 4) if depth <= 8 else b""
            header = info_header(size, depth, RGB, HEIGHT, 0, 0, (0, 0, 0))
            yield f"v{size}-{depth}", bmp_file(header, colours, stored_rows(depth))

    for depth in (1, 8, 24, 32):
        colours = palette(1 << depth, 4) if depth <= 8 else b""
        header = info_header(40, depth, RGB, -HEIGHT, 0, 0, (0, 0, 0))
        yield f"topdown-{depth}", bmp_file(header, colours, stored_rows(depth))

    short_palette = palette(6, 4)
    header = info_header(40, 8, RGB, HEIGHT, 0, 6, (0, 0, 0))
    yield "colors-used-8", bmp_file(header, short_palette, stored_rows(8))

    for name, compression, depth, stream in (("rle8", RLE8, 8, rle8_stream()),
                                             ("rle4", RLE4, 4, rle4_stream())):
        colours = palette(1 << depth, 4)
        for size in (40, 124):
            header = info_header(size, depth, compression, HEIGHT, len(stream), 0, (0, 0, 0))
            yield f"{name}-v{size}", bmp_file(header, colours, stream)
        header = info_header(40, depth, compression, HEIGHT, 0, 0, (0, 0, 0))
        yield f"{name}-unsized", bmp_file(header, colours, stream[:-2])

    masks16 = (0xF800, 0x07E0, 0x001F, 0)
    masks32 = (0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF)
    for depth, masks in ((16, masks16), (32, masks32)):
        after = struct.pack("<III", *masks[:3])
        header = info_header(40, depth, BITFIELDS, HEIGHT, 0, 0, masks)
        yield f"bitfields-v40-{depth}", bmp_file(header, after, stored_rows(depth))
        after = struct.pack("<IIII", *masks)
        header = info_header(40, depth, ALPHA_BITFIELDS, HEIGHT, 0, 0, masks)
        yield f"alphabitfields-v40-{depth}", bmp_file(header, after, stored_rows(depth))
        for size in (52, 56, 108, 124):
            header = info_header(size, depth, BITFIELDS, -HEIGHT, 0, 0, masks)
            yield f"bitfields-v{size}-{depth}", bmp_file(header, b"", stored_rows(depth))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in pictures():
        with open(os.path.join(folder, name + ".bmp"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
