#!/usr/bin/env python3
"""Solves a steady heat problem with dolfinx (Debian's python3-dolfinx) on the
tetrahedral .vtu quadmesh-export writes for a volume of two layers
(--conforming tet --boundaries=sides), read through meshio as a user would.

The volume: W x H x D voxels, the first `a` columns label 1 (conductivity 1),
the other `b` label 2 (conductivity 10). The temperature is fixed at 1 on the
faces tagged "1/left" and at 0 on "2/right"; every other face is insulated.
The temperature is then linear in x within each layer, which linear
tetrahedra reproduce exactly on a conforming mesh whose faces follow the
interface, so the heat flow through "2/right" must be the series-resistance
value

    q = (1 - 0) / (a / k1 + b / k2) * (H * D)   (in the file's units)

to 1e-9 relative. A hanging point, a face left out of a tag, a cell of the
wrong material or a misplaced coordinate changes it. The cells' materials and
the faces' tags come from the file: each dolfinx cell and boundary facet is
matched to the file's by its centre.

Usage: heat_layers_check.py QUADMESH_EXPORT SCRATCH_FOLDER
Exits 0 when every flow matches, 1 when not, 2 when it cannot run.
"""

import logging
import os
import subprocess
import sys

try:
    import meshio
    import numpy as np
    import ufl
    from dolfinx import fem
    from dolfinx.fem.petsc import LinearProblem
    from dolfinx.mesh import (compute_midpoints, create_mesh, locate_entities_boundary,
                              meshtags)
    from mpi4py import MPI
    from petsc4py import PETSc
except ImportError as error:
    print(f"heat_layers_check: cannot import {error.name}; install python3-dolfinx and "
          "python3-meshio", file=sys.stderr)
    sys.exit(2)

logging.getLogger().setLevel(logging.WARNING)

CONDUCTIVITY = {1: 1.0, 2: 10.0}
TOLERANCE = 1e-9

# (name, W, H, D, a: the first column of label 2, placement options)
VOLUMES = [
    ("layers", 12, 8, 8, 5, []),
    ("layers_placed", 11, 6, 9, 3, ["--y-up", "--pixel-size", "0.5,2,0.25", "--origin", "1,-3,2"]),
]


def key(point):
    return tuple(np.round(point, 7))


def solve(path):
    mesh = meshio.read(path)
    tets = np.concatenate([b.data for b in mesh.cells if b.type == "tetra"])
    materials = np.concatenate([np.ravel(m) for b, m in zip(mesh.cells, mesh.cell_data["material"])
                                if b.type == "tetra"])
    if sum(len(b.data) for b in mesh.cells if b.type not in ("tetra", "triangle")):
        raise ValueError("cells other than tetrahedra and triangles")
    points = mesh.points.astype(np.float64)
    material_at = {key(points[t].mean(0)): int(m) for t, m in zip(tets, materials)}
    # Tag names hold a '/'; the side names ("left") number the `side` array.
    name_of = {int(np.ravel(v)[0]): n for n, v in mesh.field_data.items() if "/" in n}
    tag_at = {}
    for block, tags in zip(mesh.cells, mesh.cell_data["boundary"]):
        if block.type == "triangle":
            for tri, tag in zip(block.data, np.ravel(tags)):
                tag_at[key(points[tri].mean(0))] = name_of[int(tag)]

    element = ufl.Mesh(ufl.VectorElement("Lagrange", ufl.tetrahedron, 1))
    domain = create_mesh(MPI.COMM_WORLD, tets.astype(np.int64), points, element)
    cells = np.arange(domain.topology.index_map(3).size_local, dtype=np.int32)
    k = fem.Function(fem.FunctionSpace(domain, ("DG", 0)))
    for cell, centre in zip(cells, compute_midpoints(domain, 3, cells)):
        k.x.array[k.function_space.dofmap.cell_dofs(cell)[0]] = CONDUCTIVITY[material_at[key(centre)]]

    domain.topology.create_connectivity(2, 3)
    facets = locate_entities_boundary(domain, 2, lambda x: np.full(x.shape[1], True))
    names = {"1/left": 1, "2/right": 2}
    values = []
    for centre in compute_midpoints(domain, 2, facets):
        if key(centre) not in tag_at:
            raise ValueError(f"a boundary facet at {centre} with no face in the file")
        values.append(names.get(tag_at[key(centre)], 3))
    facet_tags = meshtags(domain, 2, facets, np.array(values, dtype=np.int32))

    V = fem.FunctionSpace(domain, ("Lagrange", 1))
    bcs = [fem.dirichletbc(PETSc.ScalarType(t), fem.locate_dofs_topological(V, 2, facet_tags.find(i)), V)
           for i, t in ((1, 1.0), (2, 0.0))]
    u, v = ufl.TrialFunction(V), ufl.TestFunction(V)
    a = k * ufl.dot(ufl.grad(u), ufl.grad(v)) * ufl.dx
    L = fem.Constant(domain, PETSc.ScalarType(0)) * v * ufl.dx
    T = LinearProblem(a, L, bcs=bcs, petsc_options={"ksp_type": "preonly", "pc_type": "lu"}).solve()
    ds = ufl.Measure("ds", domain=domain, subdomain_data=facet_tags)
    n = ufl.FacetNormal(domain)
    return fem.assemble_scalar(fem.form(-k * ufl.dot(ufl.grad(T), n) * ds(2)))


def main():
    program, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(scratch, exist_ok=True)
    failures = 0
    for name, w, h, d, a, placement in VOLUMES:
        v = np.full((d, h, w), 2, np.uint8)
        v[:, :, :a] = 1
        volume = os.path.join(scratch, name + ".npy")
        np.save(volume, v)
        path = os.path.join(scratch, name + ".vtu")
        run = subprocess.run([program, volume, path, "--conforming", "tet", "--boundaries=sides",
                              *placement], capture_output=True, text=True)
        if run.returncode != 0:
            print(f"FAIL: {name}: {run.stderr.strip()}")
            failures += 1
            continue
        spacing = [1.0, 1.0, 1.0]
        if "--pixel-size" in placement:
            spacing = [float(s) for s in placement[placement.index("--pixel-size") + 1].split(",")]
        sx, sy, sz = spacing
        want = 1.0 / (a * sx / CONDUCTIVITY[1] + (w - a) * sx / CONDUCTIVITY[2]) * (h * sy * d * sz)
        try:
            got = solve(path)
        except (ValueError, KeyError) as error:
            print(f"FAIL: {name}: {error}")
            failures += 1
            continue
        ok = abs(got - want) <= TOLERANCE * abs(want)
        print(f"{'ok' if ok else 'FAIL'}: {name}: heat flow {got:.12g}, series value {want:.12g}")
        failures += 0 if ok else 1
    sys.exit(1 if failures else 0)


main()
