"""Material tables and side sets of volumes through the command, checked as a
user would: a label volume meshed with a table (--materials=FILE) keeps the
table's numbers, names and properties in every format, read back by meshio,
VTK's readers and Gmsh's API; two labels of one material merge; a label the
table does not list stops the export (or is void with --unmatched void); a
bad table is refused with its line; an RGB volume snaps to a colour table;
with --boundaries=sides the side sets (INP node sets and element surfaces,
MSH groups left..back, the VTK files' `side` array) cover exactly the box
faces of the non-void voxels, each face once; and CalculiX solves a
two-layer label volume whose conductivities and stiffness come from the
table: the series heat flow and a pressure on the RIGHT surface.

Usage: volume_tables_check.py QUADMESH_EXPORT WORK_FOLDER
"""
import os
import shutil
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


def save(name, volume):
    np.save(os.path.join(WORK, name), volume)
    return name


def write(name, text):
    with open(os.path.join(WORK, name), "w", encoding="ascii") as out:
        out.write(text)
    return name


def export(volume, table, out, *options):
    """Runs the export; the mesh's path, or None (with a failure) when it fails."""
    path = os.path.join(WORK, out)
    if os.path.exists(path):
        os.remove(path)
    done = run(f"--materials={table}", *options, volume, out)
    if done.returncode != 0:
        fail(f"{volume} {table} -> {out}: status {done.returncode}: {done.stderr.strip()}")
        return None
    return path


# --- volumes, (z, y, x) ------------------------------------------------------

def layers():
    """Labels 3 (x < 4) and 7 (x >= 4), 8 x 4 x 4 voxels."""
    v = np.full((4, 4, 8), 3, np.uint16)
    v[:, :, 4:] = 7
    return v


def inclusion():
    """A matrix (label 1) with a void slab at x = 0 and an inclusion (label 2)
    touching the top and the back, 6 x 5 x 4 voxels."""
    v = np.ones((4, 5, 6), np.uint8)
    v[:, :, 0] = 0
    v[2:, 0:2, 3:5] = 2
    return v


TABLE = ("# label  number  name    properties\n"
         "3        1       matrix  E=3.5e9 nu=0.35 k=1 rho=1200\n"
         "7                fibre   E=70e9 nu=0.22 k=3 alpha=5e-6 c=840\n")
PROPERTIES = {1: {"E": 3.5e9, "nu": 0.35, "k": 1, "rho": 1200},
              7: {"E": 70e9, "nu": 0.22, "k": 3, "alpha": 5e-6, "c": 840}}
NAMES = {1: "matrix", 7: "fibre"}


def field_pairs(mesh):
    keys = ("E", "nu", "k", "rho", "alpha", "c")
    return {key: {int(row[0]): float(row[1]) for row in np.atleast_2d(values)}
            for key, values in mesh.field_data.items() if key in keys}


def expected_fields():
    fields = {}
    for material, properties in PROPERTIES.items():
        for key, value in properties.items():
            fields.setdefault(key, {})[material] = value
    return fields


def check_ids_and_properties(path, label, cell_arrays=False):
    mesh = meshio.read(path)
    ids = set()
    for block, values in zip(mesh.cells, mesh.cell_data["material"]):
        if block.type == "hexahedron":
            ids |= set(int(v) for v in values)
    if ids != set(NAMES):
        fail(f"{label}: material numbers {sorted(ids)}, not {sorted(NAMES)}")
    if field_pairs(mesh) != expected_fields():
        fail(f"{label}: field data {field_pairs(mesh)}")
    if cell_arrays:
        for key in ("E", "k"):
            for block, materials, values in zip(mesh.cells, mesh.cell_data["material"],
                                                mesh.cell_data[key]):
                for material, value in zip(materials, values):
                    want = PROPERTIES.get(int(material), {}).get(key, float("nan"))
                    if not (value == want or (np.isnan(want) and np.isnan(value))):
                        fail(f"{label}: a cell of material {material} has {key} {value}")
                        return


def check_vtk_reader(path, label):
    """VTK's own reader finds the properties in the grid's field data."""
    try:
        import vtk
    except ImportError:
        return
    reader = vtk.vtkXMLUnstructuredGridReader() if path.endswith(".vtu") else \
        vtk.vtkUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    data = reader.GetOutput().GetFieldData()
    k = data.GetArray("k")
    if k is None or sorted(tuple(k.GetTuple(i)) for i in range(k.GetNumberOfTuples())) != \
            [(1.0, 1.0), (7.0, 3.0)]:
        fail(f"{label}: VTK reads no k pairs (1, 1), (7, 3) in the field data")


