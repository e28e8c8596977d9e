#!/usr/bin/env python3
"""deal.II reads the quad-conforming MSH files (--conforming quad --materials)
of a few pictures through GridIn::read_msh, as a deal.II program would.

Usage: dealii_check.py QUADMESH_EXPORT DEALII_MSH_READER SCRATCH_FOLDER

For every picture x option set, what deal.II's Triangulation holds must be:
- as many cells as the file has quads (meshio counts them);
- the material ids the picture's material numbers (its distinct non-black
  colours numbered 1..n in ascending 0x00BBGGRR order), each with the cells of
  its physical group in the file and the area of its pixels (in physical units
  with --pixel-size);
- the faces without a neighbour as long as the edges between the non-black
  pixels and the black or the picture's border: a cell that does not fit its
  neighbours (a corner in the middle of a side, which deal.II reads in
  silence) leaves both sides of the seam without a neighbour.
Prints every mismatch and exits 1; exits 2 when it cannot run at all.
"""

import collections
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import meshio
    from mesh_readers_check import blocky_picture, random_picture, write_bmp
    from solver_input import input_problems, meshio_cells, to_picture
except ImportError as error:
    print(f"dealii_check: cannot import ({error}); install python3-meshio", file=sys.stderr)
    sys.exit(2)

# name, side, colour_at (0x00BBGGRR).
PICTURES = [
    ("upper_left_black_2", 2, lambda x, y: 0 if (x, y) == (0, 0) else 0x0000FF),
    ("two_stripes_8", 8, lambda x, y: 0x0000FF if x < 3 else 0xFF0000),
    ("random_few_colours_32", 32, random_picture(7, 3)),
    ("blocks_and_pixels_64", 64, blocky_picture(11, 8)),
]

# name, options besides --conforming quad --materials, the pixel's side.
VARIANTS = [
    ("plain", [], 1.0),
    ("y_up", ["--y-up"], 1.0),
    ("placed", ["--pixel-size", "0.125", "--origin", "-2,3"], 0.125),
]


def expected_materials(side, colour_at, pixel_size):
    """material number -> area of its pixels."""
    pixels = collections.Counter(colour_at(x, y) for y in range(side) for x in range(side))
    colours = sorted(c for c in pixels if c != 0)
    return {i + 1: pixels[c] * pixel_size ** 2 for i, c in enumerate(colours)}


def perimeter(side, colour_at, pixel_size):
    """The length of the pixel edges between a non-black pixel and black or the border."""
    def filled(x, y):
        return 0 <= x < side and 0 <= y < side and colour_at(x, y) != 0
    edges = sum(not filled(x + dx, y + dy)
                for y in range(side) for x in range(side) if filled(x, y)
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
    return edges * pixel_size


def file_groups(path):
    """(quads in the file, physical tag -> cells), as meshio reads them."""
    mesh = meshio.read(path)
    quads = sum(len(block.data) for block in mesh.cells if block.type == "quad")
    counts = collections.Counter()
    for block, tags in zip(mesh.cells, mesh.cell_data["gmsh:physical"]):
        if block.type == "quad":
            counts.update(int(t) for t in tags)
    return quads, dict(counts)


def read_with_dealii(reader, path, volume=False):
    """(cells, boundary length, material id -> (cells, area)) as deal.II finds them;
    with `volume` the file's hexahedra (boundary area, material volumes)."""
    run = subprocess.run([reader, *(["--volume"] if volume else []), path], capture_output=True,
                         text=True)
    if run.returncode != 0:
        raise RuntimeError(f"deal.II refused the file: {run.stderr.strip()}")
    cells, boundary, materials = None, None, {}
    for line in run.stdout.splitlines():
        words = line.split()
        if words[0] == "cells":
            cells = int(words[1])
        elif words[0] == "boundary":
            boundary = float(words[1])
        elif words[0] == "material":
            materials[int(words[1])] = (int(words[2]), float(words[3]))
    return cells, boundary, materials


def close(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(b))


def input_check(path, side, colour_at, options):
    """The file as deal.II is given it: positive Jacobians, materials by the picture."""
    colours = sorted({colour_at(x, y) for y in range(side) for x in range(side)} - {0})
    mesh = meshio.read(path)
    tags = mesh.cell_data["gmsh:physical"]

    def colour_of(block, i):
        number = int(tags[block][i])
        return colours[number - 1] if 1 <= number <= len(colours) else -number
    return input_problems(meshio_cells(mesh, colour_of), colour_at, side, side,
                          to_picture(options, side))


def check(reader, path, want_areas, want_boundary):
    quads, groups = file_groups(path)
    cells, boundary, materials = read_with_dealii(reader, path)
    problems = []
    if cells != quads:
        problems.append(f"{cells} cells, the file has {quads} quads")
    if boundary is None or not close(boundary, want_boundary):
        problems.append(f"faces without a neighbour {boundary} long, the pixels' border "
                        f"{want_boundary}")
    if sorted(materials) != sorted(want_areas):
        return problems + [f"material ids {sorted(materials)}, expected {sorted(want_areas)}"]
    for material, (count, area) in materials.items():
        if count != groups.get(material):
            problems.append(f"material {material}: {count} cells, its group has "
                            f"{groups.get(material)}")
        if not close(area, want_areas[material]):
            problems.append(f"material {material}: area {area}, its pixels' {want_areas[material]}")
    return problems


def main(argv):
    if len(argv) != 4:
        print("usage: dealii_check.py QUADMESH_EXPORT DEALII_MSH_READER SCRATCH_FOLDER",
              file=sys.stderr)
        return 2
    export, reader, scratch = argv[1:]
    os.makedirs(scratch, exist_ok=True)
    problems = []
    checked = 0
    for picture, side, colour_at in PICTURES:
        bmp = os.path.join(scratch, picture + ".bmp")
        write_bmp(bmp, side, colour_at)
        for variant, options, pixel_size in VARIANTS:
            path = os.path.join(scratch, f"{picture}.{variant}.msh")
            run = subprocess.run([export, "--conforming", "quad", "--materials", *options, bmp,
                                  path], capture_output=True, text=True)
            if run.returncode != 0:
                problems.append(f"{picture} {variant}: export failed: {run.stderr.strip()}")
                continue
            try:
                found = input_check(path, side, colour_at, options) or \
                    check(reader, path, expected_materials(side, colour_at, pixel_size),
                          perimeter(side, colour_at, pixel_size))
            except (Exception, SystemExit) as error:
                found = [f"cannot read: {error!r}"]
            problems.extend(f"{picture} {variant}: {p}" for p in found)
            checked += 1
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print(f"dealii_check: {checked} files read by deal.II as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
