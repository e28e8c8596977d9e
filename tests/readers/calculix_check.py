#!/usr/bin/env python3
"""Runs CalculiX (Debian's calculix-ccx, the program ccx) on the Abaqus input
quadmesh-export writes for pictures of vertical stripes of two or three
materials, and finds the values of resistances and springs in series.

The file is given to ccx as written, with a step appended: the boundary
conditions name the node sets the export writes for the picture's sides
(LEFT, RIGHT, TOP, BOTTOM, whatever material touches them), and a pressure
the element surface of its right side (RIGHT). The materials and their
properties come from a material table (--materials=FILE, a row a stripe with
E, nu and k), which the export writes as each material's *ELASTIC and
*CONDUCTIVITY cards; one deck of --materials alone runs on the placeholder
properties the export writes without a table, as a user would run it first.

- heat: a steady heat transfer step, the temperature fixed at 1 on the left
  side's nodes and at 0 on the right side's; every other border is insulated.
  The heat flow into the left side (ccx's RFL total) must be
      q = (1 - 0) * H / sum(w_i / k_i)
  for stripes of widths w_i and conductivities k_i over a height H (the
  section's thickness is 1).
- static: the left side's nodes held, the right side's moved by d in x (and
  held in y), Poisson's ratio 0: the reaction in x on the right side (ccx's RF
  total) must be the series stiffness's
      F = d * H / sum(w_i / E_i).

- pressure: the left side's nodes held, a pressure p on the element surface
  RIGHT (its faces push into the cells beside the right side): the reaction
  in x on the left side must be F = p * H. A face missing, listed twice or
  on the wrong side of its cell changes it.
- axisymmetric (--elements=axisymmetric, x the radius: on the picture placed
  at x >= 0 only): the stripes are rings; their top side's nodes held, their
  bottom side's moved by d along the axis (and held in r), Poisson's ratio 0:
  the rings carry the pull in parallel, and the axial reaction on the bottom
  sides (summed over their nodes, each once) must be
      F = sin(2 degrees) * d / H * sum(E_i * (r_{i+1}^2 - r_i^2) / 2),
  CalculiX's forces being those of the solid it turns the model into: a
  2-degree wedge with flat sides (each node turned by 1 degree either way),
  whose ring of radii r0 < r1 has the cross-section sin(2 degrees) * (r1^2 -
  r0^2) / 2.

Bilinear quadrilaterals and linear triangles reproduce all of them exactly on a mesh
without hanging nodes whose edges follow the interfaces (CalculiX, like most
solvers, ties no hanging node to its neighbours): the single-pixel mesh and the
conforming ones, the check asks for 1e-6 relative. A node set that misses a
node, a cell in the wrong set, a misplaced coordinate or a card CalculiX
refuses changes the result or stops the run.

Usage: calculix_check.py QUADMESH_EXPORT SCRATCH_FOLDER
Exits 0 when every value matches, 1 when not, 77 (skipped) when ccx is not
installed (the test command installs calculix-ccx, so there it runs).
"""

import math
import os
import shutil
import subprocess
import sys
from dataclasses import dataclass

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmp_file import write_bmp  # noqa: E402

SKIPPED = 77
TOLERANCE = 1e-6
T_LEFT, T_RIGHT = 1.0, 0.0
PULL = 0.01  # the right side's displacement, in the file's units
PRESSURE = 0.5  # on the right side's faces

# Colours as 0x00BBGGRR: the materials are numbered in that order, so the
# stripes from left to right are materials 1, 2, 3.
STRIPE_COLOURS = [0x0000FF, 0x00FF00, 0xFF0000]
CONDUCTIVITY = [1.0, 10.0, 4.0]
MODULUS = [1000.0, 10000.0, 4000.0]


@dataclass
class Stripes:
    name: str
    side: int        # pixels
    widths: list     # the stripes' widths in pixels, from the left
    placement: list  # --y-up, --pixel-size and --origin options

    def pixel_size(self):
        for i, word in enumerate(self.placement):
            if word == "--pixel-size":
                return float(self.placement[i + 1])
        return 1.0

    def colour_at(self, x):
        edge = 0
        for width, colour in zip(self.widths, STRIPE_COLOURS):
            edge += width
            if x < edge:
                return colour
        raise ValueError(f"column {x} is past the stripes")

    def series(self, values):
        """H / sum(w_i / v_i), in the file's units."""
        size = self.pixel_size()
        return self.side * size / sum(w * size / v for w, v in zip(self.widths, values))


# Interfaces at columns that are no power of two, so that blocks of several
# sizes meet along them; once in physical units with y up.
PICTURES = [
    Stripes("stripes16", 16, [6, 10], []),
    Stripes("stripes32_placed", 32, [5, 14, 13],
            ["--y-up", "--pixel-size", "0.25", "--origin", "-2,5"]),
]

