"""Volumes through the command, checked as a user would: the same volume given
as raw voxels, NumPy, NRRD (raw and gzip, attached and detached), MetaImage,
NIfTI (plain and gzip), a multi-page TIFF and a folder or pattern of slices
meshes to the same cells, which are the maximal uniform blocks of its octree
(computed here another way); every format is read back by meshio (and the MSH
by Gmsh's own API) with its materials; spacing and origin land where the
header or the options say; bad input exits 2 and writes nothing.

Usage: volume_export_check.py QUADMESH_EXPORT WORK_FOLDER
"""
import gzip
import os
import shutil
import struct
import subprocess
import sys

import meshio
import numpy as np

EXPORT, WORK = sys.argv[1], sys.argv[2]
FAILURES = []


def fail(message):
    FAILURES.append(message)
    print("FAIL:", message)


def run(*args):
    return subprocess.run([EXPORT, *args], capture_output=True, text=True, cwd=WORK)


# --- volumes, as numpy arrays of shape (z, y, x) ---------------------------

def spheres():
    z, y, x = np.mgrid[0:10, 0:12, 0:14]
    v = np.ones((10, 12, 14), np.uint8)
    v[(x - 6) ** 2 + (y - 6) ** 2 + (z - 5) ** 2 < 12] = 2
    v[:, :, :2] = 0  # a void slab along x = 0
    return v


def corner_voxel():
    v = np.zeros((5, 6, 7), np.uint8)
    v[4, 5, 6] = 9
    return v


def layers():
    v = np.zeros((8, 8, 8), np.uint16)
    v[:, :, :3] = 3
    v[:, :, 3:] = 65000
    return v


def random_labels():
    rng = np.random.default_rng(7)
    return rng.choice(np.array([0, 1, 2, 70000, 4294967295], np.uint32), size=(3, 5, 7))


VOLUMES = {"spheres": spheres(), "corner": corner_voxel(), "layers": layers(),
           "random": random_labels()}


# --- the octree's cells, computed from the voxels ---------------------------

def expected_cells(v, largest=None):
    """The non-void maximal uniform blocks of the cube of side 2^k >= 2 that
    holds the volume (the rest void): (x0, y0, z0, x1, y1, z1, label)."""
    side = 2
    while side < max(v.shape):
        side *= 2
    cube = np.zeros((side, side, side), np.int64)
    cube[:v.shape[0], :v.shape[1], :v.shape[2]] = v
    cells = []

    def visit(x, y, z, s):
        block = cube[z:z + s, y:y + s, x:x + s]
        first = block.flat[0]
        if first > 0 and (largest is None or s <= largest) and (block == first).all():
            cells.append((x, y, z, x + s, y + s, z + s, int(first)))
        elif s > 1:
            h = s // 2
            for dz in (0, h):
                for dy in (0, h):
                    for dx in (0, h):
                        visit(x + dx, y + dy, z + dz, h)

    visit(0, 0, 0, side)
    return sorted(cells)


def hex_volumes(points, hexes):
    c = points[hexes]
    return np.einsum("ij,ij->i", np.cross(c[:, 1] - c[:, 0], c[:, 3] - c[:, 0]), c[:, 4] - c[:, 0])


def cells_of(path, spacing=(1, 1, 1), corner=(0, 0, 0)):
    """The file's hexahedra back in voxel units with their material ids."""
    mesh = meshio.read(path)
    ids = material_ids(mesh, path)
    cells = []
    for block, labels in zip(mesh.cells, ids):
        if block.type != "hexahedron":
            continue
        if (hex_volumes(mesh.points, block.data) <= 0).any():
            fail(f"{path}: a hexahedron with no positive volume")
        for hexahedron, label in zip(block.data, labels):
            c = (mesh.points[hexahedron] - corner) / spacing
            lo, hi = np.rint(c.min(0)).astype(int), np.rint(c.max(0)).astype(int)
            if not np.allclose(c.min(0), lo, atol=1e-6) or not np.allclose(c.max(0), hi, atol=1e-6):
                fail(f"{path}: a corner off the voxel lattice: {c.min(0)}")
                return []
            cells.append((*lo.tolist(), *hi.tolist(), int(label)))
    return sorted(cells)


