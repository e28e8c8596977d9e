#!/usr/bin/env python3
"""Exports small pictures in every file variant and reads each file back with
VTK's own readers (legacy and XML) and with meshio, checking what they see
against the picture.

Usage: mesh_readers_check.py QUADMESH_EXPORT SCRATCH_FOLDER

For each picture x variant, every reader must find:
- the expected cells (the quadtree's blocks of one non-black colour), in the
  scan's order, as quads whose corners run counter-clockwise seen from +z and
  lie where the block lies (y flipped with --y-up);
- four points a cell, or with --shared-points each distinct corner exactly
  once, numbered in the order the cells first use them;
- with --cell-colors, rgb (unsigned char, 3 components, 0..255) and colour
  (int, 0x00BBGGRR) of the picture's colour in each cell.
Then a material table's properties (E, nu, k, rho, alpha, c after a row's
name), read back from every format that holds them: by meshio and VTK from the
VTK files' field data, an array a property of (material number, value) rows
for the materials that have it; by meshio from the cells, the vtu file's cell
arrays (--property-arrays) and the msh file's element data, each cell its
material's value and NaN where the material lacks it (and on boundary lines).
Prints every mismatch and exits 1; exits 2 when it cannot run at all.
"""

import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmp_file import write_bmp  # noqa: E402  (the other checks import it from here too)

try:
    import numpy as np
    from vtkmodules.vtkCommonCore import vtkCommand, vtkOutputWindow
    from vtkmodules.vtkIOLegacy import vtkUnstructuredGridReader
    from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridReader
    from vtkmodules.util.numpy_support import vtk_to_numpy
except ImportError as error:
    print(f"mesh_readers_check: cannot import VTK ({error}); install python3-vtk9", file=sys.stderr)
    sys.exit(2)
try:
    import meshio
except ImportError as error:
    print(f"mesh_readers_check: cannot import meshio ({error}); install python3-meshio",
          file=sys.stderr)
    sys.exit(2)

VTK_QUAD = 9


# ---------------------------------------------------------------------------
# Pictures and what their mesh must be.

def expected_cells(side, colour_at):
    """(x0, y0, size, colour) of each cell, in the order the scan writes them:
    a block's quadrants that do not merge are written once the block is scanned."""
    cells = []

    def scan(x0, y0, size):
        if size == 1:
            return colour_at(x0, y0)
        h = size // 2
        corners = ((x0, y0), (x0 + h, y0), (x0, y0 + h), (x0 + h, y0 + h))
        q = [scan(x, y, h) for x, y in corners]
        if q[0] > 0 and q.count(q[0]) == 4:
            return q[0]
        cells.extend((x, y, h, v) for (x, y), v in zip(corners, q) if v > 0)
        return -1

    whole = scan(0, 0, side)
    if whole > 0:
        cells.append((0, 0, side, whole))
    return cells


def corners_in_file_order(cell, side, y_up):
    x0, y0, size, _ = cell
    x1, y1 = x0 + size, y0 + size
    if y_up:
        return [(x0, side - y1), (x1, side - y1), (x1, side - y0), (x0, side - y0)]
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def random_picture(seed, palette_size):
    rng = random.Random(seed)
    palette = [0] + [rng.randrange(1, 1 << 24) for _ in range(palette_size - 1)]
    cache = {}

    def colour_at(x, y):
        if (x, y) not in cache:
            cache[(x, y)] = rng.choice(palette)
        return cache[(x, y)]

    return colour_at


