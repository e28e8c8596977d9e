#!/usr/bin/env python3
"""Checks the refined meshes (--max-cell, --balance, --conforming) as a solver
would, on a table of pictures x options, reading every file back with VTK's own
reader (legacy or XML) and with meshio.

Usage: conforming_check.py QUADMESH_EXPORT SCRATCH_FOLDER

For every picture x option set, from what VTK reads:
- every cell is a triangle (VTK type 5) or a quadrilateral (9), triangles only
  with --conforming tri, quadrilaterals only with quad or without --conforming;
- every quadrilateral is convex (with --conforming quad);
- every cell has a positive signed area in the file's coordinates (its corners
  run counter-clockwise seen from +z);
- the cells cover exactly the non-black pixels: the areas add up to their
  number, and a sample point in each pixel lies in exactly one cell for a
  non-black pixel, in none for a black one;
- each cell's colour (the colour array) is the picture's at its centroid;
- no cell is larger than --max-cell;
- plain blocks (no --conforming): two cells with pixels side by side (or
  diagonal, with --balance corner) differ in side by at most 2x with --balance;
- --conforming: no point of the mesh lies inside any cell's edge (no hanging
  node), no two points coincide, every edge is used by one cell or by exactly
  two running opposite ways, and an edge of one cell only borders black or the
  picture's edge;
and meshio reads the same points and the same cells with the same colours.
With --boundaries, the boundary lines (VTK type 3) follow the area cells:
- the "boundary" array is 0 on the area cells and names a tag on each line,
  the field data naming every tag ("1/2", "1/void", with =sides "1/left" ...)
  by its value; the "material" array is each area cell's number, 0 on lines;
- with --conforming, every line is one edge of the mesh: an edge between two
  cells of different materials, tagged with their numbers, or an edge of one
  cell, tagged with the void or the picture's side it lies on; and every such
  edge is one line;
and meshio reads the lines as a block of their own with their arrays.
Prints every mismatch and exits 1; exits 2 when it cannot run at all.
"""

import math
import os
import random
import re
import struct
import subprocess
import sys

try:
    from vtkmodules.vtkIOLegacy import vtkUnstructuredGridReader
    from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridReader
    from vtkmodules.util.numpy_support import vtk_to_numpy
except ImportError as error:
    print(f"conforming_check: cannot import VTK ({error}); install python3-vtk9", file=sys.stderr)
    sys.exit(2)
try:
    import meshio
except ImportError as error:
    print(f"conforming_check: cannot import meshio ({error}); install python3-meshio",
          file=sys.stderr)
    sys.exit(2)

RED, GREEN, BLUE, WHITE, BLACK = 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0
# Inside a pixel, off every line a cell edge can run along (x, y or x +- y on
# the half-pixel lattice), so a sample is never on an edge.
SAMPLE_DX, SAMPLE_DY = 0.63, 0.79


# ---------------------------------------------------------------------------
# Pictures: (width, height, rows of 0x00BBGGRR).

def picture(width, height, colour_at):
    return width, height, [[colour_at(x, y) for x in range(width)] for y in range(height)]


def single_pixels_beside_blocks():
    # One odd pixel in each quadrant's corner: big blocks meet single pixels.
    odd = {(0, 0), (31, 31), (16, 15), (15, 16), (24, 8)}
    return picture(32, 32, lambda x, y: GREEN if (x, y) in odd else RED)


