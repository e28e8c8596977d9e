#!/usr/bin/env python3
"""The scaled Jacobians of core/CellQuality.h against VTK's vtkMeshQuality
(Verdict's definitions, which ParaView shows) on random hexahedra and
quadrilaterals, from boxes nudged a little to cells folded over.

Usage: cell_quality_check.py CELL_QUALITY_VALUES

CELL_QUALITY_VALUES reads cells on its standard input and prints our value of
each. Every value must agree with VTK's to 1e-12; prints every mismatch and
exits 1; exits 2 when it cannot run at all.
"""

import random
import subprocess
import sys

try:
    import vtk
except ImportError as error:
    print(f"cell_quality_check: cannot import ({error}); install python3-vtk9", file=sys.stderr)
    sys.exit(2)

UNIT_CUBE = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
UNIT_SQUARE = [(0, 0), (1, 0), (1, 1), (0, 1)]
# How far corners move, in the cell's side: a nudge keeps them all positive,
# the larger moves fold some over, so both signs and the centre's term are met.
SPREADS = [0.05, 0.2, 0.4, 0.7]
CELLS_A_SPREAD = 2000


def vtk_hex_value(corners):
    cell = vtk.vtkHexahedron()
    for i, point in enumerate(corners):
        cell.GetPoints().SetPoint(i, *point)
    return vtk.vtkMeshQuality.HexScaledJacobian(cell)


def vtk_quad_value(corners):
    cell = vtk.vtkQuad()
    for i, (x, y) in enumerate(corners):
        cell.GetPoints().SetPoint(i, x, y, 0)
    return vtk.vtkMeshQuality.QuadScaledJacobian(cell)


def signed_area(corners):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(corners, corners[1:] + corners[:1]))


def random_cells(rng):
    """(kind, corners, VTK's value) for every cell to compare."""
    cells = []
    for spread in SPREADS:
        scale = rng.uniform(0.5, 20)
        for _ in range(CELLS_A_SPREAD):
            hexahedron = [tuple(scale * (c + rng.gauss(0, spread)) for c in p) for p in UNIT_CUBE]
            cells.append(("hex", hexahedron, vtk_hex_value(hexahedron)))
            quad = [tuple(scale * (c + rng.gauss(0, spread)) for c in p) for p in UNIT_SQUARE]
            # VTK measures a quadrilateral against its own normal, so only a
            # counter-clockwise one (as the meshes' are) has one answer.
            if signed_area(quad) > 0:
                cells.append(("quad", quad, vtk_quad_value(quad)))
    return cells


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    cells = random_cells(random.Random(20261216))
    text = "".join(
        kind + " " + " ".join(repr(c) for p in corners for c in p) + "\n" for kind, corners, _ in cells
    )
    run = subprocess.run([sys.argv[1]], input=text, capture_output=True, text=True, check=False)
    if run.returncode != 0:
        print(f"cell_quality_check: the program failed: {run.stderr}", file=sys.stderr)
        return 2
    ours = [float(line) for line in run.stdout.split()]
    if len(ours) != len(cells):
        print(f"cell_quality_check: {len(ours)} values for {len(cells)} cells", file=sys.stderr)
        return 1
    failures = 0
    negative = 0
    for (kind, corners, expected), value in zip(cells, ours):
        negative += expected < 0
        if abs(value - expected) > 1e-12:
            failures += 1
            if failures <= 20:
                print(f"{kind} {corners}: ours {value!r}, VTK {expected!r}")
    print(f"cell_quality_check: {len(cells)} cells ({negative} folded), {failures} mismatches")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
