#!/usr/bin/env python3
"""The Exodus II files of conforming volumes (--conforming tet|mixed|hex
--boundaries[=sides]) read back as a solver's user reads them, against the
.vtu the command writes of the same volume with the same options:

- VTK's vtkExodusIIReader: each side set, named by its tag ("1/left", "1/2",
  "2/void"), holds exactly the .vtu's boundary faces of that tag (each face
  as the points VTK works out from the element and its side number, so a
  side numbered for another face of its cell shows); its blocks hold the
  .vtu's cells of each VTK kind;
- meshio: the cells of each kind, and each node set, named by its tag, the
  points of the .vtu's faces of that tag.

Points are compared by their coordinates, so the two files may number them
apart. Usage: conforming_exodus_check.py QUADMESH_EXPORT SCRATCH_FOLDER
Prints every mismatch and exits 1; exits 2 when it cannot run at all.
"""

import collections
import os
import subprocess
import sys

try:
    import meshio
    import numpy as np
    import vtk
    from vtk.util.numpy_support import vtk_to_numpy
except ImportError as error:
    print(f"conforming_exodus_check: cannot import {error.name}; install python3-vtk9 and "
          "python3-meshio", file=sys.stderr)
    sys.exit(2)

FAILURES = []
SOLID_TYPES = {10: "tetra", 12: "hexahedron", 13: "wedge", 14: "pyramid"}


def fail(message):
    FAILURES.append(message)
    print("FAIL:", message)


def two_layers():
    v = np.full((3, 4, 5), 2, np.uint8)
    v[:, :, :2] = 1
    return v


def ball_in_void():
    z, y, x = np.mgrid[0:6, 0:6, 0:6]
    v = np.zeros((6, 6, 6), np.uint8)
    v[(x - 2.5) ** 2 + (y - 2.5) ** 2 + (z - 2.5) ** 2 < 7] = 3
    v[(x - 2.5) ** 2 + (y - 2.5) ** 2 + (z - 2.5) ** 2 < 2] = 1
    return v


VOLUMES = {"two_layers": two_layers(), "ball_in_void": ball_in_void()}

# (label, options): every conforming kind; the sides' faces, and the faces
# towards void, placed off the voxel grid.
VARIANTS = [
    ("tet_sides", ["--conforming", "tet", "--boundaries=sides"]),
    ("tet_void_placed", ["--conforming", "tet", "--boundaries", "--y-up", "--pixel-size",
                         "0.5,2,0.25", "--origin", "1,-3,2"]),
    ("mixed_sides", ["--conforming", "mixed", "--boundaries=sides"]),
    ("hex_sides", ["--conforming", "hex", "--boundaries=sides"]),
]


def point_key(point):
    return tuple(np.round(np.asarray(point, np.float64), 6).tolist())


def read_vtu(path):
    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    return reader.GetOutput()


def vtu_contents(path):
    """(cells by VTK kind, tag name -> Counter of faces as point-key sets)."""
    grid = read_vtu(path)
    types = vtk_to_numpy(grid.GetCellTypesArray())
    boundary = vtk_to_numpy(grid.GetCellData().GetArray("boundary"))
    # The boundary tags' names are the field data arrays of one value each
    # besides the sides' (left .. back), which number the "side" array.
    field = grid.GetFieldData()
    sides = {"left", "right", "top", "bottom", "front", "back"}
    names = {int(field.GetArray(i).GetTuple1(0)): field.GetArrayName(i)
             for i in range(field.GetNumberOfArrays()) if field.GetArrayName(i) not in sides}
    kinds = collections.Counter(int(t) for t in types if t >= 10)
    faces = collections.defaultdict(collections.Counter)
    for c in range(grid.GetNumberOfCells()):
        if types[c] in (5, 9):
            cell = grid.GetCell(c)
            faces[names[int(boundary[c])]][frozenset(
                point_key(cell.GetPoints().GetPoint(i)) for i in range(cell.GetNumberOfPoints()))] += 1
    return kinds, faces