def material_ids(mesh, path):
    """Each cell block's material numbers, from the format's own groups."""
    if "material" in mesh.cell_data:
        return [np.asarray(a).ravel() for a in mesh.cell_data["material"]]
    if "gmsh:physical" in mesh.cell_data:
        name_of = {int(tag): name for name, (tag, _) in mesh.field_data.items()}
        return [[int(name_of[t]) for t in a] for a in mesh.cell_data["gmsh:physical"]]
    if path.endswith((".exo", ".e")):
        # Exodus II: a block a material and kind, named by the material; meshio
        # keeps the blocks' order but not their names.
        import netCDF4
        with netCDF4.Dataset(path) as nc:
            names = netCDF4.chartostring(nc.variables["eb_names"][:])
        return [np.full(len(b.data), int(n)) for b, n in zip(mesh.cells, names)]
    # Abaqus: one element set a material, named M_<id>.
    ids = [np.zeros(len(b.data), np.int64) for b in mesh.cells]
    for name, blocks in mesh.cell_sets.items():
        for i, members in enumerate(blocks):
            if members is not None and len(members):
                ids[i][np.asarray(members)] = int(name.split("_")[-1])
    return ids


# --- the volume's files, written here from the bare formats ----------------

KIND = {np.dtype(np.uint8): ("u8", "uint8", "MET_UCHAR", 2),
        np.dtype(np.uint16): ("u16le", "uint16", "MET_USHORT", 512),
        np.dtype(np.uint32): ("u32le", "uint32", "MET_UINT", 768)}


def write_inputs(name, v, folder):
    """Every input kind of volume v; returns (description, command arguments)."""
    os.makedirs(folder, exist_ok=True)
    depth, height, width = v.shape
    raw_kind, nrrd_type, met_type, nifti_type = KIND[v.dtype]
    p = lambda f: os.path.join(folder, f)
    v.astype(v.dtype.newbyteorder("<")).tofile(p("v.raw"))
    inputs = [("raw", ["--raw", f"{width}x{height}x{depth}:{raw_kind}", p("v.raw")])]
    np.save(p("v.npy"), v)
    np.save(p("f.npy"), np.asfortranarray(v))
    inputs += [("npy", [p("v.npy")]), ("npy fortran", [p("f.npy")])]
    head = (f"NRRD0004\ntype: {nrrd_type}\ndimension: 3\nsizes: {width} {height} {depth}\n"
            "endian: little\n")
    with open(p("v.nrrd"), "wb") as out:
        out.write((head + "encoding: raw\n\n").encode() + v.tobytes())
    with open(p("z.nrrd"), "wb") as out:
        out.write((head + "encoding: gzip\n\n").encode() + gzip.compress(v.tobytes()))
    with open(p("d.nhdr"), "w") as out:
        out.write(head + "encoding: raw\ndata file: v.raw\n")
    inputs += [("nrrd", [p("v.nrrd")]), ("nrrd gzip", [p("z.nrrd")]), ("nhdr", [p("d.nhdr")])]
    meta = (f"ObjectType = Image\nNDims = 3\nDimSize = {width} {height} {depth}\n"
            f"ElementType = {met_type}\nBinaryDataByteOrderMSB = False\n")
    with open(p("v.mha"), "wb") as out:
        out.write((meta + "ElementDataFile = LOCAL\n").encode() + v.tobytes())
    with open(p("v.mhd"), "w") as out:
        out.write(meta + "ElementDataFile = v.raw\n")
    inputs += [("mha", [p("v.mha")]), ("mhd", [p("v.mhd")])]
    nifti = nifti_bytes(v, nifti_type)
    with open(p("v.nii"), "wb") as out:
        out.write(nifti)
    with open(p("v.nii.gz"), "wb") as out:
        out.write(gzip.compress(nifti))
    inputs += [("nii", [p("v.nii")]), ("nii.gz", [p("v.nii.gz")])]
    if v.dtype == np.uint8:
        write_tiff_pages(p("v.tif"), v)
        os.makedirs(p("slices"), exist_ok=True)
        for z in range(depth):
            write_grey_bmp(p(f"slices/s{z + 1:03d}.bmp"), v[z])
        inputs += [("tiff", [p("v.tif")]), ("slice folder", [p("slices")]),
                   ("slice pattern", [p("slices/s%03d.bmp")])]
    return inputs


