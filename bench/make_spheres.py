#!/usr/bin/env python3
"""Writes an N x N x N two-phase volume of spheres in a matrix, as raw 8-bit labels.

The matrix is label 1, the spheres label 2 (no void): what a segmented micro-CT
scan of a particle composite looks like. The spheres' centres and radii (from
N/64 to N/12 voxels, covering about a fifth of the volume) come from a fixed
seed, so one N gives the same volume every time. Voxel (x, y, z) is byte
x + N * (y + N * z): x fastest, then y, then z.

Usage: make_spheres.py N OUT.raw
"""
import sys

import numpy as np


def spheres(n, rng):
    """Centres and radii until the spheres' volumes add up to a fifth of the cube's."""
    found = []
    filled = 0.0
    while filled < 0.2 * n**3:
        r = rng.uniform(max(1.0, n / 64), max(1.5, n / 12))
        centre = rng.uniform(0, n, size=3)
        found.append((centre, r))
        filled += 4 / 3 * np.pi * r**3
    return found


def write_slices(n, found, out):
    """Slice by slice, so that memory stays one slice whatever N."""
    y, x = np.mgrid[0:n, 0:n].astype(np.float64) + 0.5
    for z in range(n):
        labels = np.ones((n, n), dtype=np.uint8)
        for (cx, cy, cz), r in found:
            dz = z + 0.5 - cz
            if abs(dz) >= r:
                continue
            inside = (x - cx) ** 2 + (y - cy) ** 2 < r * r - dz * dz
            labels[inside] = 2
        out.write(labels.tobytes())


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    n = int(sys.argv[1])
    with open(sys.argv[2], "wb") as out:
        write_slices(n, spheres(n, np.random.default_rng(1)), out)


if __name__ == "__main__":
    main()
