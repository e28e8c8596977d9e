#!/usr/bin/env python3
"""Solves a steady heat problem with dolfinx (Debian's python3-dolfinx) on the
MSH file quadmesh-export writes for a picture of two vertical stripes, read
as a dolfinx user reads it: gmsh.merge, then gmshio.model_to_mesh.

The picture: a side of N pixels, the first `a` columns red (material 1,
conductivity 1), the other `b` columns green (material 2, conductivity 10),
or the other way round (green first: the left side is then "2/left", the
right "1/right"). The temperature is fixed at 1 on the picture's left side
and at 0 on its right side, found by the side groups "left" and "right"
whatever material touches them; every other border is insulated. The
temperature is then linear in x within each stripe, and the heat flow across
the height H, the same through the left side, the interface "1/2" and the
right side, is the series-resistance value

    q = (1 - 0) / (a / k_a + b / k_b) * H   (a, b, H in the file's units),

which linear triangles and bilinear quadrilaterals reproduce exactly on a
mesh without hanging nodes whose edges follow the interface: the check asks
for 1e-9 relative. A segment left out of a tag, a cell in the wrong material,
a hanging node on a vertical edge or a misplaced coordinate changes it.

dolfinx takes clockwise cells too, so before solving, the cells Gmsh read must
each have a positive Jacobian and the material of the picture's colour at its
centroid (solver_input.py).

Usage: heat_stripes_check.py QUADMESH_EXPORT SCRATCH_FOLDER
       heat_stripes_check.py --own-mesh SCRATCH_FOLDER
The second form solves on meshes Gmsh makes here in the same layout (the
groups named as the export names them), to check the solving half alone.
Exits 0 when every flow matches, 1 when not, 2 when it cannot run
(python3-dolfinx or python3-gmsh missing: the test command installs them).
"""

import logging
import os
import subprocess
import sys
from dataclasses import dataclass

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    from bmp_file import write_bmp
    from solver_input import input_problems, option, to_picture
    import gmsh
    import ufl
    from dolfinx import fem
    from dolfinx.fem.petsc import LinearProblem
    from dolfinx.io import gmshio
    from mpi4py import MPI
    from petsc4py import PETSc
except ImportError as error:
    print(f"heat_stripes_check: cannot import {error.name}; install python3-dolfinx and "
          "python3-gmsh", file=sys.stderr)
    sys.exit(2)

# dolfinx compiles its forms at the first use and logs every compiler call.
logging.getLogger().setLevel(logging.WARNING)

RED, GREEN = 0x0000FF, 0x00FF00  # 0x00BBGGRR: red is material 1, green 2
PAIR_ORDER = {"left": 0, "right": 1, "top": 2, "bottom": 3}  # then the other materials
CONDUCTIVITY = {1: 1.0, 2: 10.0}
T_LEFT, T_RIGHT = 1.0, 0.0
TOLERANCE = 1e-9


@dataclass
class Stripes:
    name: str
    side: int       # pixels
    interface: int  # the first column of the right stripe
    placement: list  # --pixel-size and --origin options
    left: int = RED  # the left stripe's colour; the right one is the other

    def colour_at(self, x, y):
        right = GREEN if self.left == RED else RED
        return self.left if x < self.interface else right

    def pixel_size(self):
        return float(option(self.placement, "--pixel-size", "1"))

    def origin(self):
        return [float(v) for v in option(self.placement, "--origin", "0,0").split(",")]


# The interface at a column that is no power of two, so that blocks of several
# sizes meet along it, and once in physical units with y up.
PICTURES = [
    Stripes("stripes16", 16, 6, []),
    Stripes("stripes32_placed", 32, 11, ["--y-up", "--pixel-size", "0.25", "--origin", "-2,5"]),
    Stripes("stripes16_green_first", 16, 6, [], GREEN),
]

# Meshes without hanging nodes: single pixels (the plain quadtree mesh, cells
# all of one size), and the conforming quadrilaterals and triangles, once in
# the binary variant of the file.
MESHES = [
    ("pixels", ["--max-cell", "1"]),
    ("conforming_quad", ["--conforming", "quad"]),
    ("conforming_tri", ["--conforming", "tri"]),
    ("conforming_tri_binary", ["--conforming", "tri", "--binary"]),
]


def export_mesh(program, picture, mesh_options, scratch, label):
    bmp = os.path.join(scratch, picture.name + ".bmp")
    write_bmp(bmp, picture.side, picture.colour_at)
    path = os.path.join(scratch, label + ".msh")
    command = [program, "--boundaries=sides", "--materials", *mesh_options, *picture.placement,
               bmp, path]
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed: {run.stderr.strip()}")
    return path