def nifti_bytes(v, datatype, pixdim=(1, 1, 1), offset=None):
    """NIfTI-1 with no orientation (qform_code 0: no origin), or a qform of
    no rotation whose offset is the first voxel's centre."""
    depth, height, width = v.shape
    header = bytearray(352)
    struct.pack_into("<i", header, 0, 348)
    struct.pack_into("<8h", header, 40, 3, width, height, depth, 1, 1, 1, 1)
    struct.pack_into("<hh", header, 70, datatype, v.dtype.itemsize * 8)
    struct.pack_into("<8f", header, 76, 1, *pixdim, 0, 0, 0, 0)
    struct.pack_into("<f", header, 108, 352)
    if offset is not None:
        struct.pack_into("<hh", header, 252, 1, 0)  # qform_code 1, sform_code 0
        struct.pack_into("<6f", header, 256, 0, 0, 0, *offset)  # quatern b c d, qoffset x y z
    header[344:348] = b"n+1\0"
    return bytes(header) + v.tobytes()


def write_tiff_pages(path, v):
    """A multi-page 8-bit grey TIFF, one uncompressed strip a page."""
    depth, height, width = v.shape
    out = bytearray(b"II*\0\0\0\0\0")
    previous_link = 4
    for z in range(depth):
        data_at = len(out)
        out += v[z].tobytes()
        out += bytes(len(out) % 2)
        ifd_at = len(out)
        struct.pack_into("<I", out, previous_link, ifd_at)
        entries = [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, 1), (262, 3, 1),
                   (273, 4, data_at), (277, 3, 1), (278, 4, height), (279, 4, width * height)]
        out += struct.pack("<H", len(entries))
        for tag, kind, value in entries:
            out += struct.pack("<HHII", tag, kind, 1, value)
        previous_link = len(out)
        out += b"\0\0\0\0"
    with open(path, "wb") as f:
        f.write(out)


def write_grey_bmp(path, plane):
    """A 24-bit BMP whose red channel is the label: colours numbered in
    ascending order keep the labels' order."""
    height, width = plane.shape
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes((0, 0, int(plane[y, x])))
        rows += bytes(-len(rows) % 4)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + rows)


def ranked(cells):
    """Cells with their labels replaced by the labels' ranks (1..n), as a
    colour volume numbers its colours."""
    ranks = {label: i + 1 for i, label in enumerate(sorted({c[6] for c in cells}))}
    return sorted((*c[:6], ranks[c[6]]) for c in cells)


# --- the checks ---------------------------------------------------------------

def check_inputs_and_formats():
    for name, v in VOLUMES.items():
        folder = os.path.join(WORK, name)
        want = expected_cells(v)
        for kind, args in write_inputs(name, v, folder):
            out = os.path.join(folder, "out.vtu")
            result = run(*args, out)
            if result.returncode != 0:
                fail(f"{name} as {kind}: exit {result.returncode}: {result.stderr.strip()}")
                continue
            got = cells_of(out)
            colour_input = kind.startswith("slice")
            if got != (ranked(want) if colour_input else want):
                fail(f"{name} as {kind}: {len(got)} cells, not the {len(want)} of the octree")
        for ext in ("vtk", "vtu", "msh", "inp", "exo", "e"):
            for extra in ([], ["--binary"]) if ext == "msh" else ([],):
                out = os.path.join(folder, f"v.{ext}")
                result = run(*extra, os.path.join(folder, "v.npy"), out)
                if result.returncode != 0 or cells_of(out) != want:
                    fail(f"{name} to .{ext} {extra}: not the octree's cells ({result.stderr.strip()})")
        if name == "spheres":
            check_gmsh_groups(os.path.join(folder, "v.msh"), want)
            out = os.path.join(folder, "max.vtu")
            run("--max-cell", "2", os.path.join(folder, "v.npy"), out)
            if cells_of(out) != expected_cells(v, largest=2):
                fail("--max-cell 2: not the octree's cells of side 2 at most")
    print("inputs and formats: checked")


def check_gmsh_groups(path, want):
    import gmsh
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    try:
        gmsh.open(path)
        counts = {}
        for dim, tag in gmsh.model.getPhysicalGroups(3):
            name = gmsh.model.getPhysicalName(dim, tag)
            total = 0
            for entity in gmsh.model.getEntitiesForPhysicalGroup(dim, tag):
                types, elements, _ = gmsh.model.mesh.getElements(dim, entity)
                total += sum(len(e) for t, e in zip(types, elements) if t == 5)
            counts[name] = total
        expected = {}
        for c in want:
            expected[str(c[6])] = expected.get(str(c[6]), 0) + 1
        if counts != expected:
            fail(f"gmsh reads the groups {counts}, not {expected}")
    finally:
        gmsh.finalize()


