#!/usr/bin/env python3
"""Writes a fuzzer's seed pictures: one small valid file for each layout the
reader knows, so mutations start from every decoding path rather than finding the
headers by chance.

Usage: make_corpus.py OUTPUT_FOLDER [KIND]   (bmp when not given)
KIND: bmp png tiff pnm jpeg (pictures), table (material tables), npy nrrd metaimage nifti
tiffstack rawlayout (volumes)

PNG seeds come from tests/support/write_picture.py's encoder, TIFF and JPEG seeds from
ImageMagick's convert (every compression and layout libtiff reads often).
"""
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(
    0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import write_picture  # noqa: E402

RGB, RLE8, RLE4, BITFIELDS, JPEG, PNG, ALPHA_BITFIELDS = 0, 1, 2, 3, 4, 5, 6
OS2_HUFFMAN_1D, OS2_RLE24 = 3, 4  # in a 64-byte OS/2 2.x header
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


def rgba_rows():
    """A small picture with every kind of pixel: colours, greys, transparent."""
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            v = (x * 60 + y * 90) & 0xFF
            row.append((v, v, v, 255) if x == 0 else (v, 255 - v, (x * y * 40) & 0xFF,
                                                     0 if y == 0 else 255))
        rows.append(row)
    return rows


def png_pictures():
    rows = rgba_rows()
    grey = [[(p[0], p[0], p[0], p[3]) for p in row] for row in rows]
    bilevel = [[(255 * (p[0] > 127),) * 3 + (255,) for p in row] for row in rows]
    for kind, depths, picture in (("grey", (1, 2, 4, 8, 16), grey), ("greyalpha", (8, 16), grey),
                                  ("rgb", (8, 16), rows), ("rgba", (8, 16), rows),
                                  ("palette", (4, 8), rows), ("palette", (1,), bilevel)):
        for depth in depths:
            source = bilevel if kind == "grey" and depth == 1 else picture
            data = write_picture.write_png(WIDTH, HEIGHT, source, kind, depth)
            yield f"{kind}{depth}", data


def pam_text(rows, depth, maxval):
    header = (f"P7\nWIDTH {WIDTH}\nHEIGHT {HEIGHT}\nDEPTH {depth}\nMAXVAL {maxval}\n"
              "ENDHDR\n").encode()
    size = 2 if maxval > 255 else 1
    scale = maxval / 255
    samples = b"".join(round(p[c] * scale).to_bytes(size, "big")
                       for row in rows for p in row for c in range(depth))
    return header + samples


def pnm_pictures():
    rows = rgba_rows()
    pixels = [p for row in rows for p in row]
    size = f"{WIDTH} {HEIGHT}\n".encode()
    bits = [[1 if p[0] < 128 else 0 for p in row] for row in rows]
    yield "p1", b"P1\n# comment\n" + size + "\n".join(
        "".join(map(str, row)) for row in bits).encode() + b"\n"
    yield "p2", b"P2\n" + size + b"15\n" + " ".join(str(p[0] >> 4) for p in pixels).encode()
    yield "p3", b"P3\n" + size + b"255\n" + " ".join(
        f"{p[0]} {p[1]} {p[2]}" for p in pixels).encode()
    yield "p4", b"P4\n" + size + b"".join(
        write_picture.pack_bits(row, 1) for row in bits)
    yield "p5", b"P5\n" + size + b"255\n" + bytes(p[0] for p in pixels)
    yield "p5-16", b"P5\n" + size + b"1000\n" + b"".join(
        (p[0] * 1000 // 255).to_bytes(2, "big") for p in pixels)
    yield "p6", b"P6\n" + size + b"255\n" + bytes(c for p in pixels for c in p[:3])
    yield "p6-16", b"P6\n" + size + b"65535\n" + b"".join(
        (c * 257).to_bytes(2, "big") for p in pixels for c in p[:3])
    for depth in (1, 2, 3, 4):
        yield f"pam{depth}", pam_text(rows, depth, 255)
    yield "pam4-16", pam_text(rows, 4, 65535)


TIFF_VARIANTS = {
    "none": ["-alpha", "off", "-compress", "none"],
    "lzw": ["-alpha", "off", "-compress", "lzw"],
    "zip": ["-alpha", "off", "-compress", "zip"],
    "packbits": ["-alpha", "off", "-compress", "rle"],
    "jpeg": ["-alpha", "off", "-compress", "jpeg"],
    "fax": ["-alpha", "off", "-type", "bilevel", "-compress", "fax"],
    "group4": ["-alpha", "off", "-type", "bilevel", "-compress", "group4"],
    "palette": ["-alpha", "off", "-type", "palette"],
    "grey": ["-alpha", "off", "-type", "grayscale"],
    "grey16": ["-alpha", "off", "-type", "grayscale", "-depth", "16"],
    "rgb16": ["-alpha", "off", "-depth", "16"],
    "alpha": ["-alpha", "on"],
    "bigendian": ["-alpha", "off", "-endian", "MSB"],
    "tiled": ["-alpha", "off", "-compress", "lzw", "-define", "tiff:tile-geometry=16x16"],
    "separate": ["-alpha", "off", "-interlace", "plane"],
    "cmyk": ["-alpha", "off", "-colorspace", "cmyk"],
    "ycbcr": ["-alpha", "off", "-compress", "jpeg", "-define", "tiff:photometric=ycbcr"],
}


def tiff_pictures():
    rows = rgba_rows()
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "source.pam")
        with open(source, "wb") as f:
            f.write(pam_text(rows, 4, 255).replace(b"ENDHDR", b"TUPLTYPE RGB_ALPHA\nENDHDR"))
        for name, options in TIFF_VARIANTS.items():
            out = os.path.join(scratch, name + ".tif")
            subprocess.run(["convert", source] + options + ["TIFF:" + out], check=True)
            yield name, open(out, "rb").read()
        out = os.path.join(scratch, "pages.tif")
        subprocess.run(["convert", source, source, "-alpha", "off", "TIFF:" + out], check=True)
        yield "pages", open(out, "rb").read()
    yield "rgb16-by-hand", write_picture.write_tiff16(WIDTH, HEIGHT, rows, False, False)
    yield "grey16-by-hand", write_picture.write_tiff16(WIDTH, HEIGHT, rows, True, True)


def os2_header(size, depth, compression, image_size):
    """OS/2 2.x: the 40-byte header's first fields (16 bytes: up to the depth), no masks."""
    header = struct.pack("<IiiHH", size, WIDTH, HEIGHT, 1, depth)
    if size == 64:
        header += struct.pack("<IIiiII", compression, image_size, 2835, 2835, 0, 0) + b"\0" * 24
    return header


def rle24_stream():
    blue, odd = b"\xff\0\0", b"\x56\x34\x12"
    return (bytes([3]) + blue + bytes([0, 3]) + blue + odd + blue + b"\0"  # run, literal + pad
            + bytes([0, 0]) + bytes([0, 2, 1, 0]) + bytes([9]) + odd      # delta, clipped run
            + bytes([0, 0, 0, 1]))


def huffman_stream():
    """Rows of WIDTH 1-bit pixels in T.4 Modified Huffman codes, an EOL before each."""
    white = {1: "000111", 2: "0111", 3: "1000", 5: "1100", 0: "00110101"}
    black = {1: "010", 2: "11", 3: "10", 5: "0011", 0: "0000110111"}
    rows = [[(3, 2)], [(0, 5)], [(1, 1), (2, 1)]]  # (white, black) run pairs a row
    bits = ""
    for row in rows:
        bits += "0000" + "000000000001"
        for w, b in row:
            bits += white[w] + black[b]
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def os2_and_embedded_pictures():
    for size in (16, 64):
        for depth in (1, 4, 8, 24):
            for entry in ((3, 4) if depth <= 8 else (4,)):
                colours = palette(1 << depth, entry) if depth <= 8 else b""
                yield (f"os2-v{size}-{depth}-pal{entry}",
                       bmp_file(os2_header(size, depth, RGB, 0), colours, stored_rows(depth)))
    yield "core-short-palette", bmp_file(core_header(8), palette(7, 3), stored_rows(8))
    stream = rle24_stream()
    yield "os2-rle24", bmp_file(os2_header(64, 24, OS2_RLE24, len(stream)), b"", stream)
    stream = huffman_stream()
    yield "os2-huffman", bmp_file(os2_header(64, 1, OS2_HUFFMAN_1D, len(stream)), palette(2, 4),
                                  stream)
    rows64 = b"".join(b"".join(struct.pack("<HHHH", (x * 3000) & 0xFFFF, y * 4000, 8192, 8192)
                               for x in range(WIDTH)) for y in range(HEIGHT))
    yield "rgba64", bmp_file(info_header(40, 64, RGB, HEIGHT, 0, 0, (0, 0, 0)), b"", rows64)
    png = write_picture.write_png(WIDTH, HEIGHT, rgba_rows(), "rgb", 8)
    yield "png-in-bmp", bmp_file(info_header(40, 0, PNG, HEIGHT, len(png), 0, (0, 0, 0)), b"", png)
    for name, jpeg in jpeg_pictures():
        yield f"{name}-in-bmp", bmp_file(info_header(124, 0, JPEG, HEIGHT, len(jpeg), 0, (0, 0, 0)),
                                         b"", jpeg)
        break


def jpeg_pictures():
    rows = rgba_rows()
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "source.pam")
        with open(source, "wb") as f:
            f.write(pam_text(rows, 4, 255).replace(b"ENDHDR", b"TUPLTYPE RGB_ALPHA\nENDHDR"))
        for name, options in (("baseline", []), ("progressive", ["-interlace", "JPEG"]),
                              ("grey", ["-type", "grayscale"]),
                              ("subsampled", ["-sampling-factor", "2x2"]),
                              ("ycck", ["-colorspace", "cmyk"])):
            out = os.path.join(scratch, name + ".jpg")
            subprocess.run(["convert", source, "-alpha", "off"] + options + ["JPEG:" + out],
                           check=True)
            yield name, open(out, "rb").read()
        yield "damaged-coded-data", damaged_coded_data(open(os.path.join(scratch, "baseline.jpg"),
                                                            "rb").read())


def damaged_coded_data(jpeg):
    """The JPEG with bytes of its coded data (between the scan header and the end
    marker) inverted: libjpeg only warns about such data, and the reader refuses it."""
    scan = write_picture.segment(jpeg, (0xDA,))
    start = scan + 2 + struct.unpack(">H", jpeg[scan + 2:scan + 4])[0]
    damaged = bytearray(jpeg)
    for at in range(start, len(jpeg) - 2, 3):
        damaged[at] ^= 0xFF
    return bytes(damaged)


def bmp_pictures():
    yield from pictures()
    yield from os2_and_embedded_pictures()


def material_tables():
    """Tables as users write them: colour forms, tolerances, properties, comments, a
    byte-order mark, mistakes the parser names."""
    yield "plain", b"# colour material name\n#C04020 1 fibre\n#2040C0 2 matrix 20\n"
    yield "decimal", b"200,64,32 1 fibre 12.5\r\n0,200,0 2 glass\r\n"
    yield "bom", b"\xef\xbb\xbf#FFFFFF 3 white\n\n   \n#000001 4 almost_black 1\n"
    yield "shades", b"".join(b"#%02X%02X%02X %d shade%d %d\n" % (i, 255 - i, i // 2, i % 7 + 1,
                                                                   i % 7, i % 40)
                             for i in range(0, 256, 5))
    yield "mistyped", b"#DC1E1 3 red\n#00C800 1 a\n0,200,0 2 b\n"
    yield "odd", b"#ABCDEF 99999999999 x 1e308\n#123456 -1 y -3\n#654321 2 a\\b\n"
    yield "properties", (b"#C04020 1 fibre 20 E=70e9 nu=0.22 k=1.4 rho=2500 alpha=5e-6 c=840\n"
                         b"#C04021 1 fibre\n#2040C0 2 matrix k=0.2 c=1200\n")
    yield "bad_properties", (b"#C04020 1 a E=1 nu=0.5\n#2040C0 2 b k=nan k=1 G=2\n"
                             b"#2040C1 2 b rho=-1\n#2040C2 3 c E=1e999\n")


VOLUME = (5, 4, 3)  # x, y, z: odd sizes, so a swapped axis shows


def volume_samples(size, order):
    """The labels 1.. of the volume, x fastest, each `size` bytes in `order` ("<" or ">")."""
    count = VOLUME[0] * VOLUME[1] * VOLUME[2]
    kind = {1: "B", 2: "H", 4: "I"}[size]
    return struct.pack(f"{order}{count}{kind}", *range(1, count + 1))


def npy_file(descr, fortran, shape, version, data):
    prefix = 10 if version == 1 else 12
    text = (f"{{'descr': '{descr}', 'fortran_order': {fortran}, 'shape': {shape}, }}")
    text += " " * (63 - (prefix + len(text)) % 64) + "\n"
    length = struct.pack("<H" if version == 1 else "<I", len(text))
    return b"\x93NUMPY" + bytes([version, 0]) + length + text.encode() + data


def npy_volumes():
    shape = (VOLUME[2], VOLUME[1], VOLUME[0])
    yield "v1-u1", npy_file("|u1", False, shape, 1, volume_samples(1, "<"))
    yield "v1-u2-fortran", npy_file("<u2", True, shape, 1, volume_samples(2, "<"))
    yield "v2-big-u4", npy_file(">u4", False, shape, 2, volume_samples(4, ">"))
    yield "v3-i2", npy_file("<i2", False, shape, 3, volume_samples(2, "<"))


def gzip_bytes(data):
    return gzip.compress(data, mtime=0)


def nrrd_volumes():
    sizes = "sizes: %d %d %d\n" % VOLUME
    base = "NRRD0004\ndimension: 3\n" + sizes
    yield "raw-u8", (base + "type: uchar\nencoding: raw\nspacings: 0.5 0.5 2\n"
                     "space origin: (1,2,3)\n\n").encode() + volume_samples(1, "<")
    yield "gzip-u16", (base + "type: ushort\nendian: big\nencoding: gzip\n"
                       "space directions: (0.5,0,0) (0,0.5,0) (0,0,2)\n\n").encode() + gzip_bytes(
                           volume_samples(2, ">"))
    yield "rgb", ("NRRD0005\ndimension: 4\nsizes: 3 %d %d %d\ntype: uint8\nencoding: raw\n"
                  "spacings: nan 1 1 1\n\n" % VOLUME).encode() + volume_samples(1, "<") * 3
    # A detached header: the fuzz target gives the input itself as its data file.
    yield "detached", (base + "type: uint32\nendian: little\nencoding: raw\nbyte skip: -1\n"
                       "data file: same.raw\n\n").encode() + volume_samples(4, "<")


def metaimage_volumes():
    head = "ObjectType = Image\nNDims = 3\nDimSize = %d %d %d\n" % VOLUME
    yield "local-u8", (head + "ElementType = MET_UCHAR\nElementSpacing = 1 1 2\nOffset = 0 0 5\n"
                       "ElementDataFile = LOCAL\n").encode() + volume_samples(1, "<")
    yield "zlib-u16", (head + "ElementType = MET_USHORT\nBinaryDataByteOrderMSB = True\n"
                       "CompressedData = True\nElementDataFile = LOCAL\n").encode() + zlib.compress(
                           volume_samples(2, ">"))
    yield "detached-short", (head + "ElementType = MET_SHORT\nHeaderSize = -1\n"
                             "ElementDataFile = same.raw\n").encode() + volume_samples(2, "<")
    yield "rgb", (head + "ElementType = MET_UCHAR\nElementNumberOfChannels = 3\n"
                  "ElementDataFile = LOCAL\n").encode() + volume_samples(1, "<") * 3


def nifti_file(order, datatype, bitpix, data):
    header = bytearray(352)
    struct.pack_into(order + "i", header, 0, 348)
    struct.pack_into(order + "8h", header, 40, 3, *VOLUME, 1, 1, 1, 1)
    struct.pack_into(order + "hh", header, 70, datatype, bitpix)
    struct.pack_into(order + "4f", header, 76, 1, 0.5, 0.5, 2)
    struct.pack_into(order + "f", header, 108, 352)
    struct.pack_into(order + "h", header, 252, 1)
    struct.pack_into(order + "3f", header, 268, 10, 20, 30)
    header[344:348] = b"n+1\0"
    return bytes(header) + data


def nifti_volumes():
    yield "u8", nifti_file("<", 2, 8, volume_samples(1, "<"))
    yield "big-u16", nifti_file(">", 512, 16, volume_samples(2, ">"))
    yield "i16", nifti_file("<", 4, 16, volume_samples(2, "<"))
    yield "gz-u32", gzip_bytes(nifti_file("<", 768, 32, volume_samples(4, "<")))
    yield "rgb24", nifti_file("<", 128, 24, volume_samples(1, "<") * 3)


def tiff_stacks():
    """Pages of grey made with ImageMagick: 8 and 16 bits, compressed and tiled."""
    with tempfile.TemporaryDirectory() as scratch:
        pages = []
        for z in range(VOLUME[2]):
            page = os.path.join(scratch, f"{z}.pgm")
            with open(page, "wb") as f:
                f.write(b"P5\n%d %d\n255\n" % VOLUME[:2] + bytes(
                    range(1 + z * 20, 1 + z * 20 + VOLUME[0] * VOLUME[1])))
            pages.append(page)
        for name, options in (("u8", []), ("u16-zip", ["-depth", "16", "-compress", "zip"]),
                              ("lzw-tiled", ["-compress", "lzw", "-define",
                                             "tiff:tile-geometry=16x16"]),
                              ("rgb", ["-type", "truecolor"])):
            out = os.path.join(scratch, name + ".tif")
            subprocess.run(["convert"] + pages + options + ["TIFF:" + out], check=True)
            yield name, open(out, "rb").read()


def raw_layouts():
    for text in ("5x4x3:u8", "256x256x128:u16le", "1x1x1:u32be", "7x9x2:i16be", "0x4x3:u8",
                 "5x4:u16le", "99999999999999999999x2x2:u8"):
        yield text.replace(":", "-"), text.encode()


KINDS = {"bmp": bmp_pictures, "png": png_pictures, "tiff": tiff_pictures, "pnm": pnm_pictures,
         "jpeg": jpeg_pictures, "table": material_tables, "npy": npy_volumes,
         "nrrd": nrrd_volumes, "metaimage": metaimage_volumes, "nifti": nifti_volumes,
         "tiffstack": tiff_stacks, "rawlayout": raw_layouts}


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] not in KINDS):
        sys.exit(__doc__)
    folder = sys.argv[1]
    kind = sys.argv[2] if len(sys.argv) == 3 else "bmp"
    os.makedirs(folder, exist_ok=True)
    for name, data in KINDS[kind]():
        with open(os.path.join(folder, f"{name}.{kind}"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