def checkerboard(square):
    return picture(32, 32, lambda x, y: RED if (x // square + y // square) % 2 else BLUE)


def big_beside_checkerboard():
    # A 16 x 16 block beside a checkerboard of single pixels, on a black edge.
    def colour(x, y):
        if y >= 28:
            return BLACK
        if x < 16 and y < 16:
            return WHITE
        return RED if (x + y) % 2 else GREEN
    return picture(32, 32, colour)


def diagonal_line(on_black):
    back = BLACK if on_black else BLUE
    return picture(32, 32, lambda x, y: WHITE if x == y else back)


def random_shapes(seed, side):
    rng = random.Random(seed)
    shapes = []
    for _ in range(6):
        colour = rng.choice([RED, GREEN, BLUE, WHITE, BLACK])
        cx, cy, r = rng.randrange(side), rng.randrange(side), rng.randrange(2, side // 2)
        shapes.append((colour, cx, cy, r, rng.random() < 0.5))

    def colour(x, y):
        c = BLUE if seed % 2 else BLACK
        for colour, cx, cy, r, disc in shapes:
            inside = (x - cx) ** 2 + (y - cy) ** 2 <= r * r if disc else \
                abs(x - cx) <= r and abs(y - cy) <= r // 2
            if inside:
                c = colour
        return c
    return picture(side, side, colour)


def not_square():
    # With --pad: 20 x 13 in a 32 x 32 square.
    return picture(20, 13, lambda x, y: RED if x < 12 else (GREEN if (x * y) % 5 else BLUE))


PICTURES = {
    "pixels_beside_blocks": single_pixels_beside_blocks(),
    "checkerboard_1": checkerboard(1),
    "checkerboard_4": checkerboard(4),
    "big_beside_checkerboard": big_beside_checkerboard(),
    "one_colour": picture(32, 32, lambda x, y: GREEN),
    "diagonal_on_colour": diagonal_line(False),
    "diagonal_on_black": diagonal_line(True),
    "shapes_1": random_shapes(1, 64),
    "shapes_2": random_shapes(2, 64),
    "shapes_7": random_shapes(7, 64),
    "not_square": not_square(),
}

OPTION_SETS = [
    ["--max-cell", "4"],
    ["--max-cell", "1"],
    ["--balance"],
    ["--balance", "corner", "--max-cell", "8"],
    ["--conforming", "tri"],
    ["--conforming", "mixed"],
    ["--conforming", "tri", "--max-cell", "2", "--y-up"],
    ["--conforming", "mixed", "--balance", "corner", "--y-up"],
    ["--conforming", "quad"],
    ["--conforming", "quad", "--max-cell", "4", "--y-up"],
    ["--boundaries"],
    ["--boundaries=sides", "--balance"],
    ["--conforming", "tri", "--boundaries"],
    ["--conforming", "mixed", "--boundaries=sides", "--y-up"],
    ["--conforming", "quad", "--boundaries=sides", "--max-cell", "4"],
]
FORMATS = [".vtk", ".vtu"]


def write_bmp(path, width, height, rows):
    data = bytearray()
    for row in rows:
        for c in row:
            data += bytes((c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF))
        data += bytes(-len(data) % 4)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + data)


# ---------------------------------------------------------------------------
# Reading the file back.

def read_vtk(path):
    """Points (x, y), cells as (type, [point indices]) and colours, as VTK reads them."""
    if path.endswith(".vtu"):
        reader = vtkXMLUnstructuredGridReader()
    else:
        reader = vtkUnstructuredGridReader()
        reader.ReadAllScalarsOn()  # rgb and colour are both scalars
    reader.SetFileName(path)
    reader.Update()
    grid = reader.GetOutput()
    points = [tuple(grid.GetPoint(i)[:2]) for i in range(grid.GetNumberOfPoints())]
    cells = []
    for c in range(grid.GetNumberOfCells()):
        ids = grid.GetCell(c).GetPointIds()
        cells.append((grid.GetCellType(c), [ids.GetId(i) for i in range(ids.GetNumberOfIds())]))
    array = grid.GetCellData().GetArray("colour")
    colours = list(vtk_to_numpy(array)) if array is not None else None
    return points, cells, colours


SIDES = ("left", "right", "top", "bottom")  # the "side" array's values 1 to 4


def read_boundaries(path):
    """Each cell's boundary and material values, the tags' names by value, each
    cell's side value (None without the array) and the sides' values by name."""
    reader = vtkXMLUnstructuredGridReader() if path.endswith(".vtu") else \
        vtkUnstructuredGridReader()
    if not path.endswith(".vtu"):
        reader.ReadAllScalarsOn()
    reader.SetFileName(path)
    reader.Update()
    grid = reader.GetOutput()
    values = {}
    for name in ("boundary", "material", "side"):
        array = grid.GetCellData().GetArray(name)
        values[name] = list(vtk_to_numpy(array)) if array is not None else None
    field = grid.GetFieldData()
    names, sides = {}, {}
    for i in range(field.GetNumberOfArrays()):
        array, name = field.GetArray(i), field.GetArrayName(i)
        if name in SIDES:
            sides[name] = int(array.GetValue(0))
        else:
            names[int(array.GetValue(0))] = name
    return values["boundary"], values["material"], names, values["side"], sides


def check_meshio(path, points, cells, colours, fail):
    mesh = meshio.read(path)
    theirs = [tuple(p[:2]) for p in mesh.points.tolist()]
    if theirs != [tuple(map(float, p)) for p in points]:
        fail("meshio reads other points")
        return
    seen = {}
    for block, data in zip(mesh.cells, mesh.cell_data["colour"]):
        for ids, colour in zip(block.data.tolist(), data.reshape(-1).tolist()):
            seen[tuple(ids)] = int(colour)
    mine = {tuple(ids): int(colour) for (_, ids), colour in zip(cells, colours)}
    if seen != mine:
        fail(f"meshio reads other cells or colours ({len(seen)} against {len(mine)})")
    lines = sum(1 for kind, _ in cells if kind == 3)
    if lines:
        blocks = [block.type for block in mesh.cells]
        theirs = sum(len(block.data) for block in mesh.cells if block.type == "line")
        tagged = sum(int((data > 0).sum()) for data in mesh.cell_data["boundary"])
        if blocks[-1] != "line" or theirs != lines or tagged != lines:
            fail(f"meshio reads {theirs} lines ({tagged} tagged) in {blocks}, not {lines}")


# ---------------------------------------------------------------------------
# The checks.

def signed_area(polygon):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1])) / 2