def blocky_picture(seed, block):
    """Random colours in blocks: big cells beside small ones (T-junctions)."""
    rng = random.Random(seed)
    fine = random_picture(seed + 1, 3)
    coarse = {}

    def colour_at(x, y):
        key = (x // block, y // block)
        if key not in coarse:
            coarse[key] = rng.choice([None, 0x00FF00, 0x3366CC])
        return fine(x, y) if coarse[key] is None else coarse[key]

    return colour_at


PICTURES = [
    ("upper_left_black_2", 2, lambda x, y: 0 if (x, y) == (0, 0) else 0x0000FF),
    ("all_black_4", 4, lambda x, y: 0),
    ("one_colour_8", 8, lambda x, y: 0x123456),
    ("every_channel_16", 16, lambda x, y: (y * 16 + x) | (255 - y * 16 - x) << 8 | 0x7F << 16),
    ("random_few_colours_32", 32, random_picture(7, 3)),
    ("blocks_and_pixels_64", 64, blocky_picture(11, 8)),
]

# name, options, reader ("legacy" or "xml"), whether meshio can read it.
VARIANTS = [
    ("vtk", [], "legacy", True),
    ("vtk_colours", ["--cell-colors"], "legacy", True),
    ("vtk_shared", ["--shared-points"], "legacy", True),
    ("vtk_y_up", ["--y-up"], "legacy", True),
    ("vtk_all", ["--shared-points", "--y-up", "--cell-colors"], "legacy", True),
    ("vtu_zlib", ["--format", "vtu"], "xml", True),
    ("vtu_zlib_all", ["--format", "vtu", "--shared-points", "--y-up", "--cell-colors"], "xml",
     True),
    # meshio 7 has no LZ4 decompressor for VTU files.
    ("vtu_lz4_shared", ["--format", "vtu", "--compress", "lz4", "--shared-points"], "xml", False),
    ("vtu_lz4_colours", ["--format=vtu", "--compress=lz4", "--cell-colors", "--y-up"], "xml",
     False),
    ("vtu_none_all", ["--format", "vtu", "--compress", "none", "--shared-points", "--cell-colors"],
     "xml", True),
    ("vtu_none", ["--format", "vtu", "--compress", "none", "--y-up"], "xml", True),
    # The arrays as raw appended data instead of inline base64 text.
    ("vtu_appended_zlib_all",
     ["--format", "vtu", "--appended", "--shared-points", "--y-up", "--cell-colors"], "xml", True),
    ("vtu_appended_lz4", ["--format", "vtu", "--appended", "--compress", "lz4"], "xml", False),
    ("vtu_appended_none_colours",
     ["--format", "vtu", "--appended", "--compress", "none", "--cell-colors"], "xml", True),
]


# ---------------------------------------------------------------------------
# What the readers see, as plain arrays.

class Mesh:
    def __init__(self, points, cells, types, rgb, colour):
        self.points = points  # float array (n, 3)
        self.cells = cells  # int array (m, 4)
        self.types = types  # list of VTK cell types, or None (meshio gives names)
        self.rgb = rgb  # (array, dtype name) or None
        self.colour = colour


def read_with_vtk(path, kind):
    reader = vtkUnstructuredGridReader() if kind == "legacy" else vtkXMLUnstructuredGridReader()
    reader.SetFileName(path)
    if kind == "legacy":
        reader.ReadAllScalarsOn()  # rgb and colour are both scalars
    events = []
    for event in (vtkCommand.ErrorEvent, vtkCommand.WarningEvent):
        reader.AddObserver(event, lambda _o, name: events.append(name))
    reader.Update()
    if events:
        raise RuntimeError(f"VTK's reader reported {events}")
    grid = reader.GetOutput()
    n = grid.GetNumberOfCells()
    points = vtk_to_numpy(grid.GetPoints().GetData()) if grid.GetPoints() else np.zeros((0, 3))
    cells = np.zeros((n, 4), dtype=np.int64)
    types = []
    for i in range(n):
        cell = grid.GetCell(i)
        types.append(grid.GetCellType(i))
        ids = cell.GetPointIds()
        if ids.GetNumberOfIds() != 4:
            raise RuntimeError(f"cell {i} has {ids.GetNumberOfIds()} points")
        cells[i] = [ids.GetId(j) for j in range(4)]
    data = grid.GetCellData()

    def array(name):
        a = data.GetArray(name)
        if a is None:
            return None
        values = vtk_to_numpy(a).reshape(n, a.GetNumberOfComponents())
        return values, a.GetDataTypeAsString()

    return Mesh(points, cells, types, array("rgb"), array("colour"))


def read_with_meshio(path):
    mesh = meshio.read(path)
    blocks = [block for block in mesh.cells if len(block.data)]
    if any(block.type != "quad" for block in blocks):
        raise RuntimeError(f"cell types {[block.type for block in blocks]}")
    cells = np.concatenate([b.data for b in blocks]) if blocks else np.zeros((0, 4), np.int64)

    def array(name):
        if name not in mesh.cell_data:
            return None
        values = np.concatenate(mesh.cell_data[name]) if blocks else np.zeros(0)
        return values.reshape(len(cells), -1), values.dtype.name

    return Mesh(np.asarray(mesh.points), cells, None, array("rgb"), array("colour"))


# ---------------------------------------------------------------------------
# The checks.

def check_mesh(mesh, side, cells, options):
    shared = "--shared-points" in options
    y_up = "--y-up" in options
    coloured = "--cell-colors" in options
    problems = []
    if len(mesh.cells) != len(cells):
        return [f"{len(mesh.cells)} cells, expected {len(cells)}"]
    if mesh.types is not None and any(t != VTK_QUAD for t in mesh.types):
        problems.append("a cell is not a quad")
    wanted_corners = [corners_in_file_order(c, side, y_up) for c in cells]
    if shared:
        distinct = {p for corners in wanted_corners for p in corners}
        if len(mesh.points) != len(distinct):
            problems.append(f"{len(mesh.points)} points, expected {len(distinct)} distinct corners")
        # First-use order: each index is either one used before or the next new one.
        next_new = 0
        for index in mesh.cells.flatten():
            if index == next_new:
                next_new += 1
            elif index > next_new:
                problems.append(f"point {index} used before point {next_new}")
                break
    elif len(mesh.points) != 4 * len(cells):
        problems.append(f"{len(mesh.points)} points, expected {4 * len(cells)}")
    if len(mesh.points) and np.any(mesh.points[:, 2] != 0):
        problems.append("a point off the plane z = 0")
    for i, (cell, corners) in enumerate(zip(cells, wanted_corners)):
        got = [tuple(mesh.points[p][:2]) for p in mesh.cells[i]]
        if got != [(float(x), float(y)) for x, y in corners]:
            problems.append(f"cell {i}: corners {got}, expected {corners}")
            break
        # Counter-clockwise seen from +z: a positive signed area.
        area = sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(got, got[1:] + got[:1])) / 2
        if area != cell[2] ** 2:
            problems.append(f"cell {i}: signed area {area}, expected {cell[2] ** 2}")
            break
    problems.extend(check_colours(mesh, cells, coloured))
    return problems


