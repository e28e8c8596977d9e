#!/usr/bin/env python3
"""Writes a photo-like picture of a few phases for --phases and --defeature.

  phases.bmp  SIDE x SIDE, 24-bit: a matrix whose shade drifts smoothly across
              the picture, with discs, bands and blobs of three other phases,
              their edges anti-aliased (each pixel the mean of 4 x 4 samples),
              noise of +-NOISE a channel on every pixel, and lone flecks of a
              fifth colour (a fleck every 1000 pixels or so)

Usage: make_phases_picture.py SIDE OUT.bmp [NOISE]   (default noise 8)
Needs numpy (Debian's python3-numpy).
"""
import sys

import numpy as np

PHASES = np.array([(200, 190, 170), (150, 40, 30), (40, 60, 150), (30, 30, 30)], dtype=np.float64)
FLECK = np.array((250, 250, 60), dtype=np.float64)


def phase_of(u, v):
    """The phase (0 matrix, 1..3 inclusions) at points u, v in 0..1."""
    phase = np.zeros(u.shape, dtype=np.int8)
    rng = np.random.default_rng(7)
    for cx, cy, r in rng.random((40, 3)):
        phase[(u - cx) ** 2 + (v - cy) ** 2 < (0.02 + 0.06 * r) ** 2] = 1
    band = np.abs(np.sin(9 * u + 4 * v) * 0.25 + 0.5 - v) < 0.03
    phase[band] = 2
    blob = np.sin(23 * u) * np.sin(19 * v) > 0.8
    phase[blob] = 3
    return phase


def main():
    side = int(sys.argv[1])
    out = sys.argv[2]
    noise = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    rng = np.random.default_rng(11)
    header = (b"BM" + (54 + 3 * side * side).to_bytes(4, "little") + bytes(4)
              + (54).to_bytes(4, "little") + (40).to_bytes(4, "little")
              + side.to_bytes(4, "little") + (-side).to_bytes(4, "little", signed=True)
              + (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(4)
              + (3 * side * side).to_bytes(4, "little") + (2835).to_bytes(4, "little") * 2
              + bytes(8))
    samples = (np.arange(side * 4) + 0.5) / (4 * side)
    with open(out, "wb") as f:
        f.write(header)
        for y in range(side):
            v = ((y * 4 + np.arange(4) + 0.5) / (4 * side))[:, None] * np.ones((1, 4 * side))
            u = np.ones((4, 1)) * samples[None, :]
            phase = phase_of(u, v)
            drift = 12 * np.sin(3 * u + 2 * v)[..., None]  # the matrix's shade drifts
            colours = PHASES[phase] + np.where(phase[..., None] == 0, drift, 0)
            row = colours.reshape(4, side, 4, 3).mean(axis=(0, 2))
            row += rng.integers(-noise, noise + 1, size=row.shape)
            flecks = rng.random(side) < 0.001
            row[flecks] = FLECK
            bgr = np.clip(np.rint(row), 0, 255).astype(np.uint8)[:, ::-1]
            f.write(bgr.tobytes())


if __name__ == "__main__":
    main()