# Meshes without hanging nodes: single pixels, and the conforming
# quadrilaterals and triangles; once as plane-strain elements (with
# Poisson's ratio 0 they give the plane-stress values).
MESHES = [
    ("pixels", ["--max-cell", "1"]),
    ("conforming_quad", ["--conforming", "quad"]),
    ("conforming_tri", ["--conforming", "tri"]),
    ("conforming_quad_plane_strain", ["--conforming", "quad", "--elements=plane-strain"]),
]
AXISYMMETRIC_MESHES = [
    ("pixels_axisymmetric", ["--max-cell", "1", "--elements=axisymmetric"]),
    ("conforming_tri_axisymmetric", ["--conforming", "tri", "--elements=axisymmetric"]),
]
AXISYMMETRIC_WEDGE = math.sin(math.pi / 90)  # the cross-section's factor: sin(2 degrees)


def material_table(picture):
    """A row a stripe: its colour, number i (from 1, left to right), name,
    and properties: Poisson's ratio 0, so that the stripes pull as springs;
    a density, expansion and specific heat too, whose cards the steady steps
    take without using them."""
    rows = zip(STRIPE_COLOURS[:len(picture.widths)], MODULUS, CONDUCTIVITY)
    return "".join(f"#{c & 0xFF:02X}{c >> 8 & 0xFF:02X}{c >> 16 & 0xFF:02X} {i} stripe_{i} "
                   f"E={e!r} nu=0 k={k!r} rho=7.85e-9 alpha=1.2e-5 c=4.6e8\n"
                   for i, (c, e, k) in enumerate(rows, 1))


def export_inp(program, picture, mesh_options, scratch, label, own_properties=True):
    """The file, its materials from the stripes' table, or (without their own
    properties) numbered by colour."""
    bmp = os.path.join(scratch, picture.name + ".bmp")
    write_bmp(bmp, picture.side, lambda x, y: picture.colour_at(x))
    materials = "--materials"
    if own_properties:
        table = os.path.join(scratch, picture.name + ".table.txt")
        with open(table, "w", encoding="ascii") as out:
            out.write(material_table(picture))
        materials += "=" + table
    path = os.path.join(scratch, label + ".inp")
    command = [program, "--boundaries=sides", materials, *mesh_options, *picture.placement,
               bmp, path]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed: {run.stderr.strip()}")
    with open(path, encoding="ascii") as text:
        return text.read()


def heat_step():
    left, right = "LEFT", "RIGHT"
    return ("*STEP\n*HEAT TRANSFER, STEADY STATE\n*BOUNDARY\n"
            f"{left}, 11, 11, {T_LEFT!r}\n{right}, 11, 11, {T_RIGHT!r}\n"
            f"*NODE PRINT, NSET={left}, TOTALS=ONLY\nRFL\n*END STEP\n")


def static_step():
    left, right = "LEFT", "RIGHT"
    return ("*STEP\n*STATIC\n*BOUNDARY\n"
            f"{left}, 1, 2, 0.\n{right}, 1, 1, {PULL!r}\n{right}, 2, 2, 0.\n"
            f"*NODE PRINT, NSET={right}, TOTALS=ONLY\nRF\n*END STEP\n")


def pressure_step():
    """The left side held, a pressure on the right side's element faces."""
    return ("*STEP\n*STATIC\n*BOUNDARY\nLEFT, 1, 2, 0.\n"
            f"*DSLOAD\nRIGHT, P, {PRESSURE!r}\n"
            "*NODE PRINT, NSET=LEFT, TOTALS=ONLY\nRF\n*END STEP\n")


def axial_step():
    """The rings' top side held, their bottom side (y = H, the last row)
    moved along the axis; its nodes' reactions printed."""
    return ("*STEP\n*STATIC\n*BOUNDARY\nTOP, 1, 2, 0.\n"
            f"BOTTOM, 1, 1, 0.\nBOTTOM, 2, 2, {PULL!r}\n"
            "*NODE PRINT, NSET=BOTTOM\nRF\n*END STEP\n")


def run_ccx(deck, scratch, job):
    """ccx's .dat file, as lines without their blanks around."""
    with open(os.path.join(scratch, job + ".inp"), "w", encoding="ascii") as out:
        out.write(deck)
    environment = dict(os.environ, OMP_NUM_THREADS="1", CCX_NPROC_EQUATION_SOLVER="1")
    run = subprocess.run(["ccx", "-i", job], cwd=scratch, capture_output=True, text=True,
                         env=environment, timeout=240)
    errors = [line.strip() for line in run.stdout.splitlines() if "*ERROR" in line]
    if run.returncode != 0 or errors:
        raise RuntimeError(f"ccx stopped (status {run.returncode}): "
                           + "; ".join(errors or run.stdout.splitlines()[-5:]))
    with open(os.path.join(scratch, job + ".dat"), encoding="ascii") as dat:
        return [line.strip() for line in dat]