def check_msh(path, label, binary):
    import gmsh
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    try:
        gmsh.open(path)
        names = {t: gmsh.model.getPhysicalName(d, t) for d, t in gmsh.model.getPhysicalGroups(3)}
        if names != NAMES:
            fail(f"{label}: Gmsh's volume groups {names}, not {NAMES}")
        views = {gmsh.option.getString(f"View[{gmsh.view.getIndex(v)}].Name")
                 for v in gmsh.view.getTags()}
        if views != set(expected_fields()):
            fail(f"{label}: Gmsh's views {sorted(views)}")
    finally:
        gmsh.finalize()
    if not binary:
        mesh = meshio.read(path)
        for block, groups, values in zip(mesh.cells, mesh.cell_data["gmsh:physical"],
                                         mesh.cell_data["k"]):
            if block.type != "hexahedron":
                continue
            for group, value in zip(groups, values):
                if value != PROPERTIES[int(group)]["k"]:
                    fail(f"{label}: meshio reads k {value} on a cell of group {group}")
                    return


def check_inp(path, label):
    text = open(path, encoding="ascii").read()
    for name, properties in (("matrix", "*ELASTIC\n3.5e+09, 0.35\n*CONDUCTIVITY\n1\n"
                                        "*DENSITY\n1200\n"),
                             ("fibre", "*ELASTIC\n7e+10, 0.22\n*CONDUCTIVITY\n3\n"
                                       "*EXPANSION\n5e-06\n*SPECIFIC HEAT\n840\n")):
        if f"*ELEMENT, TYPE=C3D8, ELSET={name}\n" not in text:
            fail(f"{label}: no element set {name}")
        if f"*MATERIAL, NAME={name}\n{properties}" not in text:
            fail(f"{label}: {name}'s cards are not {properties!r}")


def check_table_in_every_format():
    volume = save("layers.npy", layers())
    table = write("layers.txt", TABLE)
    for out, options, kind in (("layers.vtu", (), "vtk"), ("layers.vtk", (), "vtk"),
                               ("layers_arrays.vtu", ("--property-arrays",), "arrays"),
                               ("layers.msh", (), "msh"),
                               ("layers_binary.msh", ("--binary",), "binary"),
                               ("layers.inp", (), "inp")):
        path = export(volume, table, out, "--boundaries", *options)
        if path is None:
            continue
        if kind in ("vtk", "arrays"):
            check_ids_and_properties(path, out, cell_arrays=kind == "arrays")
            check_vtk_reader(path, out)
        elif kind in ("msh", "binary"):
            check_msh(path, out, binary=kind == "binary")
        else:
            check_inp(path, out)


def check_labels_of_one_material_merge():
    """Labels 1 and 2 named one material: their 4 x 4 x 4 cube is one cell."""
    v = np.ones((4, 4, 4), np.uint8)
    v[:, :, 2:] = 2
    volume = save("halves.npy", v)
    table = write("halves.txt", "1 5 bone k=2\n2 5 bone\n")
    path = export(volume, table, "halves.vtu")
    if path is not None:
        mesh = meshio.read(path)
        if len(mesh.cells[0]) != 1 or set(mesh.cell_data["material"][0]) != {5}:
            fail(f"halves.vtu: {len(mesh.cells[0])} cells of {set(mesh.cell_data['material'][0])}")


