#!/usr/bin/env python3
"""Solves a steady heat problem with dolfinx (Debian's python3-dolfinx) on the
conforming volumes quadmesh-export writes for a volume of two layers
(--conforming tet|hex --boundaries=sides), read as a dolfinx user reads them:
the .vtu through meshio (a hexahedron's points then go from VTK's order into
dolfinx's own, which numbers the corners as a tensor product), the .msh
through gmsh.merge and gmshio.model_to_mesh with its physical groups as cell
and facet tags.

The volume: W x H x D voxels, the first `a` columns label 1 (conductivity 1),
the other `b` label 2 (conductivity 10). The temperature is fixed at 1 on the
box's left faces and at 0 on its right faces; every other face is insulated.
The temperature is then linear in x within each layer, which linear
tetrahedra and trilinear hexahedra (whatever their shape) reproduce exactly
on a conforming mesh whose faces follow the interface, so the heat flow
through the right faces must be the series-resistance value

    q = (1 - 0) / (a / k1 + b / k2) * (H * D)   (in the file's units)

to 1e-9 relative, and the fixed faces must cover the box's sides (H * D
each). A hanging point, a face left out of a tag, a cell of the wrong
material or a misplaced coordinate changes one of them.

From the .vtu the cells' materials and the faces' tags ("1/left", "2/right")
are matched to dolfinx's cells and boundary facets by their centres. From the
.msh they come as gmshio gives them: a cell's tag its material's group, a
facet's the least of its groups', which for a face on the box is its side's
("left", "right"; its pair's "1/left" is the other group it is in).

Usage: heat_layers_check.py QUADMESH_EXPORT SCRATCH_FOLDER
Exits 0 when every flow matches, 1 when not, 2 when it cannot run.
"""

import logging
import os
import subprocess
import sys

try:
    import gmsh
    import meshio
    import numpy as np
    import ufl
    from dolfinx import fem
    from dolfinx.cpp.io import perm_vtk
    from dolfinx.fem.petsc import LinearProblem
    from dolfinx.io import gmshio
    from dolfinx.mesh import (CellType, compute_midpoints, create_mesh,
                              locate_entities_boundary, meshtags)
    from mpi4py import MPI
    from petsc4py import PETSc
except ImportError as error:
    print(f"heat_layers_check: cannot import {error.name}; install python3-dolfinx, "
          "python3-gmsh and python3-meshio", file=sys.stderr)
    sys.exit(2)

CONDUCTIVITY = {1: 1.0, 2: 10.0}
TOLERANCE = 1e-9
LEFT, RIGHT = 1, 2  # the facet tags the solve fixes

# (name, W, H, D, a: the first column of label 2, placement options)
VOLUMES = [
    ("layers", 12, 8, 8, 5, []),
    ("layers_placed", 11, 6, 9, 3, ["--y-up", "--pixel-size", "0.5,2,0.25", "--origin", "1,-3,2"]),
]

# (--conforming kind, file extension)
MESHES = [("tet", ".vtu"), ("hex", ".vtu"), ("tet", ".msh"), ("hex", ".msh")]

# meshio's cell kind -> (its boundary faces' kind, dolfinx's cell, corners)
SOLIDS = {"tetra": ("triangle", CellType.tetrahedron, 4),
          "hexahedron": ("quad", CellType.hexahedron, 8)}


def key(point):
    return tuple(np.round(point, 7))


def per_cell(domain, cells, values):
    """A piecewise-constant function: values[i] on dolfinx's cell cells[i]."""
    function = fem.Function(fem.FunctionSpace(domain, ("DG", 0)))
    function.x.array[function.function_space.dofmap.list.array[cells]] = values
    return function


def read_vtu(path):
    """dolfinx's mesh, the conductivity, the facet tags LEFT and RIGHT."""
    mesh = meshio.read(path)
    kinds = {b.type for b in mesh.cells}
    solids = kinds & set(SOLIDS)
    if len(solids) != 1 or kinds - solids - {SOLIDS[min(solids)][0]}:
        raise ValueError(f"cells of kinds {sorted(kinds)}, not one solid kind with its faces")
    solid = solids.pop()
    face, cell_type, corners = SOLIDS[solid]
    cells = np.concatenate([b.data for b in mesh.cells if b.type == solid])
    materials = np.concatenate([np.ravel(m) for b, m in zip(mesh.cells, mesh.cell_data["material"])
                                if b.type == solid])
    points = mesh.points.astype(np.float64)
    material_at = {key(points[c].mean(0)): int(m) for c, m in zip(cells, materials)}
    # The field data names the boundary tags ("1/left") and, apart, the values
    # of the "side" array ("left"): the same numbers in two namings.
    name_of = {int(np.ravel(v)[0]): n for n, v in mesh.field_data.items() if "/" in n}
    tag_at = {}
    for block, tags in zip(mesh.cells, mesh.cell_data["boundary"]):
        if block.type == face:
            for f, tag in zip(block.data, np.ravel(tags)):
                tag_at[key(points[f].mean(0))] = name_of[int(tag)]

    # dolfinx takes its cells' corners in its own order, not VTK's.
    cells = cells[:, perm_vtk(cell_type, corners)]
    element = ufl.Mesh(ufl.VectorElement("Lagrange", cell_type.name, 1))
    domain = create_mesh(MPI.COMM_WORLD, cells.astype(np.int64), points, element)
    local = np.arange(domain.topology.index_map(3).size_local, dtype=np.int32)
    k = per_cell(domain, local, [CONDUCTIVITY[material_at[key(c)]]
                          for c in compute_midpoints(domain, 3, local)])

    domain.topology.create_connectivity(2, 3)
    facets = locate_entities_boundary(domain, 2, lambda x: np.full(x.shape[1], True))
    names = {"1/left": LEFT, "2/right": RIGHT}
    values = []
    for centre in compute_midpoints(domain, 2, facets):
        if key(centre) not in tag_at:
            raise ValueError(f"a boundary facet at {centre} with no face in the file")
        values.append(names.get(tag_at[key(centre)], 3))
    return domain, k, meshtags(domain, 2, facets, np.array(values, dtype=np.int32))