def convex(polygon):
    """Every corner turns left (counter-clockwise), none straight."""
    n = len(polygon)
    for i in range(n):
        (x0, y0), (x1, y1), (x2, y2) = polygon[i - 1], polygon[i], polygon[(i + 1) % n]
        if (x1 - x0) * (y2 - y1) - (y1 - y0) * (x2 - x1) <= 0:
            return False
    return True


def inside(polygon, x, y):
    """Strictly inside a counter-clockwise convex polygon."""
    for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
        if (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0) <= 0:
            return False
    return True


class Case:
    def __init__(self, name, width, height, rows, options, fail):
        self.name, self.width, self.height, self.rows = name, width, height, rows
        self.options, self.fail = options, fail
        self.y_up = "--y-up" in options
        self.conforming = "--conforming" in options
        self.mode = options[options.index("--conforming") + 1] if self.conforming else None
        self.balance = "corner" if "corner" in options else (
            "edge" if "--balance" in options or self.conforming else None)
        self.max_cell = int(options[options.index("--max-cell") + 1]) if "--max-cell" in options \
            else None

    def colour(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            return self.rows[y][x]
        return BLACK

    def scan_polygon(self, points, ids):
        """The cell in the picture's coordinates (y down), still counter-clockwise there."""
        polygon = [points[i] for i in ids]
        if self.y_up:
            polygon = [(x, self.height - y) for x, y in reversed(polygon)]
        return polygon

    def check(self, points, cells, colours):
        fail = self.fail
        polygons = []
        for number, (kind, ids) in enumerate(cells):
            if (kind, len(ids)) not in ((5, 3), (9, 4)):
                fail(f"cell {number}: type {kind} with {len(ids)} points")
                return
            if self.mode == "tri" and kind != 5 or self.mode != "tri" and self.mode != "mixed" \
                    and kind != 9:
                fail(f"cell {number}: type {kind} in this mode")
            corners = [points[i] for i in ids]
            if signed_area(corners) <= 0:
                fail(f"cell {number}: signed area not positive")
            if kind == 9 and not convex(corners):
                fail(f"cell {number}: not convex")
            polygons.append(self.scan_polygon(points, ids))
        self.check_cover(polygons, colours)
        if self.max_cell:
            for number, polygon in enumerate(polygons):
                xs, ys = [p[0] for p in polygon], [p[1] for p in polygon]
                if max(xs) - min(xs) > self.max_cell or max(ys) - min(ys) > self.max_cell:
                    fail(f"cell {number} is larger than {self.max_cell}")
        if self.conforming:
            self.check_conforming(points, cells, polygons)
        elif self.balance:
            self.check_balance(polygons)

    def check_cover(self, polygons, colours):
        """colours None: a file that names no colours (its cells need only cover)."""
        fail = self.fail
        area = sum(signed_area(p) for p in polygons)
        solid = sum(1 for row in self.rows for c in row if c != BLACK)
        if abs(area - solid) > 1e-6:
            fail(f"the cells' area is {area}, the non-black pixels {solid}")
        covered = {}
        for number, polygon in enumerate(polygons):
            xs, ys = [p[0] for p in polygon], [p[1] for p in polygon]
            for y in range(math.floor(min(ys)), math.ceil(max(ys))):
                for x in range(math.floor(min(xs)), math.ceil(max(xs))):
                    if inside(polygon, x + SAMPLE_DX, y + SAMPLE_DY):
                        covered[(x, y)] = covered.get((x, y), 0) + 1
            cx = sum(xs) / len(xs)
            cy = sum(ys) / len(ys)
            want = self.colour(math.floor(cx), math.floor(cy))
            if colours is not None and colours[number] != want:
                fail(f"cell {number}: colour {colours[number]:#08x}, the picture's {want:#08x}")
        for y in range(self.height):
            for x in range(self.width):
                want = 0 if self.rows[y][x] == BLACK else 1
                if covered.get((x, y), 0) != want:
                    fail(f"pixel ({x}, {y}) lies in {covered.get((x, y), 0)} cells, not {want}")
                    return

    def check_balance(self, polygons):
        side = {}
        for polygon in polygons:
            xs, ys = [p[0] for p in polygon], [p[1] for p in polygon]
            s = max(xs) - min(xs)
            for y in range(int(min(ys)), int(max(ys))):
                for x in range(int(min(xs)), int(max(xs))):
                    side[(x, y)] = s
        steps = [(1, 0), (0, 1)] + ([(1, 1), (1, -1)] if self.balance == "corner" else [])
        for (x, y), s in side.items():
            for dx, dy in steps:
                t = side.get((x + dx, y + dy))
                if t is not None and (t > 2 * s or s > 2 * t):
                    self.fail(f"cells of side {s} and {t} meet at pixel ({x}, {y})")
                    return

    def check_conforming(self, points, cells, polygons):
        fail = self.fail
        where = {}
        for index, point in enumerate(points):
            if point in where:
                fail(f"points {where[point]} and {index} coincide at {point}")
            where[point] = index
        edges = {}
        for number, (_, ids) in enumerate(cells):
            for a, b in zip(ids, ids[1:] + ids[:1]):
                edges.setdefault((a, b), []).append(number)
                (x0, y0), (x1, y1) = points[a], points[b]
                # Corners lie on the half-pixel lattice: so do the points to look for.
                steps = math.gcd(int(abs(2 * (x1 - x0))), int(abs(2 * (y1 - y0))))
                for k in range(1, steps):
                    inner = (x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps)
                    if inner in where:
                        fail(f"cell {number}: point {where[inner]} hangs on its edge {a}-{b}")
                        return
        for (a, b), users in edges.items():
            if len(users) > 1:
                fail(f"edge {a}-{b} runs the same way in cells {users}")
                return
            if (b, a) in edges:
                continue
            # An edge of one cell: beyond it (to its right) lies black or nothing.
            (x0, y0), (x1, y1) = self.scan_polygon(points, [b, a])[::-1] if self.y_up else \
                (points[a], points[b])
            mx, my = (x0 + x1) / 2, (y0 + y1) / 2
            nx, ny = (y1 - y0), -(x1 - x0)
            length = math.hypot(nx, ny)
            ox, oy = mx + 0.25 * nx / length, my + 0.25 * ny / length
            if self.colour(math.floor(ox), math.floor(oy)) != BLACK:
                fail(f"edge {a}-{b} of cell {users[0]} borders a cell but is not shared")
                return


class Boundaries:
    """The boundary lines of a --boundaries file, against the picture."""

    def __init__(self, case, points, cells, colours, path):
        self.case, self.points, self.fail = case, points, case.fail
        self.sides = "--boundaries=sides" in case.options
        self.boundary, self.material, self.names, self.side, self.side_values = \
            read_boundaries(path)
        self.numbers = {c: i + 1 for i, c in enumerate(
            sorted({c for row in case.rows for c in row if c != BLACK}))}
        self.area = [(n, cell) for n, cell in enumerate(cells) if cell[0] != 3]
        self.lines = [(n, cell) for n, cell in enumerate(cells) if cell[0] == 3]
        self.colours = colours

    def check(self):
        fail = self.fail
        if self.lines and self.lines[0][0] != len(self.area):
            fail("the lines do not follow the area cells")
        for n, (_, ids) in self.area:
            if self.boundary[n] != 0 or self.material[n] != self.numbers[self.colours[n]]:
                fail(f"cell {n}: boundary {self.boundary[n]}, material {self.material[n]}")
                return
        outers = "void|left|right|top|bottom" if self.sides else "void"
        for n, (_, ids) in self.lines:
            name = self.names.get(self.boundary[n], "")
            if len(ids) != 2 or self.material[n] != 0 or \
                    not re.fullmatch(rf"\d+/(\d+|{outers})", name):
                fail(f"line {n}: {len(ids)} points, material {self.material[n]}, tag '{name}'")
                return
        self.check_sides()
        if sorted(self.names) != list(range(1, len(self.names) + 1)) or \
                {self.boundary[n] for n, _ in self.lines} != set(self.names):
            fail(f"the tags {self.names} are not the lines' {sorted({self.boundary[n] for n, _ in self.lines})}")
        if self.case.conforming:
            self.check_edges()

    def check_sides(self):
        """With the sides told apart, "side" numbers each line's side by its
        tag (0 inside and on the area cells), the field data naming all four."""
        if not self.sides:
            if self.side is not None or self.side_values:
                self.fail("a side array without --boundaries=sides")
            return
        if self.side is None or self.side_values != {s: i + 1 for i, s in enumerate(SIDES)}:
            self.fail(f"side array {self.side is not None}, side names {self.side_values}")
            return
        for n, _ in self.area + self.lines:
            outer = self.names.get(self.boundary[n], "0/void").split("/")[1]
            want = self.side_values.get(outer, 0)
            if self.side[n] != want:
                self.fail(f"cell {n}: side {self.side[n]}, not {want}")
                return

    def expected_tag(self, users, a, b):
        """The tag the edge a-b used by these area cells must carry; None for none."""
        numbers = sorted({self.material[n] for n in users})
        if len(users) == 2:
            return f"{numbers[0]}/{numbers[1]}" if len(numbers) == 2 else None
        (x0, y0), (x1, y1) = self.case.scan_polygon(self.points, [a, b])
        side = "void"
        if self.sides:
            for name, on in (("left", x0 == x1 == 0), ("right", x0 == x1 == self.case.width),
                             ("top", y0 == y1 == 0), ("bottom", y0 == y1 == self.case.height)):
                if on:
                    side = name
        return f"{numbers[0]}/{side}"

    def check_edges(self):
        users = {}
        for n, (_, ids) in self.area:
            for a, b in zip(ids, ids[1:] + ids[:1]):
                users.setdefault(frozenset((a, b)), []).append(n)
        lines = {}
        for n, (_, ids) in self.lines:
            edge = frozenset(ids)
            if edge in lines or edge not in users:
                self.fail(f"line {n} ({ids}) is {'twice' if edge in lines else 'no edge'}")
                return
            lines[edge] = self.names[self.boundary[n]]
        for edge, cells in users.items():
            want = self.expected_tag(cells, *sorted(edge))
            if lines.get(edge) != want:
                self.fail(f"edge {sorted(edge)} of cells {cells}: line {lines.get(edge)}, "
                          f"not {want}")
                return


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    failures = 0
    runs = 0
    for name, (width, height, rows) in PICTURES.items():
        bmp = os.path.join(scratch, name + ".bmp")
        write_bmp(bmp, width, height, rows)
        for options in OPTION_SETS:
            for extension in FORMATS:
                out = os.path.join(scratch, name + extension)
                words = options + ["--cell-colors"] + (["--pad"] if width != height else [])
                label = f"{name} {' '.join(words)} {extension}"

                def fail(message, label=label):
                    nonlocal failures
                    failures += 1
                    print(f"FAIL {label}: {message}")

                run = subprocess.run([program, *words, bmp, out], capture_output=True, text=True)
                runs += 1
                if run.returncode != 0:
                    fail(f"exit status {run.returncode}: {run.stderr.strip()}")
                    continue
                points, cells, colours = read_vtk(out)
                case = Case(name, width, height, rows, options, fail)
                area = [(n, cell) for n, cell in enumerate(cells) if cell[0] != 3]
                case.check(points, [cell for _, cell in area], [colours[n] for n, _ in area])
                if any(o.startswith("--boundaries") for o in options):
                    Boundaries(case, points, cells, colours, out).check()
                check_meshio(out, points, cells, colours, fail)
    print(f"conforming_check: {runs} files, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
