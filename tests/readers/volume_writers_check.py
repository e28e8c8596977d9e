#!/usr/bin/env python3
"""Reads the volume mesh writers' files back with meshio, VTK's own readers
and Gmsh's Python API, and checks what each finds against the events' summary
that write_volume_files wrote beside them (NAME.json).

Usage: volume_writers_check.py WRITE_VOLUME_FILES SCRATCH_FOLDER [EXODUS_SIDES]

Every reader must find:
- the hexahedra, each material's count of them (by the material's id in the
  VTK files' "material" array, by its physical group's name in MSH files, by
  its element set in INP files), each of positive volume, their volumes
  summing to the cells' voxels;
- the boundary faces as quadrilaterals, each tag's count of them (by the
  "boundary" array and the tag names of the field data in VTK files, by the 2-D
  physical groups in MSH files);
- every point once.
The Exodus II files (.exo) are read by VTK's vtkExodusIIReader: a block a
material and kind, named by the material, each material's cells; a side set
a tag, named by it, whose sides (as VTK works out each side's points from
the element and side number) are the .vtu's boundary faces of that tag where
the mesh is conforming; by the Exodus library itself (EXODUS_SIDES, a
program over libexodusii: the blocks' types and sizes, and each side's nodes
by the library's own side tables, which must be the .vtu's boundary faces of
the side set's tag); and by meshio (hexahedra, node sets by tag).
Two meshes of other kinds ("tets", "mixed": tetrahedra, hexahedra, wedges,
pyramids, with triangle and quadrilateral faces) are read by meshio (each
kind's count, every cell of positive volume as VTK reckons it once meshio
turned it into VTK's order), Gmsh (each kind's count by physical group, each
element's Jacobian positive) and VTK's readers of .vtu and .exo.
Where CalculiX (ccx) is installed, it runs the ball's INP file with a steady
heat step appended: the temperature held at 0 on the node set of the box's
last row (B3_BOTTOM), a flux of 2 into the element surface of its first row
(B3_TOP_S, the faces named S3 of their elements), both materials of the
placeholder conductivity 1; each node's temperature must be 2 (y_last - y),
which it is only if the surface's faces are the cells' faces on that side;
and the same across the six tetrahedra's cube, held on its left side (B5_LEFT),
heated on its right (B5_RIGHT_S, faces of tetrahedra).
Prints every mismatch and exits 1; exits 2 when it cannot run at all.
"""

import collections
import json
import os
import shutil
import subprocess
import sys

try:
    import numpy as np
    import meshio
    import gmsh
    import vtk
    from vtk.util.numpy_support import vtk_to_numpy
except ImportError as error:
    print(f"volume_writers_check: cannot import ({error}); install python3-meshio, "
          "python3-gmsh and python3-vtk9", file=sys.stderr)
    sys.exit(2)

MESHES = ["three", "ball"]
# Each file and its readers. meshio reads no LZ4-compressed arrays, and
# scrambles compressed appended ones whenever an array's new place in the
# base64 text it makes of them equals a later array's offset (it renames the
# offsets in place, then looks the next one up by its old value), as the
# three voxels' file has it: VTK reads those alone.
VARIANTS = [
    (".vtk", ["meshio", "vtk"]),
    (".vtu", ["meshio", "vtk"]),
    ("_appended.vtu", ["vtk"]),
    ("_appended_lz4.vtu", ["vtk"]),
    ("_raw.vtu", ["meshio", "vtk"]),
    (".msh", ["meshio", "gmsh"]),
    ("_binary.msh", ["meshio", "gmsh"]),
    (".inp", ["meshio"]),
    (".exo", ["meshio", "exodus"]),
]
# Meshes of every kind, and their files' readers.
SHAPE_MESHES = ["tets", "mixed"]
SHAPE_VARIANTS = [
    (".msh", ["meshio_kinds", "gmsh_kinds"]),
    ("_binary.msh", ["meshio_kinds", "gmsh_kinds"]),
    (".inp", ["meshio_kinds"]),
    (".exo", ["meshio_kinds", "exodus"]),
]
# meshio 7 reads no C3D5 (Abaqus's pyramid): the tests' own reader checks it.
UNREAD = {"mixed.inp"}
# Where each boundary face is a whole face of its owner, an Exodus side set
# names the same faces as the .vtu's boundary cells of its tag.
CONFORMING = ["ball", "tets", "mixed"]
MESHIO_KINDS = {"tetra": 10, "hexahedron": 12, "wedge": 13, "pyramid": 14}
FAILURES = []


