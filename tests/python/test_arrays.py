"""Arrays as they come: label types, layouts without a copy, any size, and the
arrays and options the module refuses, with the command's own words."""
import numpy
import pytest

import quadmesh
from conftest import assert_same_mesh, run_command, write_bmp


def labels():
    """A 6 x 11 label picture: void, labels 7 and 300, a lone pixel of 2."""
    picture = numpy.zeros((6, 11), numpy.int64)
    picture[0:4, 0:4] = 7
    picture[2:6, 5:11] = 300
    picture[5, 0] = 2
    return picture


def area_by_material(mesh):
    """Each material's area, from its quadrilaterals' corners."""
    areas = {}
    for block, materials in zip(mesh.cells, mesh.cell_data["material"]):
        corners = mesh.points[block.data]
        widths = corners[:, :, 0].max(axis=1) - corners[:, :, 0].min(axis=1)
        heights = corners[:, :, 1].max(axis=1) - corners[:, :, 1].min(axis=1)
        for material, area in zip(materials, widths * heights):
            areas[int(material)] = areas.get(int(material), 0) + area
    return areas


@pytest.mark.parametrize("dtype", ["uint16", "uint32", "int16", "int32", "int64", "uint64"])
def test_labels_of_every_type_are_their_materials(dtype):
    mesh = quadmesh.mesh(labels().astype(dtype))
    assert area_by_material(mesh) == {2: 1, 7: 16, 300: 24}


@pytest.mark.parametrize("dtype", ["uint8", "int8", "bool"])
def test_narrow_labels(dtype):
    picture = (labels() > 0).astype(dtype) if dtype == "bool" else (labels() % 100).astype(dtype)
    expected = {1: 41} if dtype == "bool" else {2: 1, 7: 16}
    mesh = quadmesh.mesh(picture)
    areas = area_by_material(mesh)
    assert {m: a for m, a in areas.items() if m in expected} == expected


def test_layouts_are_read_where_they_lie():
    """Fortran order, steps and reversed axes mesh as their contiguous copies do."""
    base = numpy.arange(40 * 36, dtype=numpy.uint16).reshape(40, 36) // 97 % 5
    views = [numpy.asfortranarray(base), base[::2, ::3], base[::-1, :], base[:, ::-2],
             base.T, numpy.asfortranarray(base)[3:30, 5:]]
    for view in views:
        expected = quadmesh.mesh(numpy.ascontiguousarray(view))
        assert_same_mesh(quadmesh.mesh(view), expected)


def test_rgb_layouts(shapes_rgb):
    expected = quadmesh.mesh(shapes_rgb)
    assert_same_mesh(quadmesh.mesh(numpy.asfortranarray(shapes_rgb)), expected)
    padded = numpy.zeros((9, 13, 4), numpy.uint8)
    padded[:, :, :3] = shapes_rgb
    assert_same_mesh(quadmesh.mesh(padded[:, :, :3]), expected)


def test_volume_labels_of_wide_types():
    volume = numpy.zeros((2, 3, 5), numpy.int64)
    volume[0] = 4000000000
    volume[1, 1:, 2:] = 5
    mesh = quadmesh.mesh(volume)
    assert set(numpy.concatenate(mesh.cell_data["material"])) == {4000000000, 5}
    assert_same_mesh(quadmesh.mesh(volume.astype(numpy.uint32)), mesh)


REFUSED = [
    (numpy.zeros((4, 4), numpy.float64), TypeError, "not float64"),
    (numpy.zeros((4, 4), numpy.complex64), TypeError, "not complex64"),
    (numpy.zeros((4, 4, 3), numpy.float32), TypeError, "not float32"),
    (numpy.zeros(5, numpy.uint8), ValueError, "(5,)"),
    (numpy.zeros((0, 4), numpy.uint8), ValueError, "is empty"),
    (numpy.zeros((2, 0, 3), numpy.uint8), ValueError, "is empty"),
    (numpy.zeros((2, 2, 2, 2), numpy.uint8), ValueError, "four axes"),
    (numpy.zeros((1, 1, 1, 1, 1), numpy.uint8), ValueError, "(1, 1, 1, 1, ...) is neither a picture"),
    (numpy.zeros((1, 70000), numpy.uint8), ValueError, "larger than 65536"),
    (numpy.full((3, 3), -2, numpy.int32), ValueError, "The label at (0, 0) is negative (-2)"),
    (numpy.full((3, 3), 1 << 24, numpy.int64), ValueError, "is above 16777215"),
    (numpy.full((3, 3), 1 << 40, numpy.uint64), ValueError, "is above 16777215"),
    (numpy.full((2, 2, 2), -1, numpy.int8), ValueError, "is negative (-1)"),
    (numpy.full((2, 2, 2), 1 << 33, numpy.int64), ValueError, "above 4294967295"),
]