def check_unmatched_and_bad_tables():
    volume = save("inclusion.npy", inclusion())
    cases = [  # table, options, status, words the message holds
        ("1 matrix\n", (), 2, ["Voxel (", "of label 2 matches no material of only1.txt",
                               "nearest listed label is 1 (line 1, matrix)", "--unmatched void"]),
        ("0 void\n1 matrix\n2 inclusion\n", (), 2, ["line 1: label 0 is void"]),
        ("1 matrix\n1 again\n", (), 2, ["lines 1 and 2: label 1 is listed twice"]),
        ("1 matrix G=3\n", (), 2, ["line 1: 'G' is no property"]),
        ("1 matrix E=3\n", (), 2, ["line 1: E and nu come together"]),
        ("1 5 Steel\n2 6 STEEL\n", (), 2, ["lines 1 and 2: the names 'Steel' and 'STEEL'"]),
        ("1 matrix\n", ("--unmatched", "void"), 0, []),
    ]
    for number, (text, options, status, words) in enumerate(cases):
        table = write("only1.txt" if number == 0 else f"bad{number}.txt", text)
        out = os.path.join(WORK, f"unmatched{number}.vtu")
        if os.path.exists(out):
            os.remove(out)
        done = run(f"--materials={table}", *options, volume, out)
        if done.returncode != status:
            fail(f"table {text!r} {options}: status {done.returncode}, not {status}: {done.stderr}")
            continue
        if status != 0 and os.path.exists(out):
            fail(f"table {text!r}: a mesh was written")
        for word in words:
            if word not in done.stderr:
                fail(f"table {text!r}: the message {done.stderr.strip()!r} lacks {word!r}")
        if status == 0:
            mesh = meshio.read(out)
            cells = mesh.cells[0].data
            if set(mesh.cell_data["material"][0]) != {1}:
                fail("--unmatched void: materials other than 1")
            points = mesh.points[cells]
            volume_sum = 0.0
            for hexahedron in points:
                extent = hexahedron.max(axis=0) - hexahedron.min(axis=0)
                volume_sum += float(np.prod(extent))
            if volume_sum != float((inclusion() == 1).sum()):
                fail(f"--unmatched void: the cells' volume {volume_sum}")


def write_rgb_nrrd(name, rgb):
    """An RGB NRRD (3 uint8 samples a voxel) of an array (z, y, x, 3)."""
    depth, height, width, _ = rgb.shape
    header = ("NRRD0004\ntype: uint8\ndimension: 4\n"
              f"sizes: 3 {width} {height} {depth}\nencoding: raw\n\n")
    with open(os.path.join(WORK, name), "wb") as out:
        out.write(header.encode("ascii") + rgb.astype(np.uint8).tobytes())
    return name


def check_rgb_volume_with_colour_table():
    rgb = np.zeros((2, 2, 4, 3), np.uint8)
    rgb[:, :, :2] = (200, 30, 30)
    rgb[:, :, 2:] = (30, 30, 200)
    rgb[0, 0, 0] = (190, 40, 35)  # near the red: snaps to it
    volume = write_rgb_nrrd("colours.nrrd", rgb)
    table = write("colours.txt", "#C81E1E 4 red 20 k=2\n#1E1EC8 9 blue k=5\n")
    path = export(volume, table, "colours.msh")
    if path is not None:
        mesh = meshio.read(path)
        groups = {int(g) for block, values in zip(mesh.cells, mesh.cell_data["gmsh:physical"])
                  if block.type == "hexahedron" for g in values}
        cells = sum(len(b.data) for b in mesh.cells if b.type == "hexahedron")
        if groups != {4, 9} or cells != 2:
            fail(f"colours.msh: groups {groups} and {cells} cells, not {{4, 9}} and 2")
    strict = write("strict.txt", "#C81E1E 4 red\n#1E1EC8 9 blue\n")
    done = run(f"--materials={strict}", volume, os.path.join(WORK, "strict.vtu"))
    if done.returncode != 2 or "Voxel (0, 0, 0) of colour #BE2823" not in done.stderr \
            or "add a tolerance of at least" not in done.stderr:
        fail(f"an unmatched colour: status {done.returncode}: {done.stderr.strip()}")


# --- side sets ----------------------------------------------------------------

# C3D8 faces by their nodes (1-based in the element's order).
C3D8_FACES = {"S1": (1, 2, 3, 4), "S2": (5, 8, 7, 6), "S3": (1, 5, 6, 2),
              "S4": (2, 6, 7, 3), "S5": (3, 7, 8, 4), "S6": (4, 8, 5, 1)}
# Each side's axis and where it lies, in voxels (y down the rows, as written).
SIDES = {"left": (0, "low"), "right": (0, "high"), "top": (1, "low"),
         "bottom": (1, "high"), "front": (2, "low"), "back": (2, "high")}


def box_squares(v, side):
    """The unit squares of the box's side under non-void voxels."""
    axis, end = SIDES[side]
    index = 0 if end == "low" else v.shape[2 - axis] - 1
    return int((np.take(v, index, axis=2 - axis) != 0).sum())


def face_area_on(points, side, size):
    """The area of a face lying on the side's plane; None when off it."""
    axis, end = SIDES[side]
    plane = 0 if end == "low" else size[axis]
    if not np.all(points[:, axis] == plane):
        return None
    extent = points.max(axis=0) - points.min(axis=0)
    return float(np.prod([extent[a] for a in range(3) if a != axis]))


