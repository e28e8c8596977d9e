"""What the module's checks share: the command, pictures as BMP files, and meshes
compared kind by kind."""
import os
import struct
import subprocess

import meshio
import numpy
import pytest

EXPORT = os.environ.get("QUADMESH_EXPORT", "quadmesh-export")


def write_bmp(path, rgb):
    """A 24-bit top-down BMP of an (H, W, 3) uint8 array, which the command reads."""
    height, width, _ = rgb.shape
    row_bytes = (3 * width + 3) // 4 * 4
    rows = numpy.zeros((height, row_bytes), numpy.uint8)
    rows[:, :3 * width] = rgb[:, :, ::-1].reshape(height, 3 * width)
    header = struct.pack("<2sIHHI", b"BM", 54 + rows.nbytes, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height, 1, 24, 0, rows.nbytes, 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + rows.tobytes())


def command_words(options):
    """The command line of keyword options, as a user would type it."""
    words = []
    for key, value in options.items():
        name = "--" + key.replace("_", "-")
        if value is True:
            words.append(name)
        elif isinstance(value, (tuple, list)):
            words.append(f"{name}={','.join(str(v) for v in value)}")
        else:
            words.append(f"{name}={value}")
    return words


def run_command(*words):
    return subprocess.run([EXPORT, *words], capture_output=True, text=True)


def command_mesh(tmp_path, input_path, options, name="command.vtu", extra=()):
    """The command's .vtu of the input with these options, read by meshio."""
    output = tmp_path / name
    done = run_command(*extra, *command_words(options), str(input_path), str(output))
    assert done.returncode == 0, done.stderr
    return meshio.read(output)


def by_kind(mesh):
    """Cells and cell data grouped by kind, each kind in the file's order:
    meshio cuts a .vtu of mixed kinds into a block at every change of kind."""
    kinds = {}
    for i, block in enumerate(mesh.cells):
        entry = kinds.setdefault(block.type, {"cells": [], "data": {}})
        entry["cells"].append(block.data)
        for name, arrays in mesh.cell_data.items():
            entry["data"].setdefault(name, []).append(numpy.asarray(arrays[i]))
    return {kind: {"cells": numpy.concatenate(entry["cells"]),
                   "data": {n: numpy.concatenate(a) for n, a in entry["data"].items()}}
            for kind, entry in kinds.items()}


def assert_same_mesh(ours, theirs, names=None):
    """Same points in the same order, same cells by kind, same cell arrays."""
    numpy.testing.assert_array_equal(ours.points[:, :2], theirs.points[:, :2])
    ours_kinds, their_kinds = by_kind(ours), by_kind(theirs)
    assert sorted(ours_kinds) == sorted(their_kinds)
    for kind, theirs_entry in their_kinds.items():
        numpy.testing.assert_array_equal(ours_kinds[kind]["cells"], theirs_entry["cells"],
                                         err_msg=kind)
        for name in names if names is not None else theirs_entry["data"]:
            numpy.testing.assert_array_equal(ours_kinds[kind]["data"][name],
                                             theirs_entry["data"][name], err_msg=f"{kind} {name}")


@pytest.fixture
def shapes_rgb():
    """A 13 x 9 picture of three colours and black: sizes that are no power of
    two, blocks of several sizes, colours that touch each other and the border."""
    rgb = numpy.zeros((9, 13, 3), numpy.uint8)
    rgb[0:4, 0:8] = (255, 0, 0)
    rgb[4:9, 2:6] = (0, 255, 0)
    rgb[2:7, 8:12] = (0, 0, 255)
    rgb[8, 12] = (255, 0, 0)
    rgb[5, 7] = (0, 0, 255)
    return rgb
