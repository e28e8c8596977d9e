"""quadmesh: a picture or volume in a NumPy array as a region quadtree (octree) mesh.

    mesh(array, **options)        -> meshio.Mesh (or, without meshio, an object of arrays)
    write(array, path, **options) -> the number of cells written to the file
    read(path)                    -> Picture(array, spacing, origin)

The options are quadmesh-export's long options with underscores, checked as the command
checks them (see docs/python.md): conforming="quad" (a volume's "tet", "mixed", "hex"),
boundaries="sides", max_cell=8, balance="corner", materials=True (or a material table: a
file's path or the table's text; a label table for a label volume), unmatched="void",
property_arrays=True, pixel_size=S (or (sx, sy, sz) for a volume), origin=(x, y[, z]),
y_up=True, cell_colours=True, shared_points=True, phases=N, defeature=N, defeature_void=True,
and for write() format=, compress=, appended=, binary=, elements=. progress=callable is
called with the fraction done.
"""

import collections
import numbers
import os
import types

import numpy

from . import _core

__all__ = ["mesh", "write", "read", "Picture"]

# A picture or volume as read from a file: `array` as the mesher sees it
# ((H, W, 3) uint8 colours, (H, W) labels, (D, H, W) labels or (D, H, W, 3)
# colours), a pixel's (voxel's) size along each axis (x, y[, z]) and where
# the corner of pixel (0, 0) lies.
Picture = collections.namedtuple("Picture", ["array", "spacing", "origin"])

# The command's options the module takes, by keyword.
_OPTIONS = {
    "conforming", "boundaries", "max_cell", "balance", "materials", "pixel_size", "origin",
    "y_up", "cell_colours", "cell_colors", "shared_points", "format", "compress", "appended",
    "binary", "elements", "property_arrays", "unmatched", "phases", "defeature",
    "defeature_void",
}
# What only a file has: mesh() gives what a .vtu file of the same options holds.
_FILE_ONLY = {"format", "compress", "appended", "binary", "elements"}
# Stands for a table given as text, which the module hands over beside the words.
_TABLE_TEXT = "<table>"


def _number(value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"quadmesh: a number was expected, not {value!r}")
    return repr(float(value)) if not isinstance(value, numbers.Integral) else str(int(value))


def _value_text(key, value):
    if isinstance(value, (tuple, list, numpy.ndarray)):
        parts = [_number(v) for v in value]
        # A picture's pixels are square: (s, s) is the command's S.
        if key == "pixel_size" and len(parts) == 2 and float(parts[0]) == float(parts[1]):
            parts = parts[:1]
        return ",".join(parts)
    if isinstance(value, numbers.Real) and not isinstance(value, bool):
        return _number(value)
    return str(value)


def _words(function, options, output):
    """The command line the keyword options stand for, and a table's text."""
    words, table_text = [], None
    for key, value in options.items():
        if key not in _OPTIONS:
            raise TypeError(f"{function}() got an unexpected keyword argument {key!r}")
        if function == "mesh" and key in _FILE_ONLY:
            raise TypeError(f"mesh() takes no {key!r}: it is an option of the file write() makes")
        name = "--" + key.replace("_", "-")
        if value is None or value is False:
            continue
        if value is True:
            words.append(name)
        elif key == "materials" and isinstance(value, (str, os.PathLike)):
            text = os.fspath(value)
            if isinstance(value, os.PathLike) or ("\n" not in text and os.path.isfile(text)):
                words.append(f"{name}={text}")
            else:
                table_text = text
                words.append(f"{name}={_TABLE_TEXT}")
        else:
            words.append(f"{name}={_value_text(key, value)}")
    return words + ["--", "<array>", output], table_text


def _as_array(array):
    """The array as the core reads it: a NumPy array, a view where one will do."""
    array = numpy.asarray(array)
    if not array.dtype.isnative:
        array = array.astype(array.dtype.newbyteorder("="))
    # RGB channels must lie side by side; any other layout is read where it lies.
    if array.ndim in (3, 4) and array.dtype == numpy.uint8 and array.shape[-1] == 3 \
            and array.strides[-1] != 1:
        array = numpy.ascontiguousarray(array)
    return array


def _result(arrays):
    points = arrays["points"]
    cells = [(kind, connectivity) for kind, connectivity, _ in arrays["blocks"]]
    names = arrays["blocks"][0][2].keys() if arrays["blocks"] else ["material"]
    cell_data = {name: [data[name] for _, _, data in arrays["blocks"]] for name in names}
    dimension = arrays["boundary_dimension"]
    field_data = {name: numpy.array([value, dimension]) for name, value in arrays["field_data"]}
    try:
        import meshio
    except ImportError:
        return types.SimpleNamespace(points=points, cells=cells, cell_data=cell_data,
                                     field_data=field_data)
    return meshio.Mesh(points, cells, cell_data=cell_data, field_data=field_data)


def mesh(array, *, progress=None, **options):
    """Meshes a picture or volume array; returns a meshio.Mesh.

    array: (H, W) integer labels (0 void, each label its own material), (H, W, 3) uint8
    RGB (black void, colours numbered as materials 1..n in ascending 0x00BBGGRR order),
    (D, H, W) integer labels or (D, H, W, 3) uint8 RGB volumes. The mesh is what the
    command's .vtu file of the same options holds: its points, its cells by kind, the
    cell data "material" (and "rgb", "colour", "boundary", "side" where asked) and the
    boundary tags as field data, name -> [value in "boundary", dimension].
    """
    words, table_text = _words("mesh", options, "mesh.vtu")
    return _result(_core.mesh(_as_array(array), words, table_text, progress))


def write(array, path, *, progress=None, **options):
    """Meshes the array into the file at `path`, in the format its name (or format=)
    names; the file appears whole when everything is written, or not at all. Returns the
    number of cells written."""
    words, table_text = _words("write", options, os.fspath(path))
    return _core.write(_as_array(array), words, table_text, progress)


def read(path):
    """A picture or volume file as the mesher sees it: Picture(array, spacing, origin)."""
    array, spacing, origin = _core.read(os.fspath(path))
    return Picture(array, spacing, origin)
