"""Conforming volume meshes (--conforming tet|mixed|hex) checked from the .vtu by
meshio against the voxels that made them, on a table of volumes and options:
the cells cover the non-void voxels exactly (their volumes add up to the
voxels' and each cell's material is the label under its centre); every face
of a cell is either shared whole by exactly two cells, with the same points,
or lies on the boundary between a non-void voxel and void or the box; every
volume is positive; every boundary face is a whole face of a cell, runs
counter-clockwise seen from its owner, and the faces of each tag cover
exactly the voxel faces between that pair; the dihedral angles the command
reports are those of the file's tetrahedra, and the scaled Jacobians those of
its hexahedra (all-hexahedral meshes: every corner Jacobian positive, volumes
of the trilinear hexahedra exact). Bad requests exit with a message
and write nothing.

Usage: conforming_volume_check.py QUADMESH_EXPORT WORK_FOLDER
"""
import os
import re
import subprocess
import sys
from collections import Counter, defaultdict

import meshio
import numpy as np

EXPORT, WORK = sys.argv[1], sys.argv[2]
FAILURES = []

# VTK's faces of each cell kind, counter-clockwise seen from outside.
FACES = {
    "tetra": [(0, 1, 3), (1, 2, 3), (2, 0, 3), (0, 2, 1)],
    "pyramid": [(0, 3, 2, 1), (0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)],
    "hexahedron": [(0, 4, 7, 3), (1, 2, 6, 5), (0, 1, 5, 4), (3, 7, 6, 2), (0, 3, 2, 1),
                   (4, 5, 6, 7)],
}
# Each kind as tetrahedra of its corners (exact volumes for a planar-based
# pyramid, each positive when the cell is). A hexahedron's volume is its
# trilinear map's (hex_volumes).
TETS = {
    "tetra": [(0, 1, 2, 3)],
    "pyramid": [(0, 1, 2, 4), (0, 2, 3, 4)],
}
# A hexahedron's corners at the parameters of the unit cube, and each corner's
# neighbours along the three parameter axes (a positive frame on a box).
HEX_PARAMETERS = np.array([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1),
                           (1, 1, 1), (0, 1, 1)])
HEX_FRAMES = [(0, 1, 3, 4), (1, 2, 0, 5), (2, 3, 1, 6), (3, 0, 2, 7), (4, 7, 5, 0), (5, 4, 6, 1),
              (6, 5, 7, 2), (7, 6, 4, 3)]
SIDES = ["left", "right", "top", "bottom", "front", "back"]


def fail(message):
    FAILURES.append(message)
    print("FAIL:", message)


def run(*args):
    return subprocess.run([EXPORT, *args], capture_output=True, text=True, cwd=WORK)


# --- volumes, as numpy arrays of shape (z, y, x) ---------------------------

def spheres():
    z, y, x = np.mgrid[0:12, 0:12, 0:12]
    v = np.ones((12, 12, 12), np.uint8)
    v[(x - 5.5) ** 2 + (y - 6) ** 2 + (z - 6.5) ** 2 < 20] = 2
    v[(x - 9) ** 2 + (y - 3) ** 2 + (z - 2) ** 2 < 4] = 0
    return v


def layers():
    v = np.zeros((8, 8, 8), np.uint8)
    v[:, :, :4] = 1
    v[:, :, 4:] = 2
    return v


def corner_voxel():
    v = np.zeros((8, 8, 8), np.uint8)
    v[7, 7, 7] = 5
    return v


def random_labels():
    rng = np.random.default_rng(11)
    return rng.choice(np.array([0, 1, 2, 300], np.uint16), size=(5, 6, 7), p=[0.2, 0.5, 0.2, 0.1])


def padded_odd():
    """A large block with a few odd voxels: leaves of several sizes, a box of
    odd sides at the corner of a larger cube."""
    v = np.full((11, 13, 9), 4, np.uint8)
    v[5, 6, 4] = 1
    v[0:2, 10:13, 7:9] = 0
    v[10, 0, 0] = 2
    return v


def staircase():
    """Blocks of 8, 4, 2 and 1 meeting across faces, edges and corners."""
    v = np.zeros((16, 16, 16), np.uint8)
    v[:8, :8, :8] = 1
    v[8:12, :4, :4] = 1
    v[8:10, 4:6, :2] = 1
    v[10, 6, 0] = 1
    v[:8, 8:, :] = 3
    v[3, 9, 8] = 0
    return v


