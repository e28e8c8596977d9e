#!/usr/bin/env python3
"""Checks the mesh examples/mesh_array.cpp writes, as VTK's XML reader sees it.

Usage: check_array_mesh.py MESH.vtu CELLS

The example draws 64 x 64 labels (a red disc and a lime bar on black) and writes
their region quadtree with the cells' colours, y up. The mesh must hold CELLS
quadrilaterals, each an aligned square block of a power-of-two side, that
together cover every labelled pixel exactly once, in the pixel's colour, and no
empty one. Every mismatch is printed; the exit status is 1 when there is any.
"""

import sys

from vtkmodules.vtkCommonCore import vtkCommand
from vtkmodules.vtkCommonDataModel import VTK_QUAD
from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridReader

SIDE = 64
COLOURS = {1: (255, 0, 0), 2: (0, 255, 0)}  # red disc, lime bar


def label(x, y):
    """The example's picture, drawn by its own rule."""
    if (x - 24) ** 2 + (y - 24) ** 2 < 18 * 18:
        return 1
    if 44 <= x < 60 and 8 <= y < 56:
        return 2
    return 0


def read(path):
    reader = vtkXMLUnstructuredGridReader()
    reader.SetFileName(path)
    events = []
    for event in (vtkCommand.ErrorEvent, vtkCommand.WarningEvent):
        reader.AddObserver(event, lambda _obj, name: events.append(name))
    reader.Update()
    return reader.GetOutput(), events


def blocks(grid, problems):
    """Each cell as (left, top, side, rgb) in the picture's pixels (y down)."""
    rgb = grid.GetCellData().GetArray("rgb")
    if rgb is None:
        problems.append("no cell data 'rgb'")
        return
    for i in range(grid.GetNumberOfCells()):
        if grid.GetCellType(i) != VTK_QUAD:
            problems.append(f"cell {i} is of VTK type {grid.GetCellType(i)}, not a quad")
            continue
        ids = grid.GetCell(i).GetPointIds()
        corners = [grid.GetPoint(ids.GetId(k)) for k in range(4)]
        xs = sorted({c[0] for c in corners})
        ys = sorted({SIDE - c[1] for c in corners})  # written y up
        side = xs[-1] - xs[0]
        if len(xs) != 2 or len(ys) != 2 or ys[1] - ys[0] != side:
            problems.append(f"cell {i} is not an axis-aligned square: {corners}")
            continue
        left, top, side = int(xs[0]), int(ys[0]), int(side)
        if side & (side - 1) or left % side or top % side:
            problems.append(f"cell {i} at ({left}, {top}) of side {side} is no quadtree block")
            continue
        yield left, top, side, tuple(int(rgb.GetComponent(i, k)) for k in range(3))


def main():
    path, cells = sys.argv[1], int(sys.argv[2])
    grid, events = read(path)
    problems = [f"VTK: {event}" for event in events]
    if grid.GetNumberOfCells() != cells:
        problems.append(f"{grid.GetNumberOfCells()} cells, the program said {cells}")
    cover = {}
    for left, top, side, colour in blocks(grid, problems):
        for y in range(top, top + side):
            for x in range(left, left + side):
                if (x, y) in cover:
                    problems.append(f"pixel ({x}, {y}) lies in two cells")
                cover[(x, y)] = colour
    for y in range(SIDE):
        for x in range(SIDE):
            want = COLOURS.get(label(x, y))
            got = cover.get((x, y))
            if got != want:
                problems.append(f"pixel ({x}, {y}): cell colour {got}, picture {want}")
    for problem in problems[:20]:
        print(f"check_array_mesh: {path}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