def own_mesh(picture, mesh_options, scratch, label):
    """The stripes meshed by Gmsh: finer cells in the red stripe than in the
    green one, the groups named and numbered as the export's."""
    size, (x0, y0) = picture.pixel_size(), picture.origin()
    xs = [x0, x0 + picture.interface * size, x0 + picture.side * size]
    ys = [y0, y0 + picture.side * size]
    gmsh.clear()
    geo = gmsh.model.geo
    p = [[geo.addPoint(x, y, 0) for y in ys] for x in xs]
    bottom = [geo.addLine(p[0][0], p[1][0]), geo.addLine(p[1][0], p[2][0])]
    top = [geo.addLine(p[1][1], p[0][1]), geo.addLine(p[2][1], p[1][1])]
    left, middle, right = (geo.addLine(p[0][1], p[0][0]), geo.addLine(p[1][0], p[1][1]),
                           geo.addLine(p[2][0], p[2][1]))
    red = geo.addPlaneSurface([geo.addCurveLoop([bottom[0], middle, top[0], left])])
    green = geo.addPlaneSurface([geo.addCurveLoop([bottom[1], right, top[1], -middle])])
    if picture.left != RED:
        red, green = green, red
    first, second = ("1", "2") if picture.left == RED else ("2", "1")
    geo.synchronize()
    mesh = gmsh.model.mesh
    for curve, nodes in [(bottom[0], picture.interface + 1), (top[0], picture.interface + 1),
                         (bottom[1], 4), (top[1], 4), (left, 9), (middle, 9), (right, 9)]:
        mesh.setTransfiniteCurve(curve, nodes)
    for surface in (red, green):
        mesh.setTransfiniteSurface(surface)
        if "tri" not in mesh_options:
            mesh.setRecombine(2, surface)
    # The sides' groups take the tags 1 to 4, the pairs' follow in pair order.
    pairs = sorted([(f"{first}/bottom", bottom[0]), (f"{second}/bottom", bottom[1]),
                    ("1/2", middle), (f"{first}/left", left), (f"{second}/right", right),
                    (f"{first}/top", top[0]), (f"{second}/top", top[1])],
                   key=lambda pair: (pair[0].split("/")[0], PAIR_ORDER.get(pair[0].split("/")[1], 9)))
    groups = [(2, [red], 1, "#FF0000"), (2, [green], 2, "#00FF00"),
              (1, [left], 1, "left"), (1, [right], 2, "right"), (1, top, 3, "top"),
              (1, bottom, 4, "bottom")]
    groups += [(1, [curve], 5 + i, name) for i, (name, curve) in enumerate(pairs)]
    for dim, entities, tag, name in groups:
        gmsh.model.addPhysicalGroup(dim, entities, tag)
        gmsh.model.setPhysicalName(dim, tag, name)
    mesh.generate(2)
    path = os.path.join(scratch, label + ".msh")
    gmsh.option.setNumber("Mesh.Binary", 1 if "--binary" in mesh_options else 0)
    gmsh.write(path)
    return path


def gmsh_cells():
    """The cells of the model Gmsh read, each with its material's colour."""
    tags, coords, _ = gmsh.model.mesh.getNodes()
    where = dict(zip(tags.tolist(), coords.reshape(-1, 3)[:, :2].tolist()))
    colours = {1: RED, 2: GREEN}
    cells = []
    for _, group in gmsh.model.getPhysicalGroups(2):
        for entity in gmsh.model.getEntitiesForPhysicalGroup(2, group):
            for kind, _, nodes in zip(*gmsh.model.mesh.getElements(2, entity)):
                corners = 3 if int(kind) == 2 else 4
                cells.extend(([tuple(where[n]) for n in element], colours.get(group, -group))
                             for element in nodes.reshape(-1, corners).tolist())
    return cells


def read_mesh(path, picture):
    """dolfinx's mesh, cell tags, facet tags, and the 1-D groups' tags by name;
    the problems of the cells as read, before dolfinx has them."""
    gmsh.clear()
    gmsh.merge(path)
    problems = input_problems(gmsh_cells(), picture.colour_at,
                              picture.side, picture.side,
                              to_picture(picture.placement, picture.side))
    if problems:
        raise ValueError("; ".join(problems))
    tags = {gmsh.model.getPhysicalName(1, tag): tag for _, tag in gmsh.model.getPhysicalGroups(1)}
    domain, cell_tags, facet_tags = gmshio.model_to_mesh(gmsh.model, MPI.COMM_WORLD, 0, gdim=2)
    return domain, cell_tags, facet_tags, tags


def per_material(domain, cell_tags, values):
    """A piecewise-constant function: values[material] on that material's cells."""
    space = fem.FunctionSpace(domain, ("DG", 0))
    function = fem.Function(space)
    dofs = space.dofmap.list.array[cell_tags.indices]
    function.x.array[dofs] = [values.get(m, 0.0) for m in cell_tags.values]
    return function