def check_colours(mesh, cells, coloured):
    if not cells:  # meshio drops the cell data of a mesh without cells
        return []
    if not coloured:
        return [] if mesh.rgb is None and mesh.colour is None else ["cell data not asked for"]
    if mesh.rgb is None or mesh.colour is None:
        return ["rgb or colour missing"]
    (rgb, rgb_type), (colour, colour_type) = mesh.rgb, mesh.colour
    problems = []
    if rgb_type not in ("unsigned char", "uint8") or (len(cells) and rgb.shape[1] != 3):
        problems.append(f"rgb is {rgb_type} of shape {rgb.shape}")
    if colour_type not in ("int", "int32"):
        problems.append(f"colour is {colour_type}")
    for i, cell in enumerate(cells):
        c = cell[3]
        if list(rgb[i]) != [c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF] or int(colour[i][0]) != c:
            problems.append(f"cell {i}: rgb {list(rgb[i])} colour {colour[i]}, expected {c:06x}")
            break
    return problems


# ---------------------------------------------------------------------------
# The materials' properties.

PROPERTY_KEYS = ["E", "nu", "k", "rho", "alpha", "c"]
# colour (0x00BBGGRR), number, name, properties: all, some, none, and a
# material the picture does not use, with negative values and every digit.
PROPERTY_TABLE = [
    (0x0000FF, 2, "steel", {"E": 2e11, "nu": 0.3, "k": 50.5, "rho": 7850.0, "alpha": 1.2e-5,
                            "c": 460.0}),
    (0x00FF00, 5, "glass", {"k": 1.4, "c": 840.0}),
    (0xFF0000, 9, "filler", {}),
    (0x808080, 11, "unused", {"E": 1.2345678901234567e-300, "nu": -0.25,
                              "alpha": -1.2345678901234567e-05}),
]
# name, options, file name ending.
PROPERTY_VARIANTS = [
    ("vtk", [], "vtk"),
    ("vtk_boundaries", ["--boundaries"], "vtk"),
    ("vtu_arrays", ["--property-arrays"], "vtu"),
    ("vtu_arrays_appended_boundaries",
     ["--property-arrays", "--appended", "--compress", "none", "--boundaries"], "vtu"),
    ("msh", [], "msh"),
    ("msh_binary_boundaries", ["--binary", "--boundaries"], "msh"),
]