def check_sides_inp(path, v, size):
    lines = open(path, encoding="ascii").read().split("\n")
    nodes, elements, sets, current = {}, {}, {}, None
    for line in lines:
        if line.startswith("*"):
            head = line.upper()
            current = None
            if head.startswith("*NODE") and "PRINT" not in head:
                current = ("node", None)
            elif head.startswith("*ELEMENT"):
                current = ("element", None)
            elif head.startswith("*SURFACE, TYPE=ELEMENT"):
                current = ("surface", line.split("NAME=")[1])
                sets[current] = []
            elif head.startswith("*NSET"):
                current = ("nset", line.split("NSET=")[1])
                sets[current] = []
            continue
        if current is None or not line.strip():
            continue
        words = [w.strip() for w in line.split(",")]
        if current[0] == "node":
            nodes[int(words[0])] = np.array([float(w) for w in words[1:4]])
        elif current[0] == "element":
            elements[int(words[0])] = [int(w) for w in words[1:]]
        elif current[0] == "surface":
            sets[current].append((int(words[0]), words[1]))
        else:
            sets[current].extend(int(w) for w in words if w)
    for side in SIDES:
        name = side.upper()
        faces = sets.get(("surface", name), [])
        if len(set(faces)) != len(faces):
            fail(f"INP surface {name}: a face listed twice")
        area, touched = 0.0, set()
        for element, face in faces:
            corners = [elements[element][i - 1] for i in C3D8_FACES[face]]
            touched |= set(corners)
            on = face_area_on(np.array([nodes[c] for c in corners]), side, size)
            if on is None:
                fail(f"INP surface {name}: face {element}, {face} off the side")
                break
            area += on
        if area != box_squares(v, side):
            fail(f"INP surface {name}: area {area}, not {box_squares(v, side)}")
        if (("nset", name) in sets) != (box_squares(v, side) > 0):
            fail(f"INP: the sets of side {name} {'written' if area == 0 else 'missing'}")
        listed = sets.get(("nset", name), [])
        if sorted(listed) != sorted(touched):
            fail(f"INP node set {name}: {len(listed)} nodes, not the surface's {len(touched)}")


def check_sides_vtk(path, v, size):
    mesh = meshio.read(path)
    sides = {name: int(np.asarray(value).ravel()[0]) for name, value in mesh.field_data.items()
             if name in SIDES}
    if sides != {name: i + 1 for i, name in enumerate(SIDES)}:
        fail(f"{path}: the sides' field data {sides}")
        return
    for side, number in sides.items():
        area = 0.0
        for block, values in zip(mesh.cells, mesh.cell_data["side"]):
            for face, value in zip(block.data, values):
                if value != number:
                    continue
                on = face_area_on(mesh.points[face], side, size)
                if block.type != "quad" or on is None:
                    fail(f"{path}: a cell of side {side} off it")
                    return
                area += on
        if area != box_squares(v, side):
            fail(f"{path}: side {side} has area {area}, not {box_squares(v, side)}")


def check_sides_msh(path, v, size):
    import gmsh
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    try:
        gmsh.open(path)
        groups = {gmsh.model.getPhysicalName(2, t): t for _, t in gmsh.model.getPhysicalGroups(2)}
        written = 0
        for _, entity in gmsh.model.getEntities(2):
            written += sum(len(t) for t in gmsh.model.mesh.getElements(2, entity)[1])
        for side in SIDES:
            # A side all void (the slab at x = 0) has no group.
            if (side in groups) != (box_squares(v, side) > 0):
                fail(f"{path}: group {side} {'written' if side in groups else 'missing'}")
            if side not in groups:
                continue
            area = 0.0
            for entity in gmsh.model.getEntitiesForPhysicalGroup(2, groups[side]):
                _, tags, nodes = gmsh.model.mesh.getElements(2, entity)
                for face_nodes in np.asarray(nodes[0]).reshape(-1, 4):
                    points = np.array([gmsh.model.mesh.getNode(int(n))[0] for n in face_nodes])
                    on = face_area_on(points, side, size)
                    if on is None:
                        fail(f"{path}: a face of group {side} off the side")
                        return
                    area += on
            if area != box_squares(v, side):
                fail(f"{path}: group {side} has area {area}, not {box_squares(v, side)}")
        mesh = meshio.read(path)
        faces = sum(len(b.data) for b in mesh.cells if b.type == "quad")
        if faces != written:
            fail(f"{path}: {faces} faces read, {written} in the entities")
    finally:
        gmsh.finalize()