def fail(where, what):
    FAILURES.append(f"{where}: {what}")


def hexahedron_volumes(points, hexahedra):
    """Each hexahedron's volume as six tetrahedra around its diagonal 0-6, in
    VTK's point order: positive when the points turn as VTK's do."""
    p = points[hexahedra]
    total = np.zeros(len(hexahedra))
    for a, b in [(1, 2), (2, 3), (3, 7), (7, 4), (4, 5), (5, 1)]:
        total += np.einsum("ij,ij->i", p[:, a] - p[:, 0],
                           np.cross(p[:, b] - p[:, 0], p[:, 6] - p[:, 0])) / 6
    return total


def check_volumes(where, points, hexahedra, summary):
    volumes = hexahedron_volumes(np.asarray(points, dtype=float)[:, :3], np.asarray(hexahedra))
    if (volumes <= 0).any():
        fail(where, f"{int((volumes <= 0).sum())} hexahedra of no positive volume")
    cells = sum(m[2] for m in summary["materials"])
    expected = cells * summary["voxel_volume"]
    if not np.isclose(volumes.sum(), expected, rtol=1e-12):
        fail(where, f"the hexahedra's volume is {volumes.sum()}, not {expected}")


def expected_materials(summary, key):
    """Each material's cells by its id (key 0) or name (key 1), those with cells."""
    return {m[key]: m[2] for m in summary["materials"] if m[2] > 0}


def compare(where, what, found, expected):
    if dict(found) != dict(expected):
        fail(where, f"{what}: found {dict(found)}, expected {dict(expected)}")


def meshio_cells(mesh, kind):
    return [block for block in mesh.cells if block.type == kind]


def check_meshio(path, summary):
    where = f"meshio {os.path.basename(path)}"
    mesh = meshio.read(path)
    if len(mesh.points) != summary["points"]:
        fail(where, f"{len(mesh.points)} points, not {summary['points']}")
    hexes = meshio_cells(mesh, "hexahedron")
    if len(hexes) == 0:
        return fail(where, "no hexahedra")
    check_volumes(where, mesh.points, np.concatenate([b.data for b in hexes]), summary)
    if path.endswith(".inp"):
        return check_abaqus_sets(where, mesh, summary)
    if path.endswith(".exo"):
        if set(mesh.point_sets) != set(summary["faces"]):
            fail(where, f"node sets {sorted(mesh.point_sets)}, not {sorted(summary['faces'])}")
        return
    quads = sum(len(b.data) for b in meshio_cells(mesh, "quad"))
    if quads != sum(summary["faces"].values()):
        fail(where, f"{quads} quadrilaterals, not {sum(summary['faces'].values())}")
    if path.endswith(".msh"):
        groups = {tag: name for name, (tag, dim) in mesh.field_data.items() if dim == 3}
        found = collections.Counter()
        for block, tags in zip(mesh.cells, mesh.cell_data["gmsh:physical"]):
            if block.type == "hexahedron":
                found.update(groups[int(t)] for t in tags)
        compare(where, "physical groups' hexahedra", found, expected_materials(summary, 1))
    else:
        found = collections.Counter()
        for block, ids in zip(mesh.cells, mesh.cell_data["material"]):
            if block.type == "hexahedron":
                found.update(int(i) for i in ids)
        compare(where, "materials' hexahedra", found, expected_materials(summary, 0))