def check_placement():
    v = VOLUMES["spheres"]
    folder = os.path.join(WORK, "placed")
    os.makedirs(folder, exist_ok=True)
    depth, height, width = v.shape
    body = v.tobytes()
    with open(os.path.join(folder, "p.nrrd"), "wb") as out:
        out.write((f"NRRD0004\ntype: uint8\ndimension: 3\nsizes: {width} {height} {depth}\n"
                   "space: left-posterior-superior\nspace directions: (0.5,0,0) (0,0.25,0) (0,0,2)\n"
                   "space origin: (10,20,30)\nencoding: raw\n\n").encode() + body)
    with open(os.path.join(folder, "p.mha"), "wb") as out:
        out.write((f"ObjectType = Image\nNDims = 3\nDimSize = {width} {height} {depth}\n"
                   "ElementType = MET_UCHAR\nElementSpacing = 0.5 0.25 2\nOffset = 10 20 30\n"
                   "ElementDataFile = LOCAL\n").encode() + body)
    with open(os.path.join(folder, "p.nii"), "wb") as out:
        out.write(nifti_bytes(v, 2, pixdim=(0.5, 0.25, 2), offset=(10, 20, 30)))
    want = expected_cells(v)
    # The header's origin is the first voxel's centre: the corner lies half a voxel before.
    corner = np.array([10 - 0.25, 20 - 0.125, 30 - 1.0])
    for name in ("p.nrrd", "p.mha", "p.nii"):
        out = os.path.join(folder, name + ".vtu")
        result = run(os.path.join(folder, name), out)
        if result.returncode != 0 or cells_of(out, (0.5, 0.25, 2), corner) != want:
            fail(f"{name}: the cells are not where the header places them ({result.stderr.strip()})")
    out = os.path.join(folder, "given.msh")
    result = run("--pixel-size", "0.1,0.2,0.3", "--origin", "1,2,3",
                 os.path.join(folder, "p.nrrd"), out)
    if result.returncode != 0 or cells_of(out, (0.1, 0.2, 0.3), (1, 2, 3)) != want:
        fail(f"--pixel-size and --origin do not override the header ({result.stderr.strip()})")
    print("placement: checked")


def check_refusals():
    folder = os.path.join(WORK, "bad")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "uneven"))
    os.makedirs(os.path.join(folder, "gap"))
    p = lambda f: os.path.join(folder, f)
    write_grey_bmp(p("uneven/a1.bmp"), np.ones((4, 4), np.uint8))
    write_grey_bmp(p("uneven/a2.bmp"), np.ones((4, 5), np.uint8))
    for z in (0, 1, 3):
        write_grey_bmp(p(f"gap/s{z}.bmp"), np.ones((4, 4), np.uint8))
    np.ones(10, np.uint8).tofile(p("short.raw"))
    np.save(p("float.npy"), np.ones((2, 2, 2), np.float32))
    with open(p("lies.nrrd"), "wb") as out:
        out.write(b"NRRD0004\ntype: uint8\ndimension: 3\nsizes: 4 4 4\nencoding: raw\n\n" +
                  bytes(10))
    with open(p("huge.nrrd"), "wb") as out:
        out.write(b"NRRD0004\ntype: uint8\ndimension: 3\nsizes: 2048 2048 512\n"
                  b"encoding: raw\n\n" + bytes(10))
    cases = [
        ("slices of different sizes", [p("uneven")]),
        ("a missing slice", [p("gap")]),
        ("a truncated raw file", ["--raw", "4x4x4:u8", p("short.raw")]),
        ("a header that lies about its size", [p("lies.nrrd")]),
        ("a label type we cannot take", [p("float.npy")]),
        ("a pattern that matches nothing", [p("none/s%03d.bmp")]),
        ("2^31 voxels over a tiny file", [p("huge.nrrd")]),
        ("a raw layout that does not parse", ["--raw", "4x4:u8", p("short.raw")]),
        ("--preview of a volume", ["--preview", p("x.png"), "--raw", "2x2x2:u8", p("short.raw")]),
        ("an origin of two numbers", ["--origin", "1,2", "--raw", "2x2x2:u8", p("short.raw")]),
    ]
    for what, args in cases:
        out = p("out.vtu")
        with open(out, "w") as keep:
            keep.write("kept")
        result = run(*args, out)
        kept = open(out).read() == "kept"
        if result.returncode != 2 or not kept or not result.stderr.strip():
            fail(f"{what}: exit {result.returncode}, file kept {kept}, said {result.stderr!r}")
        else:
            print(f"  {what}: {result.stderr.strip().splitlines()[-1]}")
    print("refusals: checked")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    check_inputs_and_formats()
    check_placement()
    check_refusals()
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        sys.exit(1)
    print("volume export: all checks passed")


main()
