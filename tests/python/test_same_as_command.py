"""mesh() gives what the command's .vtu of the same picture and options holds."""
import numpy
import pytest

import quadmesh
from conftest import assert_same_mesh, command_mesh, write_bmp

# mesh() always gives materials; the command is asked for them.
CASES = [
    {},
    {"cell_colours": True},
    {"shared_points": True, "y_up": True},
    {"pixel_size": 0.25, "origin": (1.5, -2)},
    {"pixel_size": 0.1, "origin": (0.3, 0)},
    {"max_cell": 2, "balance": "corner"},
    {"conforming": "quad"},
    {"conforming": "tri", "y_up": True},
    {"conforming": "mixed", "boundaries": "sides", "cell_colours": True},
    {"boundaries": True},
    {"boundaries": "sides", "max_cell": 4},
    {"phases": 2, "boundaries": True},
    {"defeature": 3},
    {"defeature": 4, "defeature_void": True, "conforming": "tri"},
]


@pytest.mark.parametrize("options", CASES, ids=lambda o: ",".join(o) or "plain")
def test_picture_mesh_is_the_command_file(tmp_path, shapes_rgb, options):
    write_bmp(tmp_path / "shapes.bmp", shapes_rgb)
    theirs = command_mesh(tmp_path, tmp_path / "shapes.bmp", {"materials": True, **options},
                          extra=["--pad"])
    ours = quadmesh.mesh(shapes_rgb, **options)
    assert_same_mesh(ours, theirs)
    # The file's own types: Float32 points where exact, Int32 indices.
    assert ours.points.dtype == theirs.points.dtype
    assert {block.data.dtype for block in ours.cells} == {block.data.dtype for block in theirs.cells}
    # Boundary tags as meshio keeps a Gmsh file's: name -> [value, dimension].
    assert {name: int(v[0]) for name, v in theirs.field_data.items()} == \
        {name: int(v[0]) for name, v in ours.field_data.items()}
    assert all(v[1] == 1 for v in ours.field_data.values())


def test_material_table_as_text_and_as_file(tmp_path, shapes_rgb):
    table = "#ff0000 4 steel\n#00ff00 9 copper\n#0000ff 2 glass\n"
    (tmp_path / "phases.txt").write_text(table)
    write_bmp(tmp_path / "shapes.bmp", shapes_rgb)
    theirs = command_mesh(tmp_path, tmp_path / "shapes.bmp",
                          {"materials": str(tmp_path / "phases.txt")}, extra=["--pad"])
    for given in (table, str(tmp_path / "phases.txt"), tmp_path / "phases.txt"):
        ours = quadmesh.mesh(shapes_rgb, materials=given)
        assert_same_mesh(ours, theirs)
    assert set(numpy.concatenate(ours.cell_data["material"])) == {2, 4, 9}


def test_volume_mesh_is_the_command_file(tmp_path):
    volume = numpy.zeros((3, 5, 6), numpy.uint16)
    volume[0:2, 0:4, 0:4] = 7
    volume[1:3, 2:5, 3:6] = 300
    numpy.save(tmp_path / "volume.npy", volume)
    for options in ({}, {"boundaries": True, "balance": True},
                    {"pixel_size": (0.5, 1, 2), "origin": (1, 2, 3), "y_up": True}):
        theirs = command_mesh(tmp_path, tmp_path / "volume.npy", options)
        ours = quadmesh.mesh(volume, **options)
        numpy.testing.assert_allclose(ours.points, theirs.points, rtol=0, atol=0)
        assert_same_mesh(ours, theirs)
        assert set(numpy.concatenate(ours.cell_data["material"])) >= {7, 300}


def test_property_arrays_are_the_command_file_s(tmp_path, shapes_rgb):
    (tmp_path / "phases.txt").write_text("#ff0000 4 steel E=210e9 nu=0.3 k=50\n#00ff00 9 copper k=400\n"
                                         "#0000ff 2 glass\n")
    write_bmp(tmp_path / "shapes.bmp", shapes_rgb)
    for options in ({}, {"boundaries": "sides", "conforming": "tri"}):
        options = {"materials": str(tmp_path / "phases.txt"), "property_arrays": True, **options}
        theirs = command_mesh(tmp_path, tmp_path / "shapes.bmp", options, extra=["--pad"])
        ours = quadmesh.mesh(shapes_rgb, **options)
        assert_same_mesh(ours, theirs)
        assert {"E", "nu", "k"} <= set(ours.cell_data)
