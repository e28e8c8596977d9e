#!/usr/bin/env python3
"""deal.II reads the hexahedral MSH files of a few label volumes through
GridIn<3>::read_msh, as a deal.II program would.

Usage: dealii_volume_check.py QUADMESH_EXPORT DEALII_MSH_READER SCRATCH_FOLDER

For every volume x option set, what deal.II's Triangulation holds must be:
- as many cells as the file has hexahedra (meshio counts them);
- one material id a label (the label's own number), each with the cells of
  its physical group in the file and the volume of its voxels (in physical
  units with --pixel-size);
- for a mesh without hanging nodes (--max-cell 1, --conforming hex, or a
  volume whose octree has single voxels only), the faces without a neighbour exactly the voxel
  faces between a labelled voxel and void or the box. deal.II reads hanging
  nodes in silence and refuses them only when a solver's degrees of freedom
  are set up; here they show as faces without a neighbour on both sides of
  the seam, so the plain octree of a volume with blocks of several sizes must
  have more such area than its voxels' surface (the check sees a
  non-conforming mesh as such).
deal.II also solves a steady heat problem on the two layers (the reader's
--heat: conductivity 1 in label 1, 10 in label 2, the temperature 1 at the
least x and 0 at the greatest, trilinear elements): on the conforming
hexahedra, whatever their shape, the heat flow must be the series value
(H * D) / (a / 1 + b / 10) to 1e-9, which a hanging node or a misplaced
point changes; on the plain octree, whose seams deal.II leaves unjoined, it
must not be.
Prints every mismatch and exits 1; exits 2 when it cannot run at all.
"""

import collections
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import meshio
    import numpy as np
    from dealii_check import close, read_with_dealii
except ImportError as error:
    print(f"dealii_volume_check: cannot import ({error}); install python3-meshio", file=sys.stderr)
    sys.exit(2)


# --- volumes, as numpy arrays of shape (z, y, x) ---------------------------

def two_layers():
    v = np.full((4, 6, 8), 2, np.uint8)
    v[:, :, :3] = 1
    return v


def ball_in_void():
    z, y, x = np.mgrid[0:16, 0:16, 0:16]
    v = np.zeros((16, 16, 16), np.uint16)
    v[(x - 7.5) ** 2 + (y - 7.5) ** 2 + (z - 7.5) ** 2 < 40] = 7
    v[(x - 7.5) ** 2 + (y - 7.5) ** 2 + (z - 7.5) ** 2 < 12] = 300
    return v


def one_label_ball():
    z, y, x = np.mgrid[0:8, 0:8, 0:8]
    v = np.zeros((8, 8, 8), np.uint8)
    v[(x - 3.5) ** 2 + (y - 3.5) ** 2 + (z - 3.5) ** 2 < 9] = 7
    return v


def random_labels():
    rng = np.random.default_rng(11)
    return rng.choice(np.array([0, 1, 2, 5], np.uint8), size=(3, 5, 6))


# name, voxels, whether the plain octree has blocks of several sizes (so
# hanging nodes); random labels leave no block but single voxels.
VOLUMES = [("two_layers", two_layers(), True), ("ball_in_void", ball_in_void(), True),
           ("one_label_ball", one_label_ball(), True), ("random_labels", random_labels(), False)]

# name, options, the voxel's sides (x, y, z), whether every cell is one voxel,
# whether for volumes of one label only: deal.II takes a boundary face's
# physical group as its boundary id, and refuses one on a face between two
# cells, which the faces between two labels are ("7/300").
VARIANTS = [
    ("voxels", ["--max-cell", "1"], (1.0, 1.0, 1.0), True, False),
    ("voxels_placed", ["--max-cell", "1", "--pixel-size", "0.5,0.25,2", "--origin", "1,-2,3"],
     (0.5, 0.25, 2.0), True, False),
    ("octree", [], (1.0, 1.0, 1.0), False, False),
    ("octree_balanced", ["--balance", "face"], (1.0, 1.0, 1.0), False, False),
    ("voxels_sides", ["--max-cell", "1", "--boundaries=sides"], (1.0, 1.0, 1.0), True, True),
    # All hexahedra from the conforming tetrahedra: no node hangs.
    ("conforming_hex", ["--conforming", "hex"], (1.0, 1.0, 1.0), True, False),
    ("conforming_hex_placed", ["--conforming", "hex", "--pixel-size", "0.5,0.25,2", "--origin",
                               "1,-2,3"], (0.5, 0.25, 2.0), True, False),
    ("conforming_hex_sides", ["--conforming", "hex", "--boundaries=sides"], (1.0, 1.0, 1.0), True,
     True),
]


# The two layers' heat problem: name, options, the voxel's sides, whether no
# node hangs (so the flow is the series value).
HEAT_VARIANTS = [
    ("conforming_hex", ["--conforming", "hex"], (1.0, 1.0, 1.0), True),
    ("conforming_hex_placed", ["--conforming", "hex", "--y-up", "--pixel-size", "0.5,0.25,2",
                               "--origin", "1,-2,3"], (0.5, 0.25, 2.0), True),
    ("octree", [], (1.0, 1.0, 1.0), False),
]
CONDUCTIVITY = {1: 1.0, 2: 10.0}


def series_flow(v, voxel):
    """The heat flow through layers across x: the cross-section over the
    columns' resistances in series."""
    depth, height, _ = v.shape
    resistance = sum(voxel[0] / CONDUCTIVITY[int(label)] for label in v[0, 0, :])
    return height * voxel[1] * depth * voxel[2] / resistance