VOLUMES = {"spheres": spheres(), "layers": layers(), "corner": corner_voxel(),
           "random": random_labels(), "padded": padded_odd(), "staircase": staircase()}

# (volume, options)
CASES = [
    ("spheres", ["--conforming", "tet", "--boundaries"]),
    ("spheres", ["--conforming", "mixed", "--boundaries=sides"]),
    ("layers", ["--conforming", "tet", "--boundaries=sides"]),
    ("layers", ["--conforming", "mixed", "--boundaries"]),
    ("corner", ["--conforming", "tet", "--boundaries=sides"]),
    ("corner", ["--conforming", "mixed", "--boundaries"]),
    ("random", ["--conforming", "tet", "--boundaries"]),
    ("random", ["--conforming", "mixed", "--boundaries=sides", "--y-up"]),
    ("padded", ["--conforming", "tet", "--boundaries=sides", "--y-up"]),
    ("padded", ["--conforming", "mixed", "--boundaries", "--max-cell", "2"]),
    ("staircase", ["--conforming", "tet", "--boundaries"]),
    ("staircase", ["--conforming", "mixed", "--boundaries=sides"]),
    ("staircase", ["--conforming", "mixed", "--balance", "corner", "--boundaries"]),
    ("staircase", ["--conforming", "tet", "--balance", "edge", "--max-cell", "4"]),
    ("spheres", ["--conforming", "tet", "--boundaries=sides", "--pixel-size", "0.5,2,1.25",
                 "--origin", "1,-2,3.5"]),
    ("padded", ["--conforming", "mixed", "--boundaries=sides", "--y-up", "--pixel-size", "3",
                "--origin", "-1,0,2"]),
    ("spheres", ["--conforming", "hex", "--boundaries"]),
    ("random", ["--conforming", "hex", "--boundaries=sides", "--y-up"]),
    ("staircase", ["--conforming", "hex", "--boundaries", "--balance", "corner"]),
    ("padded", ["--conforming", "hex", "--boundaries=sides", "--pixel-size", "0.5,2,1.25",
                "--origin", "1,-2,3.5"]),
]


def option(options, name, default):
    return options[options.index(name) + 1] if name in options else default


# --- what the voxels say ----------------------------------------------------

def expected_faces(v, sides):
    """The voxel faces between each pair of regions, by tag name."""
    counts = Counter()
    depth, height, width = v.shape
    padded = np.pad(v.astype(np.int64), 1, constant_values=-1)  # -1: the box
    # Box faces by array axis (z, y, x) and end: the sides' names.
    box_name = {(2, 0): "left", (2, 1): "right", (1, 0): "top", (1, 1): "bottom",
                (0, 0): "front", (0, 1): "back"}
    for axis in range(3):
        a = padded.take(range(0, padded.shape[axis] - 1), axis=axis)
        b = padded.take(range(1, padded.shape[axis]), axis=axis)
        # Keep the interior of the other two axes.
        sl = [slice(1, -1)] * 3
        sl[axis] = slice(None)
        a, b = a[tuple(sl)], b[tuple(sl)]
        for x, y in ((a, b), (b, a)):
            end = 1 if x is a else 0
            mask = (x > 0) & (x != y)
            for inner, outer in zip(x[mask].tolist(), y[mask].tolist()):
                if outer == -1:
                    name = f"{inner}/{box_name[(axis, end)]}" if sides else f"{inner}/void"
                elif outer == 0:
                    name = f"{inner}/void"
                elif inner < outer:
                    name = f"{inner}/{outer}"
                else:
                    continue
                counts[name] += 1
    return counts


class Placement:
    """The file's coordinates back to voxels: spacing, origin, rows flipped."""

    def __init__(self, v, options):
        self.height = v.shape[1]
        spacing = [float(s) for s in option(options, "--pixel-size", "1").split(",")]
        self.spacing = np.array(spacing * 3 if len(spacing) == 1 else spacing)
        self.origin = np.array([float(s) for s in option(options, "--origin", "0,0,0").split(",")])
        self.y_up = "--y-up" in options

    def voxels(self, points):
        p = (points - self.origin) / self.spacing
        if self.y_up:
            p[:, 1] = self.height - p[:, 1]
        return p


def label_at(v, p):
    """The label of the voxel holding point p (x, y, z); -1 outside the box."""
    i = np.floor(p).astype(int)
    depth, height, width = v.shape
    if not (0 <= i[0] < width and 0 <= i[1] < height and 0 <= i[2] < depth):
        return -1
    return int(v[i[2], i[1], i[0]])


