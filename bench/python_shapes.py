"""A label picture of shapes, shared by the Python module's benchmark and checks."""
import numpy


def shapes(side, count=400, seed=7):
    """A side x side uint8 label picture: `count` discs and rectangles of labels 1..9
    on void, placed by a fixed seed."""
    rng = numpy.random.default_rng(seed)
    picture = numpy.zeros((side, side), numpy.uint8)
    y, x = numpy.ogrid[:side, :side]
    for i in range(count):
        cx, cy = rng.integers(0, side, 2)
        r = int(rng.integers(side // 200 + 2, side // 20 + 3))
        label = 1 + i % 9
        if i % 2:
            picture[max(cy - r, 0):cy + r, max(cx - r, 0):cx + r] = label
        else:
            y0, y1, x0, x1 = max(cy - r, 0), min(cy + r + 1, side), max(cx - r, 0), min(cx + r + 1, side)
            disc = (y[y0:y1] - cy) ** 2 + (x[:, x0:x1] - cx) ** 2 <= r * r
            picture[y0:y1, x0:x1][disc] = label
    return picture