def solve_heat(domain, cell_tags, facet_tags, tags):
    """The temperature: fixed on the sides "left" and "right", insulated elsewhere.
    dolfinx keeps one tag a facet, the least: a facet on the picture's border
    has its side's (1 to 4), not its pair's."""
    space = fem.FunctionSpace(domain, ("Lagrange", 1))
    conductivity = per_material(domain, cell_tags, CONDUCTIVITY)
    fixed = []
    for name, temperature in (("left", T_LEFT), ("right", T_RIGHT)):
        facets = facet_tags.indices[facet_tags.values == tags[name]]
        dofs = fem.locate_dofs_topological(space, 1, facets)
        fixed.append(fem.dirichletbc(PETSc.ScalarType(temperature), dofs, space))
    t, v = ufl.TrialFunction(space), ufl.TestFunction(space)
    a = conductivity * ufl.inner(ufl.grad(t), ufl.grad(v)) * ufl.dx
    source = fem.Constant(domain, PETSc.ScalarType(0.0)) * v * ufl.dx
    problem = LinearProblem(a, source, bcs=fixed,
                            petsc_options={"ksp_type": "preonly", "pc_type": "lu"})
    return problem.solve(), conductivity


def heat_flows(domain, cell_tags, facet_tags, tags, temperature, conductivity):
    """The flow into the left side, across the interface from 1 to 2, and out
    of the right side; and the length of each of the three tags' segments."""
    n = ufl.FacetNormal(domain)
    ds = ufl.Measure("ds", domain=domain, subdomain_data=facet_tags)
    dS = ufl.Measure("dS", domain=domain, subdomain_data=facet_tags)
    outward = -conductivity * ufl.dot(ufl.grad(temperature), n)
    # On an interface segment the material-1 cell is one of the two sides:
    # its outward flow is the flow from 1 into 2.
    red = per_material(domain, cell_tags, {1: 1.0})
    across = (red * outward)("+") + (red * outward)("-")
    one = fem.Constant(domain, PETSc.ScalarType(1.0))

    def total(form):
        return fem.assemble_scalar(fem.form(form))

    flows = {"left": total(-outward * ds(tags["left"])),
             "1/2": total(across * dS(tags["1/2"])),
             "right": total(outward * ds(tags["right"]))}
    lengths = {"left": total(one * ds(tags["left"])),
               "1/2": total(one("+") * dS(tags["1/2"])),
               "right": total(one * ds(tags["right"]))}
    return flows, lengths


def series_flow(picture):
    size = picture.pixel_size()
    a, b = picture.interface * size, (picture.side - picture.interface) * size
    height = picture.side * size
    k_left, k_right = ((CONDUCTIVITY[1], CONDUCTIVITY[2]) if picture.left == RED
                       else (CONDUCTIVITY[2], CONDUCTIVITY[1]))
    return (T_LEFT - T_RIGHT) / (a / k_left + b / k_right) * height


def check(path, picture):
    """The mismatches between the flows solved on the file and the hand value."""
    domain, cell_tags, facet_tags, tags = read_mesh(path, picture)
    missing = [name for name in ("left", "1/2", "right") if name not in tags]
    if missing:
        return [f"no 1-D physical group named {', '.join(missing)} (groups: {sorted(tags)})"]
    temperature, conductivity = solve_heat(domain, cell_tags, facet_tags, tags)
    flows, lengths = heat_flows(domain, cell_tags, facet_tags, tags, temperature, conductivity)
    want = series_flow(picture)
    height = picture.side * picture.pixel_size()
    problems = []
    for name, flow in flows.items():
        # From material 1 into 2: against the flow when material 1 is on the right.
        expected = -want if name == "1/2" and picture.left != RED else want
        if abs(flow - expected) > TOLERANCE * want:
            problems.append(f"heat flow through {name} is {flow!r}, expected {expected!r} "
                            f"(its segments {lengths[name]!r} long of {height!r})")
    print(f"{os.path.basename(path)}: {domain.topology.index_map(2).size_local} cells, "
          f"flows {', '.join(f'{k} {v:.12g}' for k, v in flows.items())}; by hand {want:.12g}")
    return problems


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    program, scratch = argv[1], argv[2]
    own = program == "--own-mesh"
    os.makedirs(scratch, exist_ok=True)
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    problems = []
    for picture in PICTURES:
        for kind, mesh_options in MESHES:
            label = f"{picture.name}.{kind}"
            try:
                if own:
                    path = own_mesh(picture, mesh_options, scratch, label)
                else:
                    path = export_mesh(program, picture, mesh_options, scratch, label)
                problems.extend(f"{label}: {p}" for p in check(path, picture))
            except Exception as error:  # a reader or an export that fails is a finding
                problems.append(f"{label}: {error!r}")
    gmsh.finalize()
    for problem in problems:
        print("FAIL " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