def property_picture(x, y):
    """Blocks of the first three materials, none of the fourth."""
    return PROPERTY_TABLE[(x // 4 + y // 8) % 3][0]


def property_table_text():
    rows = []
    for colour, number, name, properties in PROPERTY_TABLE:
        values = " ".join(f"{key}={properties[key]!r}" for key in PROPERTY_KEYS
                          if key in properties)
        rows.append(f"#{colour & 0xFF:02X}{colour >> 8 & 0xFF:02X}{colour >> 16 & 0xFF:02X} "
                    f"{number} {name} {values}\n")
    return "# colour number name properties\n" + "".join(rows)


def property_rows(key):
    """The field array a file must hold: (number, value) of each material with the property."""
    return np.array([[number, properties[key]] for _, number, _, properties in PROPERTY_TABLE
                     if key in properties])


def value_of(number, key):
    """A cell's value by its material's number; NaN where there is none (a line's 0)."""
    for _, n, _, properties in PROPERTY_TABLE:
        if n == number:
            return properties.get(key, np.nan)
    return np.nan


def check_fields(fields, reader):
    problems = []
    for key in PROPERTY_KEYS:
        found = fields.get(key)
        want = property_rows(key)
        if found is None or np.shape(found) != want.shape or not np.array_equal(found, want):
            problems.append(f"{reader} field {key}: {found!r}, expected {want!r}")
    return problems


def vtk_fields(path, ending):
    reader = vtkUnstructuredGridReader() if ending == "vtk" else vtkXMLUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    data = reader.GetOutput().GetFieldData()
    return {data.GetArrayName(i): vtk_to_numpy(data.GetArray(i))
            for i in range(data.GetNumberOfArrays())}


def check_cell_values(mesh, number_array):
    """Each cell's property arrays against its material's values."""
    problems = []
    for key in PROPERTY_KEYS:
        if key not in mesh.cell_data:
            problems.append(f"no cell data {key}")
            continue
        for block, numbers, values in zip(mesh.cells, mesh.cell_data[number_array],
                                          mesh.cell_data[key]):
            lines = block.type == "line"  # their physical tags are the boundaries'
            want = np.array([np.nan if lines else value_of(n, key) for n in np.ravel(numbers)])
            if not np.array_equal(np.ravel(values), want, equal_nan=True):
                problems.append(f"cell data {key} of the {block.type}s: {np.ravel(values)!r}, "
                                f"expected {want!r}")
    return problems


def check_properties(export, scratch):
    """The mismatches of the properties read back, and the readings made."""
    bmp = os.path.join(scratch, "properties.bmp")
    write_bmp(bmp, 16, property_picture)
    table = os.path.join(scratch, "properties.txt")
    with open(table, "w", encoding="ascii") as out:
        out.write(property_table_text())
    problems, readings = [], 0
    for variant, options, ending in PROPERTY_VARIANTS:
        path = os.path.join(scratch, f"properties.{variant}.{ending}")
        run = subprocess.run([export, f"--materials={table}", *options, bmp, path],
                             capture_output=True, text=True)
        if run.returncode != 0:
            problems.append(f"properties {variant}: export failed: {run.stderr.strip()}")
            continue
        try:
            mesh = meshio.read(path)
            found = []
            if ending == "msh":
                found += check_cell_values(mesh, "gmsh:physical")
            else:
                found += check_fields(mesh.field_data, "meshio")
                found += check_fields(vtk_fields(path, ending), "VTK")
            if "--property-arrays" in options:
                found += check_cell_values(mesh, "material")
        except (Exception, SystemExit) as error:
            found = [f"cannot read: {error}"]
        problems.extend(f"properties {variant}: {p}" for p in found)
        readings += 1
    return problems, readings


def main(argv):
    if len(argv) != 3:
        print("usage: mesh_readers_check.py QUADMESH_EXPORT SCRATCH_FOLDER", file=sys.stderr)
        return 2
    export, scratch = argv[1], argv[2]
    os.makedirs(scratch, exist_ok=True)
    vtkOutputWindow.GetInstance().SetDisplayModeToNever()
    problems = []
    checked = 0
    for picture, side, colour_at in PICTURES:
        bmp = os.path.join(scratch, picture + ".bmp")
        write_bmp(bmp, side, colour_at)
        cells = expected_cells(side, colour_at)
        for variant, options, kind, meshio_reads in VARIANTS:
            path = os.path.join(scratch, f"{picture}.{variant}.{'vtk' if kind == 'legacy' else 'vtu'}")
            run = subprocess.run([export, *options, bmp, path], capture_output=True, text=True)
            if run.returncode != 0:
                problems.append(f"{picture} {variant}: export failed: {run.stderr.strip()}")
                continue
            readers = [("VTK", lambda: read_with_vtk(path, kind))]
            # meshio 7 fails on any .vtu without cells, VTK's own as well.
            if meshio_reads and (cells or kind == "legacy"):
                readers.append(("meshio", lambda: read_with_meshio(path)))
            for reader, read in readers:
                try:
                    found = check_mesh(read(), side, cells, options)
                # A reader that fails is a finding, not a crash (meshio may even sys.exit).
                except (Exception, SystemExit) as error:
                    found = [f"cannot read: {error}"]
                problems.extend(f"{picture} {variant} ({reader}): {p}" for p in found)
                checked += 1
    found, readings = check_properties(export, scratch)
    problems.extend(found)
    checked += readings
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print(f"mesh_readers_check: {checked} readings as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