def read_msh(path):
    """As read_vtu, through Gmsh's reader and dolfinx's gmshio."""
    gmsh.clear()
    gmsh.merge(path)
    groups = {(dim, gmsh.model.getPhysicalName(dim, tag)): tag
              for dim, tag in gmsh.model.getPhysicalGroups()}
    domain, cell_tags, facet_tags = gmshio.model_to_mesh(gmsh.model, MPI.COMM_WORLD, 0, gdim=3)
    conductivity_of = {groups[(3, str(m))]: k for m, k in CONDUCTIVITY.items()
                       if (3, str(m)) in groups}
    if set(np.unique(cell_tags.values)) != set(conductivity_of):
        raise ValueError(f"cell groups {sorted(set(cell_tags.values))}, the materials' "
                         f"{sorted(conductivity_of)} (groups {sorted(groups)})")
    if len(cell_tags.indices) != domain.topology.index_map(3).size_local:
        raise ValueError(f"{len(cell_tags.indices)} cells in a material's group, of "
                         f"{domain.topology.index_map(3).size_local}")
    k = per_cell(domain, cell_tags.indices, [conductivity_of[t] for t in cell_tags.values])
    renumber = {groups.get((2, "left")): LEFT, groups.get((2, "right")): RIGHT}
    if None in renumber:
        raise ValueError(f"no surface groups left and right (groups {sorted(groups)})")
    values = np.array([renumber.get(t, 3) for t in facet_tags.values], dtype=np.int32)
    return domain, k, meshtags(domain, 2, facet_tags.indices, values)


def solve(domain, k, facet_tags):
    """The heat flow out through the RIGHT facets; the LEFT and RIGHT areas."""
    V = fem.FunctionSpace(domain, ("Lagrange", 1))
    bcs = [fem.dirichletbc(PETSc.ScalarType(t), fem.locate_dofs_topological(V, 2, facet_tags.find(i)), V)
           for i, t in ((LEFT, 1.0), (RIGHT, 0.0))]
    u, v = ufl.TrialFunction(V), ufl.TestFunction(V)
    a = k * ufl.dot(ufl.grad(u), ufl.grad(v)) * ufl.dx
    L = fem.Constant(domain, PETSc.ScalarType(0)) * v * ufl.dx
    T = LinearProblem(a, L, bcs=bcs, petsc_options={"ksp_type": "preonly", "pc_type": "lu"}).solve()
    ds = ufl.Measure("ds", domain=domain, subdomain_data=facet_tags)
    n = ufl.FacetNormal(domain)
    one = fem.Constant(domain, PETSc.ScalarType(1))
    flow = fem.assemble_scalar(fem.form(-k * ufl.dot(ufl.grad(T), n) * ds(RIGHT)))
    areas = [fem.assemble_scalar(fem.form(one * ds(i))) for i in (LEFT, RIGHT)]
    return flow, areas


def main():
    program, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    # dolfinx compiles its forms at the first use and logs every compiler call.
    logging.getLogger().setLevel(logging.WARNING)
    failures = 0
    for name, w, h, d, a, placement in VOLUMES:
        v = np.full((d, h, w), 2, np.uint8)
        v[:, :, :a] = 1
        volume = os.path.join(scratch, name + ".npy")
        np.save(volume, v)
        spacing = [1.0, 1.0, 1.0]
        if "--pixel-size" in placement:
            spacing = [float(s) for s in placement[placement.index("--pixel-size") + 1].split(",")]
        sx, sy, sz = spacing
        want = 1.0 / (a * sx / CONDUCTIVITY[1] + (w - a) * sx / CONDUCTIVITY[2]) * (h * sy * d * sz)
        side = h * sy * d * sz
        for kind, extension in MESHES:
            label = f"{name}.{kind}{extension}"
            path = os.path.join(scratch, label)
            run = subprocess.run([program, volume, path, "--conforming", kind, "--boundaries=sides",
                                  *placement], capture_output=True, text=True)
            if run.returncode != 0:
                print(f"FAIL: {label}: {run.stderr.strip()}")
                failures += 1
                continue
            try:
                got, areas = solve(*(read_vtu(path) if extension == ".vtu" else read_msh(path)))
            except Exception as error:  # a reader refusing the file is a finding
                print(f"FAIL: {label}: {error!r}")
                failures += 1
                continue
            ok = (abs(got - want) <= TOLERANCE * abs(want)
                  and all(abs(s - side) <= TOLERANCE * side for s in areas))
            print(f"{'ok' if ok else 'FAIL'}: {label}: heat flow {got:.12g}, series value "
                  f"{want:.12g}; fixed areas {areas[0]:.12g}, {areas[1]:.12g} of {side:.12g}")
            failures += 0 if ok else 1
    gmsh.finalize()
    sys.exit(1 if failures else 0)


main()