def check_abaqus_sets(where, mesh, summary):
    """The materials' element sets, and a node set a tag of faces (its
    surface names the faces, which meshio does not read)."""
    found = {name: sum(len(ids) for ids in blocks) for name, blocks in mesh.cell_sets.items()}
    labels = {("M_" + name if name[0].isdigit() else name.replace(" ", "_")): n
              for name, n in expected_materials(summary, 1).items()}
    compare(where, "element sets", found, labels)
    node_sets = {"B" + tag.upper().replace("/", "_") for tag in summary["faces"]}
    if set(mesh.point_sets) != node_sets:
        fail(where, f"node sets {sorted(mesh.point_sets)}, not {sorted(node_sets)}")


def vtk_reader(path):
    if path.endswith(".vtu"):
        reader = vtk.vtkXMLUnstructuredGridReader()
    else:
        reader = vtk.vtkUnstructuredGridReader()
        reader.ReadAllScalarsOn()
        reader.ReadAllFieldsOn()
    reader.SetFileName(path)
    reader.Update()
    return reader.GetOutput()


def check_vtk(path, summary):
    where = f"VTK {os.path.basename(path)}"
    grid = vtk_reader(path)
    types = vtk_to_numpy(grid.GetCellTypesArray())
    material = vtk_to_numpy(grid.GetCellData().GetArray("material")).astype(np.int64)
    boundary = vtk_to_numpy(grid.GetCellData().GetArray("boundary"))
    field = grid.GetFieldData()
    names = {int(field.GetArray(i).GetTuple1(0)): field.GetArrayName(i)
             for i in range(field.GetNumberOfArrays())}
    compare(where, "materials' hexahedra", collections.Counter(material[types == 12]),
            expected_materials(summary, 0))
    compare(where, "tags' quadrilaterals",
            collections.Counter(names.get(int(b), f"unnamed {b}") for b in boundary[types == 9]),
            summary["faces"])
    sizes = vtk.vtkCellSizeFilter()
    sizes.SetInputData(grid)
    sizes.ComputeVolumeOn()
    sizes.Update()
    volume = vtk_to_numpy(sizes.GetOutput().GetCellData().GetArray("Volume"))[types == 12]
    expected = sum(m[2] for m in summary["materials"]) * summary["voxel_volume"]
    if (volume <= 0).any() or not np.isclose(volume.sum(), expected, rtol=1e-12):
        fail(where, f"hexahedra of volume {volume.sum()} (least {volume.min()}), not {expected}")


def check_gmsh(path, summary):
    where = f"Gmsh {os.path.basename(path)}"
    gmsh.open(path)
    found = collections.Counter()
    faces = collections.Counter()
    for dim, tag in gmsh.model.getPhysicalGroups():
        name = gmsh.model.getPhysicalName(dim, tag)
        for entity in gmsh.model.getEntitiesForPhysicalGroup(dim, tag):
            types, elements, _ = gmsh.model.mesh.getElements(dim, entity)
            for kind, tags in zip(types, elements):
                if (dim, kind) == (3, 5):
                    found[name] += len(tags)
                elif (dim, kind) == (2, 3):
                    faces[name] += len(tags)
                else:
                    fail(where, f"elements of type {kind} in a {dim}-D group")
    compare(where, "physical groups' hexahedra", found, expected_materials(summary, 1))
    compare(where, "physical groups' quadrilaterals", faces, summary["faces"])
    node_tags, _, _ = gmsh.model.mesh.getNodes()
    if len(node_tags) != summary["points"]:
        fail(where, f"{len(node_tags)} nodes, not {summary['points']}")
    gmsh.clear()


def vtu_faces(path):
    """The .vtu's boundary faces by tag name, each as the set of its points."""
    grid = vtk_reader(path)
    types = vtk_to_numpy(grid.GetCellTypesArray())
    boundary = vtk_to_numpy(grid.GetCellData().GetArray("boundary"))
    field = grid.GetFieldData()
    names = {int(field.GetArray(i).GetTuple1(0)): field.GetArrayName(i)
             for i in range(field.GetNumberOfArrays())}
    faces = collections.defaultdict(collections.Counter)
    for c in range(grid.GetNumberOfCells()):
        if types[c] in (5, 9):
            cell = grid.GetCell(c)
            points = frozenset(cell.GetPoints().GetPoint(i) for i in range(cell.GetNumberOfPoints()))
            faces[names[int(boundary[c])]][points] += 1
    return faces