@pytest.mark.parametrize("array, error, text", REFUSED, ids=lambda v: getattr(v, "shape", None))
def test_refused_arrays(array, error, text, capfd):
    with pytest.raises(error) as raised:
        quadmesh.mesh(array)
    assert text in str(raised.value)
    assert capfd.readouterr() == ("", "")  # errors are exceptions, never prints


# Options the command refuses, refused with its words: (keywords, command words).
BAD_OPTIONS = [
    ({"max_cell": 3}, ["--max-cell=3"]),
    ({"conforming": "hex"}, ["--conforming=hex"]),
    ({"balance": "diagonal"}, ["--balance=diagonal"]),
    ({"boundaries": "all"}, ["--boundaries=all"]),
    ({"pixel_size": -1}, ["--pixel-size=-1"]),
    ({"origin": (1, 2, 3, 4)}, ["--origin=1,2,3,4"]),
    ({"property_arrays": True}, ["--property-arrays"]),
    ({"pixel_size": 1e-300, "origin": (1, 1)}, ["--pixel-size=1e-300", "--origin=1,1"]),
    ({"pixel_size": (1, 1, 1)}, ["--pixel-size=1,1,1"]),
]


@pytest.mark.parametrize("options, words", BAD_OPTIONS, ids=lambda v: str(v))
def test_refused_options_say_what_the_command_says(tmp_path, shapes_rgb, options, words):
    write_bmp(tmp_path / "shapes.bmp", shapes_rgb)
    done = run_command("--pad", *words, str(tmp_path / "shapes.bmp"), str(tmp_path / "out.vtu"))
    assert done.returncode != 0
    with pytest.raises(ValueError) as raised:
        quadmesh.mesh(shapes_rgb, **options)
    message = str(raised.value).replace("the array", str(tmp_path / "shapes.bmp"))
    assert f"quadmesh-export: {message}\n" in done.stderr


def test_volume_refusals_are_the_command_s(tmp_path):
    volume = numpy.ones((2, 2, 2), numpy.uint8)
    numpy.save(tmp_path / "v.npy", volume)
    for options, words in [({"conforming": "tri"}, ["--conforming=tri"]),
                           ({"origin": (1, 2)}, ["--origin=1,2"]),
                           ({"cell_colours": True}, ["--cell-colours"])]:
        done = run_command(*words, str(tmp_path / "v.npy"), str(tmp_path / "v.vtu"))
        with pytest.raises(ValueError) as raised:
            quadmesh.mesh(volume, **options)
        assert f"quadmesh-export: {raised.value}\n" in done.stderr


def test_keywords_the_module_does_not_take(shapes_rgb):
    for options in ({"preview": "p.png"}, {"pad": True}, {"colour": 1}, {"format": "msh"}):
        with pytest.raises(TypeError):
            quadmesh.mesh(shapes_rgb, **options)
    with pytest.raises(ValueError, match="applies to RGB arrays"):
        quadmesh.mesh(labels(), materials="#ff0000 1 steel\n")
    with pytest.raises(ValueError, match="phases are found in a colour picture, not in labels"):
        quadmesh.mesh(labels(), phases=2)


def test_label_boundaries_are_named_by_the_labels():
    mesh = quadmesh.mesh(labels().astype(numpy.uint16), boundaries="sides")
    names = set(mesh.field_data)
    assert {"7/void", "300/void", "2/bottom", "7/left", "300/right", "7/top"} <= names
    assert not any(name.startswith("1/") for name in names)