def check_side_sets():
    v = inclusion()
    volume = save("sides.npy", v)
    table = write("sides.txt", "1 matrix\n2 inclusion\n")
    size = (v.shape[2], v.shape[1], v.shape[0])
    for out, check in (("sides.inp", check_sides_inp), ("sides.vtu", check_sides_vtk),
                       ("sides.vtk", check_sides_vtk), ("sides.msh", check_sides_msh)):
        path = export(volume, table, out, "--boundaries=sides")
        if path is not None:
            check(path, v, size)
    # Without a table too: the sides do not need one.
    path = os.path.join(WORK, "sides_plain.inp")
    done = run("--boundaries=sides", volume, path)
    if done.returncode != 0:
        fail(f"sides without a table: {done.stderr}")
    else:
        check_sides_inp(path, v, size)


# --- CalculiX -------------------------------------------------------------------

def run_ccx(deck, job):
    with open(os.path.join(WORK, job + ".inp"), "w", encoding="ascii") as out:
        out.write(deck)
    environment = dict(os.environ, OMP_NUM_THREADS="1", CCX_NPROC_EQUATION_SOLVER="1")
    done = subprocess.run(["ccx", "-i", job], cwd=WORK, capture_output=True, text=True,
                          env=environment, timeout=240)
    errors = [line.strip() for line in done.stdout.splitlines() if "*ERROR" in line]
    if done.returncode != 0 or errors:
        raise RuntimeError(f"ccx stopped ({done.returncode}): {'; '.join(errors)}")
    with open(os.path.join(WORK, job + ".dat"), encoding="ascii") as dat:
        lines = [line.strip() for line in dat]
    for i, line in enumerate(lines):
        if line.startswith("total"):
            return float(next(v for v in lines[i + 1:] if v).split()[0])
    raise RuntimeError("the .dat file holds no total")


def check_calculix():
    """Two layers of 4 x 4 x 4 voxels along x (k 1 and 3): held at 1 on LEFT
    and 0 on RIGHT, the heat flow is A / (w1/k1 + w2/k2) = 16 / (4 + 4/3) = 3;
    a pressure of 2 on the RIGHT surface with LEFT held is a reaction of
    2 x 16 = 32 on LEFT."""
    if shutil.which("ccx") is None:
        print("volume_tables_check: ccx is not installed: the CalculiX runs are skipped")
        return
    volume = save("ccx_layers.npy", layers())
    table = write("ccx_layers.txt", "3 1 matrix E=1000 nu=0 k=1\n7 2 fibre E=3000 nu=0 k=3\n")
    path = export(volume, table, "ccx_layers.inp", "--boundaries=sides")
    if path is None:
        return
    deck = open(path, encoding="ascii").read()
    heat = ("*STEP\n*HEAT TRANSFER, STEADY STATE\n*BOUNDARY\nLEFT, 11, 11, 1.\n"
            "RIGHT, 11, 11, 0.\n*NODE PRINT, NSET=LEFT, TOTALS=ONLY\nRFL\n*END STEP\n")
    pressure = ("*STEP\n*STATIC\n*BOUNDARY\nLEFT, 1, 3, 0.\n*DSLOAD\nRIGHT, P, 2.\n"
                "*NODE PRINT, NSET=LEFT, TOTALS=ONLY\nRF\n*END STEP\n")
    try:
        flow = run_ccx(deck + heat, "ccx_heat")
        if abs(flow - 3.0) > 1e-6 * 3:
            fail(f"CalculiX: heat flow {flow}, not 3")
        force = run_ccx(deck + pressure, "ccx_pressure")
        if abs(abs(force) - 32.0) > 1e-6 * 32:
            fail(f"CalculiX: reaction {force} on LEFT, not 32")
    except RuntimeError as error:
        fail(f"CalculiX: {error}")


def main():
    if os.path.isdir(WORK):
        shutil.rmtree(WORK)
    os.makedirs(WORK)
    check_table_in_every_format()
    check_labels_of_one_material_merge()
    check_unmatched_and_bad_tables()
    check_rgb_volume_with_colour_table()
    check_side_sets()
    check_calculix()
    print(f"volume_tables_check: {len(FAILURES)} failures")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
