#!/usr/bin/env python3
"""--quality FILE.csv checked against the mesh file it came with: the .vtu is
read with meshio, every cell measured again by VTK's vtkMeshQuality (the
tetrahedra's largest dihedral angle by a small computation here, which VTK
does not offer), and each material's and kind's count, smallest, median and
largest figure compared with the CSV's row; pictures plain and cut
(--conforming quad|tri|mixed), volumes plain and cut (--conforming
tet|mixed|hex), on stretched voxels too. Also: the table on standard error
names every row, and a failed export leaves no CSV behind.

Usage: quality_report_check.py QUADMESH_EXPORT WORK_FOLDER
"""
import csv
import math
import os
import subprocess
import sys
from collections import defaultdict

import meshio
import numpy as np

try:
    import vtk
except ImportError as error:
    print(f"quality_report_check: cannot import ({error}); install python3-vtk9", file=sys.stderr)
    sys.exit(2)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmp_file import write_bmp  # noqa: E402

EXPORT, WORK = sys.argv[1], sys.argv[2]
FAILURES = []
FIGURES = ["scaled_jacobian", "angle", "aspect_ratio"]


def fail(message):
    FAILURES.append(message)
    print("FAIL:", message, file=sys.stderr)


def run(*args):
    return subprocess.run([EXPORT, *args], capture_output=True, text=True, cwd=WORK)


def picture_colour(x, y):
    """A red disc, a green block and blue stripes on black: cut pieces of
    every kind around curved and straight borders."""
    if (x - 9.5) ** 2 + (y - 9.5) ** 2 < 30:
        return 0x0000FF
    if x < 5 and y < 6:
        return 0x00FF00
    return 0xFF0000 if (x + y) % 5 == 0 else 0


def volume_labels():
    """A ball of label 2 in a slab of label 1 over void."""
    z, y, x = np.mgrid[0:8, 0:8, 0:8]
    v = np.where(z < 5, 1, 0).astype(np.uint8)
    v[(x - 4.5) ** 2 + (y - 3.5) ** 2 + (z - 3) ** 2 < 7] = 2
    return v


def cell_of(kind, points):
    cell = {"quad": vtk.vtkQuad, "triangle": vtk.vtkTriangle, "tetra": vtk.vtkTetra,
            "hexahedron": vtk.vtkHexahedron, "pyramid": vtk.vtkPyramid}[kind]()
    for i, p in enumerate(points):
        cell.GetPoints().SetPoint(i, *p)
    return cell


def largest_dihedral(c):
    largest = 0.0
    for i, j, k, l in [(0, 1, 2, 3), (0, 2, 1, 3), (0, 3, 1, 2), (1, 2, 0, 3), (1, 3, 0, 2),
                       (2, 3, 0, 1)]:
        edge = c[j] - c[i]
        n1, n2 = np.cross(edge, c[k] - c[i]), np.cross(edge, c[l] - c[i])
        cosine = np.dot(n1, n2) / (np.linalg.norm(n1) * np.linalg.norm(n2))
        largest = max(largest, math.degrees(math.acos(max(-1.0, min(1.0, cosine)))))
    return largest


def measures(kind, points):
    """{figure: [values]} of one cell, as VTK defines them."""
    q = vtk.vtkMeshQuality
    cell = cell_of(kind, points)
    if kind == "quad":
        return {"scaled_jacobian": [q.QuadScaledJacobian(cell)],
                "aspect_ratio": [q.QuadAspectRatio(cell)]}
    if kind == "triangle":
        return {"angle": [q.TriangleMinAngle(cell), q.TriangleMaxAngle(cell)],
                "aspect_ratio": [q.TriangleAspectRatio(cell)]}
    if kind == "tetra":
        return {"angle": [q.TetMinAngle(cell), largest_dihedral(np.array(points))],
                "aspect_ratio": [q.TetAspectRatio(cell)]}
    if kind == "hexahedron":
        return {"scaled_jacobian": [q.HexScaledJacobian(cell)],
                "aspect_ratio": [q.HexMaxEdgeRatio(cell)]}
    return {}


