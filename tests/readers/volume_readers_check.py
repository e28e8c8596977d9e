#!/usr/bin/env python3
"""Volume files written by other programs, read by our readers (tests/volumes/volume_dump):
NumPy's .npy (C and Fortran order, every label type in both byte orders) and VTK's
MetaImage (.mhd + .raw, compressed .mha), NIfTI (.nii, .nii.gz) and multi-page TIFF
writers. Every voxel, the size, the spacing and the origin must be what was written.

Usage: volume_readers_check.py VOLUME_DUMP OUTPUT_FOLDER
"""
import os
import subprocess
import sys

import numpy as np
import vtk
from vtk.util import numpy_support

SHAPE = (3, 4, 5)  # z, y, x
SPACING = (0.5, 0.25, 2.0)
ORIGIN = (10.0, -20.0, 5.5)


def labels(dtype, scale):
    """Distinct labels 1.. times `scale`, as a (z, y, x) array."""
    count = SHAPE[0] * SHAPE[1] * SHAPE[2]
    return (np.arange(1, count + 1, dtype=np.int64) * scale).astype(dtype).reshape(SHAPE)


def dump(tool, path, raw=None):
    command = [tool, path] + ([raw] if raw else [])
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"{path}: {result.stderr.strip()}")
    lines = result.stdout.splitlines()
    read = {}
    for line in lines[:4]:
        key, *values = line.split()
        read[key] = None if values == ["none"] else [float(v) for v in values]
    read["values"] = np.array([int(v) for v in lines[4].split()], dtype=np.int64)
    return read


def check(name, read, expected, spacing=None, origin=None):
    problems = []
    size = [SHAPE[2], SHAPE[1], SHAPE[0]]
    if read["size"] != size:
        problems.append(f"size {read['size']}, expected {size}")
    elif not np.array_equal(read["values"], expected.astype(np.int64).ravel()):
        problems.append(f"voxels {read['values'][:8]}..., expected {expected.ravel()[:8]}...")
    for key, value in (("spacing", spacing), ("origin", origin)):
        if value is not None and (read[key] is None or not np.allclose(read[key], value)):
            problems.append(f"{key} {read[key]}, expected {list(value)}")
    print(f"{name}: {'; '.join(problems) if problems else 'ok'}")
    return not problems


def npy_cases(folder):
    for descr, scale in (("|u1", 1), ("<u2", 1000), (">u2", 1000), ("<u4", 70000),
                         (">u4", 70000), ("<i2", 500), (">i2", 500)):
        for fortran in (False, True):
            array = labels(np.dtype(descr), scale)
            if fortran:
                array = np.asfortranarray(array)
            name = f"npy {descr} {'fortran' if fortran else 'C'}"
            path = os.path.join(folder, f"v{len(os.listdir(folder))}.npy")
            np.save(path, array)
            yield name, path, array, None, None


def vtk_image(array):
    image = vtk.vtkImageData()
    image.SetDimensions(SHAPE[2], SHAPE[1], SHAPE[0])
    image.SetSpacing(*SPACING)
    image.SetOrigin(*ORIGIN)
    scalars = numpy_support.numpy_to_vtk(np.ascontiguousarray(array).ravel(), deep=True)
    image.GetPointData().SetScalars(scalars)
    return image


def write(writer, path, array):
    writer.SetFileName(path)
    writer.SetInputData(vtk_image(array))
    writer.Write()


def vtk_cases(folder):
    for dtype, scale in ((np.uint8, 1), (np.uint16, 1000), (np.uint32, 70000), (np.int16, 500)):
        array = labels(dtype, scale)
        kind = np.dtype(dtype).name
        for compressed, name in ((False, "v.mhd"), (True, "v.mha")):
            writer = vtk.vtkMetaImageWriter()
            writer.SetCompression(compressed)
            path = os.path.join(folder, f"{kind}-{name}")
            if not compressed:
                writer.SetRAWFileName(path.replace(".mhd", ".raw"))
            write(writer, path, array)
            yield f"MetaImage {kind} {name}", path, array, SPACING, ORIGIN
        for name in ("v.nii", "v.nii.gz"):
            path = os.path.join(folder, f"{kind}-{name}")
            write(vtk.vtkNIFTIImageWriter(), path, array)
            yield f"NIfTI {kind} {name}", path, array, SPACING, ORIGIN
    for dtype, scale in ((np.uint8, 1), (np.uint16, 1000)):
        array = labels(dtype, scale)
        path = os.path.join(folder, f"{np.dtype(dtype).name}.tif")
        writer = vtk.vtkTIFFWriter()
        writer.SetFileDimensionality(3)
        write(writer, path, array)
        # VTK writes its row 0 first, as the page's top row: no flip.
        yield f"TIFF {np.dtype(dtype).name}", path, array, None, None


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tool, folder = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    good = True
    for cases in (npy_cases, vtk_cases):
        case_folder = os.path.join(folder, cases.__name__)
        os.makedirs(case_folder, exist_ok=True)
        for f in os.listdir(case_folder):
            os.remove(os.path.join(case_folder, f))
        for name, path, expected, spacing, origin in list(cases(case_folder)):
            try:
                good &= check(name, dump(tool, path), expected, spacing, origin)
            except AssertionError as error:
                print(f"{name}: {error}")
                good = False
    sys.exit(0 if good else 1)


if __name__ == "__main__":
    main()