def heat_flow(reader, path):
    run = subprocess.run([reader, "--heat", path], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"deal.II refused the file: {run.stderr.strip()}")
    flows = [float(line.split()[1]) for line in run.stdout.splitlines() if line.startswith("flow ")]
    if len(flows) != 1:
        raise RuntimeError(f"no heat flow in the reader's output: {run.stdout.strip()}")
    return flows[0]


def check_heat(export, reader, scratch):
    """The mismatches of the heat flows deal.II solves on the two layers."""
    v = two_layers()
    npy = os.path.join(scratch, "heat_layers.npy")
    np.save(npy, v)
    problems = []
    for variant, options, voxel, conforming in HEAT_VARIANTS:
        path = os.path.join(scratch, f"heat_layers.{variant}.msh")
        run = subprocess.run([export, *options, npy, path], capture_output=True, text=True)
        if run.returncode != 0:
            problems.append(f"heat {variant}: export failed: {run.stderr.strip()}")
            continue
        try:
            flow = heat_flow(reader, path)
        except (Exception, SystemExit) as error:
            problems.append(f"heat {variant}: cannot solve: {error!r}")
            continue
        want = series_flow(v, voxel)
        print(f"heat {variant}: flow {flow!r}, series value {want!r}")
        if conforming and not abs(flow - want) <= 1e-9 * want:
            problems.append(f"heat {variant}: flow {flow!r}, not the series value {want!r}")
        elif not conforming and abs(flow - want) <= 1e-6 * want:
            problems.append(f"heat {variant}: flow {flow!r} the series value although nodes "
                            "hang: the solve cannot tell")
    return problems


def expected_materials(v, voxel):
    """label -> volume of its voxels."""
    counts = collections.Counter(int(x) for x in v.flat if x != 0)
    size = voxel[0] * voxel[1] * voxel[2]
    return {label: n * size for label, n in counts.items()}


def surface(v, voxel):
    """The area of the voxel faces between a labelled voxel and void or the box."""
    filled = np.pad(v != 0, 1)
    area = 0.0
    # axis of the array (z, y, x) -> the face's area: the other two sides.
    face_area = {0: voxel[0] * voxel[1], 1: voxel[0] * voxel[2], 2: voxel[1] * voxel[2]}
    for axis in range(3):
        changes = np.count_nonzero(np.diff(filled.astype(np.int8), axis=axis))
        area += changes * face_area[axis]
    return area


def file_groups(path):
    """(hexahedra in the file, physical tag -> cells), as meshio reads them."""
    mesh = meshio.read(path)
    hexahedra = sum(len(block.data) for block in mesh.cells if block.type == "hexahedron")
    counts = collections.Counter()
    for block, tags in zip(mesh.cells, mesh.cell_data["gmsh:physical"]):
        if block.type == "hexahedron":
            counts.update(int(t) for t in tags)
    return hexahedra, dict(counts)


def check(reader, path, want_volumes, want_surface, conforming):
    hexahedra, groups = file_groups(path)
    cells, boundary, materials = read_with_dealii(reader, path, volume=True)
    problems = []
    if cells != hexahedra:
        problems.append(f"{cells} cells, the file has {hexahedra} hexahedra")
    if boundary is None:
        problems.append("no boundary measure")
    elif conforming and not close(boundary, want_surface):
        problems.append(f"faces without a neighbour of area {boundary}, the voxels' surface "
                        f"{want_surface}")
    elif not conforming and not boundary > want_surface + 1e-9:
        problems.append(f"faces without a neighbour of area {boundary}, no more than the "
                        f"voxels' surface {want_surface}: the hanging nodes went unseen")
    if sorted(materials) != sorted(want_volumes):
        return problems + [f"material ids {sorted(materials)}, expected {sorted(want_volumes)}"]
    for material, (count, volume) in materials.items():
        if count != groups.get(material):
            problems.append(f"material {material}: {count} cells, its group has "
                            f"{groups.get(material)}")
        if not close(volume, want_volumes[material]):
            problems.append(f"material {material}: volume {volume}, its voxels' "
                            f"{want_volumes[material]}")
    return problems


def main(argv):
    if len(argv) != 4:
        print("usage: dealii_volume_check.py QUADMESH_EXPORT DEALII_MSH_READER SCRATCH_FOLDER",
              file=sys.stderr)
        return 2
    export, reader, scratch = argv[1:]
    os.makedirs(scratch, exist_ok=True)
    problems = []
    checked = 0
    for name, v, several_sizes in VOLUMES:
        npy = os.path.join(scratch, name + ".npy")
        np.save(npy, v)
        labels = len(set(int(x) for x in v.flat) - {0})
        for variant, options, voxel, conforming, one_label_only in VARIANTS:
            if one_label_only and labels > 1:
                continue
            path = os.path.join(scratch, f"{name}.{variant}.msh")
            run = subprocess.run([export, *options, npy, path], capture_output=True, text=True)
            if run.returncode != 0:
                problems.append(f"{name} {variant}: export failed: {run.stderr.strip()}")
                continue
            try:
                found = check(reader, path, expected_materials(v, voxel), surface(v, voxel),
                              conforming or not several_sizes)
            except (Exception, SystemExit) as error:
                found = [f"cannot read: {error!r}"]
            problems.extend(f"{name} {variant}: {p}" for p in found)
            checked += 1
    problems.extend(check_heat(export, reader, scratch))
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print(f"dealii_volume_check: {checked} files read by deal.II as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