def expected_rows(mesh, names):
    """{(material, kind): (cells, {figure: [values]})} from the file."""
    rows = defaultdict(lambda: [0, defaultdict(list)])
    for block, materials in zip(mesh.cells, names(mesh)):
        for cell, material in zip(block.data, materials):
            row = rows[(material, block.type)]
            row[0] += 1
            for figure, values in measures(block.type, mesh.points[cell]).items():
                row[1][figure] += values
    return rows


def near(a, b):
    return abs(a - b) <= 1e-6 * max(1.0, abs(b)) or (math.isinf(a) and math.isinf(b))


def compare(where, row, cells, values):
    if int(row["cells"]) != cells:
        fail(f"{where}: {row['cells']} cells, the file has {cells}")
    for figure in FIGURES:
        found = values.get(figure)
        columns = [c for c in row if c.startswith(figure + "_")]
        if not found:
            if any(row[c] for c in columns):
                fail(f"{where}: {figure} given for a kind without it")
            continue
        # The angles' median is not reported: the angle columns are min and max.
        wanted = {"min": min(found), "max": max(found)}
        if figure != "angle":
            # The report counts values rounded to float: its median is that
            # of the rounded values, to float precision.
            wanted["median"] = float(np.median(np.float32(found).astype(np.float64)))
        for which, value in wanted.items():
            column = f"{figure}_{which}"
            if not near(float(row[column]), value):
                fail(f"{where}: {column} {row[column]}, VTK gives {value:.9g}")


def check(name, args, names):
    out, table = f"{name}.vtu", f"{name}.csv"
    result = run(*args, out, "--quality", table)
    if result.returncode != 0:
        fail(f"{name}: exit {result.returncode}: {result.stderr}")
        return
    mesh = meshio.read(os.path.join(WORK, out))
    expected = expected_rows(mesh, names)
    with open(os.path.join(WORK, table), newline="") as f:
        rows = list(csv.DictReader(f))
    got = {(r["material"], r["kind"]): r for r in rows}
    if set(got) != set(expected):
        fail(f"{name}: rows {sorted(got)}, the file has {sorted(expected)}")
    for key in set(got) & set(expected):
        compare(f"{name} {key}", got[key], *expected[key])
        if f"{key[0]}" not in result.stderr:
            fail(f"{name}: the table on standard error misses {key}")


def colour_names(mesh):
    return [["#%02X%02X%02X" % tuple(int(c) for c in rgb) for rgb in block]
            for block in mesh.cell_data["rgb"]]


def label_names(mesh):
    return [[str(int(m)) for m in block] for block in mesh.cell_data["material"]]


def main():
    picture = os.path.join(WORK, "picture.bmp")
    write_bmp(picture, 16, picture_colour)
    for cut in [None, "quad", "tri", "mixed"]:
        args = [picture, "--cell-colours"] + (["--conforming", cut] if cut else [])
        check(f"picture-{cut or 'plain'}", args, colour_names)
    labels = os.path.join(WORK, "labels.npy")
    np.save(labels, volume_labels())
    for cut in [None, "tet", "mixed", "hex"]:
        args = [labels] + (["--conforming", cut] if cut else [])
        check(f"volume-{cut or 'plain'}", args, label_names)
        check(f"stretched-{cut or 'plain'}", args + ["--pixel-size", "1,2,0.5"], label_names)
    # A failed export leaves neither the mesh nor the CSV.
    result = run(os.path.join(WORK, "missing.bmp"), "failed.vtu", "--quality", "failed.csv")
    if result.returncode == 0 or os.path.exists(os.path.join(WORK, "failed.csv")):
        fail("a failed export left its CSV or exited 0")
    if FAILURES:
        print(f"quality_report_check: {len(FAILURES)} failures", file=sys.stderr)
        return 1
    print("quality_report_check: all rows agree with VTK")
    return 0


if __name__ == "__main__":
    os.makedirs(WORK, exist_ok=True)
    sys.exit(main())