def first_total(lines):
    """The first total ccx printed: its x component, or the heat."""
    for i, line in enumerate(lines):
        if line.startswith("total"):
            values = next(v for v in lines[i + 1:] if v)
            return float(values.split()[0])
    raise RuntimeError("the .dat file holds no total")


def axial_reaction(lines):
    """The sum of the printed nodes' y reactions, each node once."""
    by_node = {}
    for line in lines:
        words = line.split()
        if len(words) == 4 and words[0].isdigit():
            by_node[int(words[0])] = float(words[2])
    return sum(by_node.values())


def check(written, picture, scratch, label, own_properties=True):
    """The mismatches of ccx's heat flow and reaction against the hand values."""
    stripes = len(picture.widths)
    conductivity = CONDUCTIVITY[:stripes] if own_properties else [1.0] * stripes
    modulus = MODULUS[:stripes] if own_properties else [1.0] * stripes
    deck = written
    problems = []
    flow = first_total(run_ccx(deck + heat_step(), scratch, label + ".heat"))
    want_flow = (T_LEFT - T_RIGHT) * picture.series(conductivity)
    if abs(flow - want_flow) > TOLERANCE * want_flow:
        problems.append(f"heat flow {flow!r}, expected {want_flow!r}")
    report = f"{label}: heat flow {flow:.9g} (by hand {want_flow:.9g})"
    if own_properties:  # the placeholders' Poisson's ratio is not 0
        force = first_total(run_ccx(deck + static_step(), scratch, label + ".static"))
        want_force = PULL * picture.series(modulus)
        if abs(force - want_force) > TOLERANCE * want_force:
            problems.append(f"reaction {force!r}, expected {want_force!r}")
        report += f", reaction {force:.9g} (by hand {want_force:.9g})"
        pushed = first_total(run_ccx(deck + pressure_step(), scratch, label + ".pressure"))
        want_push = PRESSURE * picture.side * picture.pixel_size()
        if abs(pushed - want_push) > TOLERANCE * want_push:
            problems.append(f"reaction to the pressure {pushed!r}, expected {want_push!r}")
        report += f", reaction to the pressure {pushed:.9g} (by hand {want_push:.9g})"
    print(report)
    return problems


def check_axisymmetric(written, picture, scratch, label):
    """The mismatch of ccx's axial reaction on the rings against the hand value."""
    force = axial_reaction(run_ccx(written + axial_step(), scratch, label + ".axial"))
    size, edges = picture.pixel_size(), [0]
    for width in picture.widths:
        edges.append(edges[-1] + width * size)
    height = picture.side * size
    want = AXISYMMETRIC_WEDGE * PULL / height * sum(
        e * (r1 * r1 - r0 * r0) / 2 for e, r0, r1 in zip(MODULUS, edges, edges[1:]))
    print(f"{label}: axial reaction {force:.9g} (by hand {want:.9g})")
    return [] if abs(force - want) <= TOLERANCE * want else [
        f"axial reaction {force!r}, expected {want!r}"]


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    if shutil.which("ccx") is None:
        print("calculix_check: SKIPPED: ccx is not installed (install calculix-ccx)",
              file=sys.stderr)
        return SKIPPED
    program, scratch = argv[1], argv[2]
    os.makedirs(scratch, exist_ok=True)
    problems = []
    for picture in PICTURES:
        for kind, mesh_options in MESHES:
            label = f"{picture.name}.{kind}"
            try:
                written = export_inp(program, picture, mesh_options, scratch, label)
                problems.extend(f"{label}: {p}" for p in check(written, picture, scratch, label))
                if picture is PICTURES[0] and kind == "pixels":  # without a table
                    placeholders = export_inp(program, picture, mesh_options, scratch,
                                              label + ".placeholders", own_properties=False)
                    problems.extend(f"{label} on placeholders: {p}" for p in
                                    check(placeholders, picture, scratch,
                                          label + ".placeholders", own_properties=False))
            except Exception as error:  # an export or a run that fails is a finding
                problems.append(f"{label}: {error!r}")
    picture = PICTURES[0]  # in pixels from the origin: every radius x >= 0
    for kind, mesh_options in AXISYMMETRIC_MESHES:
        label = f"{picture.name}.{kind}"
        try:
            written = export_inp(program, picture, mesh_options, scratch, label)
            problems.extend(f"{label}: {p}" for p in
                            check_axisymmetric(written, picture, scratch, label))
        except Exception as error:
            problems.append(f"{label}: {error!r}")
    for problem in problems:
        print("FAIL " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