def triple(a, b, c):
    return np.einsum("ij,ij->i", a, np.cross(b, c))


def hex_volumes(p, cells):
    """(volumes, smallest corner Jacobians) of hexahedra: the Jacobian of the
    trilinear map is of degree two in each parameter, so Simpson's rule on
    three points an axis integrates it exactly."""
    c = p[cells]  # cell, corner, axis
    total = np.zeros(len(cells))
    simpson = {0.0: 1 / 6, 0.5: 4 / 6, 1.0: 1 / 6}
    for t in [(a, b, d) for a in simpson for b in simpson for d in simpson]:
        derivatives = []
        for axis in range(3):
            weight = np.ones(8)
            for a in range(3):
                high = HEX_PARAMETERS[:, a] == 1
                weight = weight * (np.where(high, 1.0, -1.0) if a == axis
                                   else np.where(high, t[a], 1 - t[a]))
            derivatives.append(np.einsum("k,nkd->nd", weight, c))
        total += simpson[t[0]] * simpson[t[1]] * simpson[t[2]] * triple(*derivatives)
    corners = [triple(c[:, b] - c[:, a], c[:, d] - c[:, a], c[:, e] - c[:, a])
               for a, b, d, e in HEX_FRAMES]
    return total, np.min(corners, axis=0)


def scaled_jacobians(p, cells):
    """Verdict's (VTK's) scaled Jacobian of each hexahedron: the smallest over
    its corners and its centre's principal axes of the determinant over the
    three lengths."""
    c = p[cells]

    def scaled(a, b, d):
        lengths = np.linalg.norm(a, axis=1) * np.linalg.norm(b, axis=1) * np.linalg.norm(d, axis=1)
        return triple(a, b, d) / lengths
    values = [scaled(c[:, b] - c[:, a], c[:, d] - c[:, a], c[:, e] - c[:, a])
              for a, b, d, e in HEX_FRAMES]
    axes = [c[:, [1, 2, 5, 6]].sum(1) - c[:, [0, 3, 4, 7]].sum(1),
            c[:, [2, 3, 6, 7]].sum(1) - c[:, [0, 1, 4, 5]].sum(1),
            c[:, [4, 5, 6, 7]].sum(1) - c[:, [0, 1, 2, 3]].sum(1)]
    values.append(scaled(*axes))
    return np.min(values, axis=0)


def signed_volumes(p, cells, kind):
    if kind == "hexahedron":
        return hex_volumes(p, cells)
    total = np.zeros(len(cells))
    smallest = np.full(len(cells), np.inf)
    for t in TETS[kind]:
        c = p[cells[:, list(t)]]
        vol = np.einsum("ij,ij->i", np.cross(c[:, 1] - c[:, 0], c[:, 2] - c[:, 0]),
                        c[:, 3] - c[:, 0]) / 6
        total += vol
        smallest = np.minimum(smallest, vol)
    return total, smallest


def dihedral_range(p, tets):
    angles = []
    for i, j, k, l in [(0, 1, 2, 3), (0, 2, 1, 3), (0, 3, 1, 2), (1, 2, 0, 3), (1, 3, 0, 2),
                       (2, 3, 0, 1)]:
        e = p[tets[:, j]] - p[tets[:, i]]
        n1 = np.cross(e, p[tets[:, k]] - p[tets[:, i]])
        n2 = np.cross(e, p[tets[:, l]] - p[tets[:, i]])
        cos = np.einsum("ij,ij->i", n1, n2) / np.linalg.norm(n1, axis=1) / np.linalg.norm(n2, axis=1)
        angles.append(np.degrees(np.arccos(np.clip(cos, -1, 1))))
    angles = np.concatenate(angles)
    return angles.min(), angles.max()


def polygon_area_normal(q):
    """Vector area of a planar polygon (right-hand normal times its area)."""
    s = np.zeros(3)
    for i in range(len(q)):
        s += np.cross(q[i], q[(i + 1) % len(q)])
    return s / 2


# --- the check of one mesh --------------------------------------------------

