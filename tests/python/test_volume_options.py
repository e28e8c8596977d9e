"""Volumes with the command's newer options: material tables, conforming cuts,
phases and defeaturing, against the command's files of the same volume."""
import numpy
import pytest

import quadmesh
from conftest import assert_same_mesh, command_mesh, command_words, run_command, write_bmp

LABEL_TABLE = ("# label  number  name    properties\n"
               "7        1       matrix  E=3.5e9 nu=0.35 k=1 rho=1200\n"
               "300              fibre   E=70e9 nu=0.22 k=3\n"
               "301      300     fibre\n")


def labels():
    """Labels 7 and 300 in blocks of several sizes, a single voxel of 301 (a
    fleck for defeaturing, the fibre's second label for the table), a void pore
    inside the matrix and void along two sides."""
    volume = numpy.zeros((4, 6, 7), numpy.uint16)
    volume[:, 0:5, 0:4] = 7
    volume[1:4, 2:6, 3:7] = 300
    volume[2, 1, 1] = 0
    volume[0, 0, 2] = 301
    return volume


def colours():
    """An RGB volume: red and blue blocks, a voxel of nearly red, black void."""
    volume = numpy.zeros((3, 4, 5, 3), numpy.uint8)
    volume[:, :, 0:3] = (255, 0, 0)
    volume[1:, 1:, 3:5] = (0, 0, 255)
    volume[0, 0, 0] = (250, 3, 0)
    return volume


# (options, the volume): mesh() against the command's .vtu.
CASES = [
    ({"materials": "labels.txt"}, labels),
    ({"materials": "labels.txt", "boundaries": True, "property_arrays": True}, labels),
    ({"materials": "colours.txt", "boundaries": "sides"}, colours),
    ({"conforming": "tet"}, labels),
    ({"conforming": "mixed", "boundaries": True, "y_up": True}, labels),
    ({"conforming": "hex", "boundaries": "sides", "pixel_size": (0.5, 1, 2)}, labels),
    ({"conforming": "tet", "materials": "labels.txt", "max_cell": 2}, labels),
    ({"phases": 2}, labels),
    ({"phases": 2, "boundaries": True}, colours),
    ({"defeature": 2}, labels),
    ({"defeature": 3, "defeature_void": True, "boundaries": True}, labels),
]


def saved(tmp_path, array):
    """The volume as the command reads it: a label volume as a NumPy file, an RGB
    one as a folder of BMP slices."""
    if array.ndim == 3:
        numpy.save(tmp_path / "volume.npy", array)
        return tmp_path / "volume.npy"
    (tmp_path / "slices").mkdir()
    for z, picture in enumerate(array):
        write_bmp(tmp_path / "slices" / f"slice{z}.bmp", picture)
    return tmp_path / "slices"


def tables(tmp_path):
    (tmp_path / "labels.txt").write_text(LABEL_TABLE)
    (tmp_path / "colours.txt").write_text("#ff0000 4 steel 8\n#0000ff 9 glass\n")


def with_paths(tmp_path, options):
    return {key: str(tmp_path / value) if key == "materials" else value
            for key, value in options.items()}


@pytest.mark.parametrize("options, volume", CASES, ids=lambda v: str(v))
def test_volume_mesh_is_the_command_file(tmp_path, options, volume):
    tables(tmp_path)
    array = volume()
    options = with_paths(tmp_path, options)
    theirs = command_mesh(tmp_path, saved(tmp_path, array), options)
    ours = quadmesh.mesh(array, **options)
    numpy.testing.assert_array_equal(ours.points, theirs.points)
    assert_same_mesh(ours, theirs)
    # The file's own types: points as exact as the file writes them, Int32 indices.
    assert ours.points.dtype == theirs.points.dtype
    assert {b.data.dtype for b in ours.cells} == {b.data.dtype for b in theirs.cells}


def test_conforming_volumes_are_cut_into_their_kinds():
    for conforming, kinds in [("tet", {"tetra", "triangle"}),
                              ("mixed", {"hexahedron", "tetra", "pyramid", "triangle", "quad"}),
                              ("hex", {"hexahedron", "quad"})]:
        mesh = quadmesh.mesh(labels(), conforming=conforming, boundaries=True)
        assert {block.type for block in mesh.cells} == kinds, conforming
        # The cells first, the boundary faces after them, one block a kind.
        dimensions = [block.dim for block in mesh.cells]
        assert dimensions == sorted(dimensions, reverse=True)
        assert len({block.type for block in mesh.cells}) == len(mesh.cells)


def test_a_table_as_text_is_the_table_file(tmp_path):
    tables(tmp_path)
    from_file = quadmesh.mesh(labels(), materials=tmp_path / "labels.txt")
    from_text = quadmesh.mesh(labels(), materials=LABEL_TABLE)
    assert_same_mesh(from_text, from_file)
    # 300 and 301 are one material: the fibre.
    assert set(numpy.concatenate(from_text.cell_data["material"])) == {1, 300}


# (table, options, the volume): refused as the command refuses them.
REFUSED = [
    ("7 1 matrix\n", {}, labels),  # 300 and 301 not listed
    ("7 1 matrix\n7 2 other\n", {}, labels),
    ("#ff0000 4 steel\n", {}, colours),  # blue and the near red not listed
    ("7 1 matrix\n300 2 fibre\n301 3 fibre\n", {"phases": 2}, labels),
    (None, {"defeature_void": True}, labels),
    (None, {"conforming": "quad"}, labels),
]


@pytest.mark.parametrize("table, options, volume", REFUSED, ids=lambda v: str(v))
def test_refusals_are_the_command_s(tmp_path, table, options, volume):
    path = saved(tmp_path, volume())
    if table is not None:
        (tmp_path / "table.txt").write_text(table)
        options = {**options, "materials": str(tmp_path / "table.txt")}
    done = run_command(*command_words(options), str(path), str(tmp_path / "out.vtu"))
    assert done.returncode != 0
    with pytest.raises(ValueError) as raised:
        quadmesh.mesh(volume(), **options)
    assert str(raised.value) in done.stderr
    with pytest.raises(ValueError):
        quadmesh.write(volume(), tmp_path / "out.vtu", **options)
    assert not (tmp_path / "out.vtu").exists()


def test_unlisted_labels_are_void_when_asked():
    mesh = quadmesh.mesh(labels(), materials="7 1 matrix\n", unmatched="void")
    assert set(numpy.concatenate(mesh.cell_data["material"])) == {1}
    assert sum(len(b.data) for b in mesh.cells) == quadmesh.mesh(
        numpy.where(labels() == 7, labels(), 0)).cells[0].data.shape[0]