def exodus_contents(path):
    """As vtu_contents, from VTK's Exodus reader's blocks and side sets."""
    reader = vtk.vtkExodusIIReader()
    reader.SetFileName(path)
    reader.UpdateInformation()
    for i in range(reader.GetNumberOfObjects(reader.SIDE_SET)):
        reader.SetObjectStatus(reader.SIDE_SET, i, 1)
    reader.Update()
    kinds = collections.Counter()
    faces = {}
    walk = reader.GetOutput().NewIterator()
    walk.InitTraversal()
    while not walk.IsDoneWithTraversal():
        grid = walk.GetCurrentDataObject()
        name = walk.GetCurrentMetaData().Get(vtk.vtkCompositeDataSet.NAME())
        types = vtk_to_numpy(grid.GetCellTypesArray())
        if (types >= 10).any():
            kinds.update(int(t) for t in types)
        else:
            sides = collections.Counter()
            for c in range(grid.GetNumberOfCells()):
                cell = grid.GetCell(c)
                sides[frozenset(point_key(cell.GetPoints().GetPoint(i))
                                for i in range(cell.GetNumberOfPoints()))] += 1
            faces[name] = sides
        walk.GoToNextItem()
    return kinds, faces


def check(label, vtu, exo):
    want_kinds, want_faces = vtu_contents(vtu)
    if not want_faces:
        return fail(f"{label}: the .vtu has no boundary faces to compare")
    kinds, faces = exodus_contents(exo)
    if kinds != want_kinds:
        fail(f"{label}: VTK's Exodus reader finds cells {dict(kinds)}, the .vtu {dict(want_kinds)}")
    if set(faces) != set(want_faces):
        fail(f"{label}: side sets {sorted(faces)}, the .vtu's tags {sorted(want_faces)}")
    for tag, want in want_faces.items():
        if tag in faces and faces[tag] != want:
            fail(f"{label}: side set {tag}: {sum(faces[tag].values())} sides, "
                 f"{sum((faces[tag] - want).values())} of them not among the .vtu's "
                 f"{sum(want.values())} faces of that tag")

    mesh = meshio.read(exo)
    found = collections.Counter()
    for block in mesh.cells:
        found[block.type] += len(block.data)
    want_blocks = {SOLID_TYPES[t]: n for t, n in want_kinds.items()}
    if dict(found) != want_blocks:
        fail(f"{label}: meshio finds cells {dict(found)}, the .vtu {want_blocks}")
    if set(mesh.point_sets) != set(want_faces):
        return fail(f"{label}: meshio's node sets {sorted(mesh.point_sets)}, the .vtu's tags "
                    f"{sorted(want_faces)}")
    for tag, want in want_faces.items():
        nodes = {point_key(mesh.points[i]) for i in np.ravel(mesh.point_sets[tag])}
        if nodes != set().union(*want):
            fail(f"{label}: node set {tag}: {len(nodes)} points, not the "
                 f"{len(set().union(*want))} of the .vtu's faces of that tag")


def main():
    program, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    checked = 0
    for name, v in VOLUMES.items():
        volume = os.path.join(scratch, name + ".npy")
        np.save(volume, v)
        for variant, options in VARIANTS:
            label = f"{name}.{variant}"
            paths = [os.path.join(scratch, f"{label}.{ext}") for ext in ("vtu", "exo")]
            runs = [subprocess.run([program, volume, path, *options], capture_output=True,
                                   text=True) for path in paths]
            refused = [r.stderr.strip() for r in runs if r.returncode != 0]
            if refused:
                fail(f"{label}: export failed: {refused[0]}")
                continue
            try:
                check(label, *paths)
            except Exception as error:  # a reader refusing the file is a finding
                fail(f"{label}: {error!r}")
            checked += 1
    if FAILURES:
        return 1
    print(f"conforming_exodus_check: {checked} Exodus files' side sets as their .vtu's faces")
    return 0


if __name__ == "__main__":
    sys.exit(main())