def check(name, v, options, path, stderr):
    where = f"{name} {' '.join(options)}"
    mesh = meshio.read(path)
    place = Placement(v, options)
    vox = place.voxels(mesh.points.astype(np.float64))  # points in voxel units
    if len({tuple(np.round(q, 9)) for q in vox}) != len(vox):
        fail(f"{where}: two points at one place (a point not shared)")
    materials = mesh.cell_data["material"]
    tags = mesh.cell_data.get("boundary", [np.zeros(len(b.data)) for b in mesh.cells])
    # The tags' names hold a '/' ("1/void"); the box's side names ("left") that
    # --boundaries=sides adds for the `side` array number another array.
    tag_name = {int(np.ravel(value)[0]): n for n, value in mesh.field_data.items() if "/" in n}
    kinds = Counter()
    covered = 0.0
    faces = defaultdict(list)  # sorted points -> [(ordered points, cell label)]
    tet_blocks = []
    hex_blocks = []
    boundary = []
    for block, labels, block_tags in zip(mesh.cells, materials, tags):
        labels = np.ravel(labels)
        block_tags = np.ravel(block_tags)
        if block.type in ("triangle", "quad"):
            for pts, tag in zip(block.data, block_tags):
                boundary.append((tuple(pts), tag_name.get(int(tag), "?")))
            continue
        if block.type not in FACES:
            fail(f"{where}: a cell of kind {block.type}")
            continue
        kinds[block.type] += len(block.data)
        if block.type == "tetra":
            tet_blocks.append(block.data)
        if block.type == "hexahedron":
            hex_blocks.append(block.data)
        _, smallest = signed_volumes(mesh.points.astype(np.float64), block.data, block.type)
        if (smallest <= 1e-12).any():
            fail(f"{where}: a {block.type} with no positive volume")
            break
        # In voxels: the flip of the rows back turns every volume round.
        total, _ = signed_volumes(vox, block.data, block.type)
        covered += abs(total).sum()
        for cell, label in zip(block.data, labels):
            centre = vox[cell].mean(0)
            if label_at(v, centre) != int(label):
                fail(f"{where}: a cell of material {label} over label {label_at(v, centre)}")
                break
            for face in FACES[block.type]:
                pts = tuple(int(cell[i]) for i in face)
                faces[tuple(sorted(pts))].append((pts, int(label)))
    voxels = int((v > 0).sum())
    if abs(covered - voxels) > 1e-6 * max(1, voxels):
        fail(f"{where}: the cells cover {covered} voxels, not {voxels}")
    want_kinds = {"tet": {"tetra"}, "mixed": {"hexahedron", "pyramid", "tetra"},
                  "hex": {"hexahedron"}}
    if not set(kinds) <= want_kinds[option(options, "--conforming", "")]:
        fail(f"{where}: cells of kinds {sorted(kinds)}")

    # Faces: shared by two cells with the same points, or on the region's
    # outside; a face between two materials is a boundary too.
    outer_faces = {}
    for key, uses in faces.items():
        if len(uses) > 2:
            fail(f"{where}: a face of {len(uses)} cells")
            return
        if len(uses) == 2:
            (a, la), (b, lb) = uses
            if sorted(a) != sorted(b) or tuple(reversed(a)) not in rotations(b):
                fail(f"{where}: a shared face met the same way round by both cells")
                return
            if la != lb:
                outer_faces[key] = uses
            continue
        pts, label = uses[0]
        q = vox[list(pts)]
        n = polygon_area_normal(q) * (-1 if place.y_up else 1)  # outwards, in voxels
        centre = q.mean(0) + n / np.linalg.norm(n) * 0.25
        if label_at(v, centre) > 0:
            fail(f"{where}: a face of one cell with label {label_at(v, centre)} across, "
                 f"at {q.mean(0)}")
            return
        outer_faces[key] = uses
    if "--boundaries" not in " ".join(options):
        return
    sides = "--boundaries=sides" in options
    area = Counter()
    for pts, tag in boundary:
        key = tuple(sorted(pts))
        if key not in outer_faces:
            fail(f"{where}: boundary face {tag} is no whole face between two regions")
            return
        owner = [label for p, label in outer_faces[key] if tuple(p) in rotations(pts)]
        if len(owner) != 1:
            fail(f"{where}: boundary face {tag} runs clockwise seen from every cell it bounds")
            return
        q = vox[list(pts)]
        n = polygon_area_normal(q)
        if place.y_up:
            n = -n
        inner = tag.split("/")[0]
        outside = label_at(v, q.mean(0) + n / np.linalg.norm(n) * 0.25)
        if inner != str(owner[0]):
            fail(f"{where}: face {tag} owned by a cell of material {owner[0]}")
            return
        across = tag.split("/")[1]
        if (outside > 0 and across != str(outside)) or (outside == 0 and across != "void") or (
                outside == -1 and across not in (SIDES if sides else ["void"])):
            fail(f"{where}: face {tag} with label {outside} across")
            return
        area[tag] += np.linalg.norm(n)
    want = expected_faces(v, sides)
    got = {t: round(a, 6) for t, a in area.items()}
    if got != {t: float(c) for t, c in want.items()}:
        fail(f"{where}: boundary areas {sorted(got.items())}, voxel faces {sorted(want.items())}")
    covered_keys = {tuple(sorted(p)) for p, _ in boundary}
    if covered_keys != set(outer_faces):
        fail(f"{where}: {len(set(outer_faces) - covered_keys)} region faces with no boundary face")

    if option(options, "--conforming", "") == "hex" and hex_blocks:
        values = scaled_jacobians(mesh.points.astype(np.float64), np.concatenate(hex_blocks))
        said = re.search(r"scaled Jacobian ([\d.]+) to ([\d.]+)", stderr)
        if not said:
            fail(f"{where}: no scaled Jacobians reported: {stderr}")
        elif (abs(float(said.group(1)) - values.min()) > 0.001
              or abs(float(said.group(2)) - values.max()) > 0.001):
            fail(f"{where}: reported scaled Jacobians {said.groups()}, the file's "
                 f"{values.min():.3f} to {values.max():.3f}")
        if not 0 < values.min():
            fail(f"{where}: a scaled Jacobian of {values.min()}")

    if tet_blocks:
        tets = np.concatenate(tet_blocks)
        low, high = dihedral_range(mesh.points.astype(np.float64), tets)
        said = re.search(r"dihedral angles ([\d.]+) to ([\d.]+) degrees", stderr)
        if not said:
            fail(f"{where}: no dihedral angles reported: {stderr}")
        elif abs(float(said.group(1)) - low) > 0.01 or abs(float(said.group(2)) - high) > 0.01:
            fail(f"{where}: reported angles {said.groups()}, the file's {low:.2f} to {high:.2f}")
        if not 0 < low <= high < 180:
            fail(f"{where}: dihedral angles {low} to {high}")
    return kinds