def cell_volumes(grid):
    sizes = vtk.vtkCellSizeFilter()
    sizes.SetInputData(grid)
    sizes.ComputeVolumeOn()
    sizes.Update()
    return vtk_to_numpy(sizes.GetOutput().GetCellData().GetArray("Volume"))


def check_exodus(path, summary):
    """Blocks by name and kind, side sets by name, and each side set's sides
    against the .vtu's boundary faces of the same mesh."""
    where = f"VTK {os.path.basename(path)}"
    reader = vtk.vtkExodusIIReader()
    reader.SetFileName(path)
    reader.UpdateInformation()
    sides = reader.SIDE_SET
    for i in range(reader.GetNumberOfObjects(sides)):
        reader.SetObjectStatus(sides, i, 1)
    reader.Update()
    blocks = reader.ELEM_BLOCK
    found = collections.Counter()
    for i in range(reader.GetNumberOfObjects(blocks)):
        found[reader.GetObjectName(blocks, i)] += reader.GetNumberOfEntriesInObject(blocks, i)
    compare(where, "blocks' elements", found, expected_materials(summary, 1))
    names = {reader.GetObjectName(sides, i) for i in range(reader.GetNumberOfObjects(sides))}
    if names != set(summary["faces"]):
        fail(where, f"side sets {sorted(names)}, not {sorted(summary['faces'])}")
    kinds = collections.Counter()
    side_faces = {}
    walk = reader.GetOutput().NewIterator()
    walk.InitTraversal()
    while not walk.IsDoneWithTraversal():
        grid = walk.GetCurrentDataObject()
        name = walk.GetCurrentMetaData().Get(vtk.vtkCompositeDataSet.NAME())
        types = vtk_to_numpy(grid.GetCellTypesArray())
        if (types >= 10).any():
            kinds.update(str(t) for t in types)
            # VTK reads Exodus's wedge as its own, whose first triangle turns
            # the other way: a wedge's volume comes out negative there alone.
            volumes = cell_volumes(grid) * np.where(types == 13, -1, 1)
            if (volumes <= 0).any():
                fail(where, f"block {name}: cells of no positive volume")
        else:
            faces = collections.Counter()
            for c in range(grid.GetNumberOfCells()):
                cell = grid.GetCell(c)
                faces[frozenset(cell.GetPoints().GetPoint(i)
                                for i in range(cell.GetNumberOfPoints()))] += 1
            side_faces[name] = faces
        walk.GoToNextItem()
    compare(where, "cells by VTK type", kinds, summary["kinds"])
    mesh = os.path.basename(path).split(".")[0]
    if mesh in CONFORMING:
        expected = vtu_faces(path[:-len(".exo")] + ".vtu")
        for tag, faces in expected.items():
            if side_faces.get(tag) != faces:
                fail(where, f"side set {tag}: {len(side_faces.get(tag, {}))} sides, not the "
                            f".vtu's {len(faces)} faces of that tag")


def check_exodus_library(program, path, summary):
    where = f"the Exodus library, {os.path.basename(path)}"
    if not os.path.exists(program):
        return fail(where, f"no reader program ({program})")
    done = subprocess.run([program, path], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        return fail(where, f"refused the file: {done.stderr.strip()}")
    cells = collections.Counter()
    sides = collections.defaultdict(collections.Counter)
    for line in done.stdout.splitlines():
        words = line.split()
        if words[0] == "block":
            cells[EXODUS_KINDS[words[2]]] += int(words[3])
        else:
            nodes = frozenset(int(n) - 1 for n in line.split(":")[1].split())
            sides[int(words[1])][nodes] += 1
    compare(where, "cells by kind", cells, summary["kinds"])
    grid = vtk_reader(path[:-len(".exo")] + ".vtu")
    types = vtk_to_numpy(grid.GetCellTypesArray())
    boundary = vtk_to_numpy(grid.GetCellData().GetArray("boundary"))
    expected = collections.defaultdict(collections.Counter)
    for c in range(grid.GetNumberOfCells()):
        if types[c] in (5, 9):
            ids = grid.GetCell(c).GetPointIds()
            expected[int(boundary[c])][frozenset(ids.GetId(i)
                                                 for i in range(ids.GetNumberOfIds()))] += 1
    for tag, faces in expected.items():
        if sides.get(tag) != faces:
            fail(where, f"side set {tag}: its sides' nodes are not the .vtu's faces of tag {tag}")


EXODUS_KINDS = {"TETRA": "10", "HEX8": "12", "WEDGE": "13", "PYRAMID": "14"}


def check_meshio_kinds(path, summary):
    """Each kind's count, and each cell's volume positive once meshio writes
    it as VTK's cell (meshio knows each format's node order), summing to the
    .vtu's."""
    where = f"meshio {os.path.basename(path)}"
    mesh = meshio.read(path)
    kinds = collections.Counter()
    cells = []
    for block in mesh.cells:
        if block.type in MESHIO_KINDS:
            kinds[str(MESHIO_KINDS[block.type])] += len(block.data)
            cells.append(block)
    compare(where, "cells by kind", kinds, summary["kinds"])
    if path.endswith(".exo") and set(mesh.point_sets) != set(summary["faces"]):
        fail(where, f"node sets {sorted(mesh.point_sets)}, not {sorted(summary['faces'])}")
    solid = os.path.join(os.path.dirname(path), "meshio_" + os.path.basename(path) + ".vtu")
    meshio.write(solid, meshio.Mesh(mesh.points, cells))
    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(solid)
    reader.Update()
    volumes = cell_volumes(reader.GetOutput())
    # The mesh's volume as VTK finds it in the .vtu of the same events.
    vtu = vtk_reader(os.path.join(os.path.dirname(path),
                                  os.path.basename(path).split(".")[0].split("_")[0] + ".vtu"))
    solids = vtk_to_numpy(vtu.GetCellTypesArray()) >= 10
    expected = cell_volumes(vtu)[solids].sum()
    if (volumes <= 0).any() or not np.isclose(volumes.sum(), expected, rtol=1e-12):
        fail(where, f"cells of volume {volumes.sum()} (least {volumes.min()}), not {expected}")


GMSH_KINDS = {4: "10", 5: "12", 6: "13", 7: "14"}


def check_gmsh_kinds(path, summary):
    """Each kind's count in the 3-D groups, each face in a 2-D group, every
    element's Jacobian positive where Gmsh evaluates it."""
    where = f"Gmsh {os.path.basename(path)}"
    gmsh.open(path)
    kinds = collections.Counter()
    cells = collections.Counter()
    faces = collections.Counter()
    for dim, tag in gmsh.model.getPhysicalGroups():
        name = gmsh.model.getPhysicalName(dim, tag)
        for entity in gmsh.model.getEntitiesForPhysicalGroup(dim, tag):
            types, elements, _ = gmsh.model.mesh.getElements(dim, entity)
            for kind, tags in zip(types, elements):
                if dim == 3:
                    kinds[GMSH_KINDS[kind]] += len(tags)
                    cells[name] += len(tags)
                else:
                    faces[name] += len(tags)
    compare(where, "cells by kind", kinds, summary["kinds"])
    compare(where, "cells by physical group", cells, expected_materials(summary, 1))
    compare(where, "faces by group", faces, summary["faces"])
    for kind in GMSH_KINDS:
        _, determinants, _ = gmsh.model.mesh.getJacobians(kind, [0.25, 0.25, 0.25])
        if (np.asarray(determinants) <= 0).any():
            fail(where, f"elements of type {kind} of no positive Jacobian")
    gmsh.clear()


HEAT_STEP = """*NSET, NSET=EVERY, GENERATE
1, {nodes}, 1
*STEP
*HEAT TRANSFER, STEADY STATE
*BOUNDARY
{held}, 11, 11, 0.
*DFLUX
{heated}, S, {flux}
*NODE PRINT, NSET=EVERY
NT
*END STEP
"""


def held_nodes(folder, mesh, label):
    """The nodes of an INP file's node set."""
    nodes = []
    with open(os.path.join(folder, mesh + ".inp")) as deck:
        inside = False
        for line in deck:
            if line.startswith("*"):
                inside = line.upper().startswith("*NSET, NSET=" + label.upper() + "\n")
            elif inside:
                nodes += [int(n) for n in line.split(",") if n.strip()]
    return np.array(nodes)


def check_calculix(folder, summary, mesh, held, heated, axis):
    """A steady heat step: temperature 0 on the node set `held`, a flux into
    the element surface `heated` on the box's opposite side, along `axis`;
    each node's temperature must be the flux times its distance from the
    held side, which it is only if the surface's faces are the cells' faces
    on that side (a tetrahedron's face named by another S is another face)."""
    where = f"CalculiX {mesh}.inp"
    if shutil.which("ccx") is None:
        print("volume_writers_check: no ccx (calculix-ccx): the heat step is not run")
        return
    flux = 2.0
    run = os.path.join(folder, "ccx_" + mesh)
    os.makedirs(run, exist_ok=True)
    with open(os.path.join(folder, mesh + ".inp")) as source, \
            open(os.path.join(run, "heat.inp"), "w") as deck:
        deck.write(source.read() + HEAT_STEP.format(nodes=summary["points"], flux=flux, held=held,
                                                    heated=heated))
    done = subprocess.run(["ccx", "heat"], cwd=run, capture_output=True, text=True, timeout=120)
    if done.returncode != 0 or "*ERROR" in done.stdout:
        return fail(where, f"ccx failed: {done.stdout[-500:]}")
    temperatures = {}
    with open(os.path.join(run, "heat.dat")) as results:
        for line in results:
            words = line.split()
            if len(words) == 2 and words[0].isdigit():
                temperatures[int(words[0])] = float(words[1])
    points = meshio.read(os.path.join(folder, mesh + ".inp")).points
    y = points[:, axis]
    held_at = points[held_nodes(folder, mesh, held) - 1, axis][0]
    expected = flux * np.abs(y - held_at)
    found = np.array([temperatures.get(node + 1, np.nan) for node in range(len(y))])
    if not np.allclose(found, expected, atol=1e-9):
        worst = int(np.nanargmax(np.abs(found - expected)))
        fail(where, f"node {worst + 1} at {y[worst]} is at {found[worst]}, "
                    f"not {expected[worst]}")


CHECKS = {"meshio": check_meshio, "vtk": check_vtk, "gmsh": check_gmsh,
          "exodus": check_exodus, "meshio_kinds": check_meshio_kinds,
          "gmsh_kinds": check_gmsh_kinds}


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    program, folder = sys.argv[1:3]
    exodus_sides = sys.argv[3] if len(sys.argv) == 4 else None
    os.makedirs(folder, exist_ok=True)
    subprocess.run([program, folder], check=True)
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    for mesh, variants in [(m, VARIANTS) for m in MESHES] + \
            [(m, SHAPE_VARIANTS) for m in SHAPE_MESHES]:
        with open(os.path.join(folder, mesh + ".json")) as summary_file:
            summary = json.load(summary_file)
        for variant, readers in variants:
            path = os.path.join(folder, mesh + variant)
            if mesh + variant in UNREAD:
                continue
            for reader in readers:
                CHECKS[reader](path, summary)
    gmsh.finalize()
    if exodus_sides is None:
        print("volume_writers_check: no EXODUS_SIDES: the Exodus library does not read the files")
    else:
        for mesh in CONFORMING:
            with open(os.path.join(folder, mesh + ".json")) as summary_file:
                check_exodus_library(exodus_sides, os.path.join(folder, mesh + ".exo"),
                                     json.load(summary_file))
    with open(os.path.join(folder, "ball.json")) as summary_file:
        check_calculix(folder, json.load(summary_file), "ball", "B3_BOTTOM", "B3_TOP_S", 1)
    with open(os.path.join(folder, "tets.json")) as summary_file:
        check_calculix(folder, json.load(summary_file), "tets", "B5_LEFT", "B5_RIGHT_S", 0)
    for failure in FAILURES:
        print(failure)
    print(f"volume_writers_check: {len(FAILURES)} mismatches")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