def rotations(pts):
    pts = tuple(pts)
    return {pts[i:] + pts[:i] for i in range(len(pts))}


def main():
    os.makedirs(WORK, exist_ok=True)
    for name, v in VOLUMES.items():
        np.save(os.path.join(WORK, f"{name}.npy"), v)
    seen = Counter()
    for name, options in CASES:
        out = os.path.join(WORK, f"{name}.vtu")
        result = run(os.path.join(WORK, f"{name}.npy"), out, *options)
        if result.returncode != 0:
            fail(f"{name} {options}: exit {result.returncode}: {result.stderr}")
            continue
        kinds = check(name, VOLUMES[name], options, out, result.stderr)
        if kinds:
            seen.update(kinds.keys())
    if set(seen) != {"tetra", "pyramid", "hexahedron"}:
        fail(f"the table made only {sorted(seen)}: it tests too little")

    # A uniform block stays one hexahedron with mixed, twelve tetrahedra with tet.
    for kind, count in (("mixed", 1), ("tet", 12)):
        out = os.path.join(WORK, "block.vtk")
        np.save(os.path.join(WORK, "block.npy"), np.ones((4, 4, 4), np.uint8))
        result = run(os.path.join(WORK, "block.npy"), out, "--conforming", kind)
        cells = sum(len(b.data) for b in meshio.read(out).cells) if result.returncode == 0 else -1
        if cells != count:
            fail(f"a uniform block with --conforming {kind}: {cells} cells, not {count}")

    # Requests that cannot be met: a message, exit 2, no file.
    for args, ext, words in ((["--conforming", "tri"], "msh", "for pictures"),
                             (["--conforming", "quad"], "inp", "for pictures")):
        out = os.path.join(WORK, "refused." + ext)
        if os.path.exists(out):
            os.remove(out)
        result = run(os.path.join(WORK, "layers.npy"), out, *args)
        if result.returncode != 2 or words not in result.stderr or os.path.exists(out):
            fail(f"{args}: exit {result.returncode}, {result.stderr!r}")

    print(f"{len(CASES)} conforming volumes checked, {len(FAILURES)} failures")
    sys.exit(1 if FAILURES else 0)


main()
