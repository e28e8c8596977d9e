"""write() writes the command's very files; read() gives pictures and volumes as
the mesher sees them."""
import numpy
import pytest

import quadmesh
from conftest import command_words, run_command, write_bmp

# (output name, options): every format, with the options each holds.
WRITES = [
    ("plain.vtk", {}),
    ("colours.vtk", {"cell_colours": True, "y_up": True}),
    ("lz4.vtu", {"compress": "lz4", "materials": True, "boundaries": "sides"}),
    ("appended.vtu", {"appended": True, "conforming": "mixed"}),
    ("groups.msh", {"materials": True, "boundaries": True, "pixel_size": 0.5}),
    ("binary.msh", {"binary": True, "conforming": "quad"}),
    ("heat.inp", {"elements": "heat", "materials": True, "origin": (3, 4)}),
    ("phases.msh", {"phases": 3, "boundaries": True}),
    ("defeatured.inp", {"defeature": 3, "defeature_void": True, "conforming": "quad"}),
]


@pytest.mark.parametrize("name, options", WRITES, ids=[w[0] for w in WRITES])
def test_write_gives_the_command_s_bytes(tmp_path, shapes_rgb, name, options):
    write_bmp(tmp_path / "shapes.bmp", shapes_rgb)
    done = run_command("--pad", *command_words(options), str(tmp_path / "shapes.bmp"),
                       str(tmp_path / f"command-{name}"))
    assert done.returncode == 0, done.stderr
    cells = quadmesh.write(shapes_rgb, tmp_path / name, **options)
    assert (tmp_path / name).read_bytes() == (tmp_path / f"command-{name}").read_bytes()
    assert f" {cells} cells" in done.stderr


def test_volume_write_gives_the_command_s_bytes(tmp_path):
    volume = numpy.zeros((4, 3, 5), numpy.uint8)
    volume[1:, :2, 1:4] = 3
    volume[0, 2, 4] = 9
    numpy.save(tmp_path / "volume.npy", volume)
    (tmp_path / "labels.txt").write_text("3 1 matrix E=3.5e9 nu=0.35 k=1\n9 2 fibre k=3\n")
    table = str(tmp_path / "labels.txt")
    for name, options in [("v.vtu", {}), ("v.msh", {"boundaries": "sides"}),
                          ("v.inp", {"pixel_size": 0.5, "balance": "corner"}),
                          ("v.exo", {"boundaries": True}),
                          ("tet.msh", {"conforming": "tet", "boundaries": True}),
                          ("mixed.vtu", {"conforming": "mixed", "materials": table,
                                        "property_arrays": True}),
                          ("hex.inp", {"conforming": "hex", "materials": table}),
                          ("phases.exo", {"phases": 2, "defeature": 2})]:
        done = run_command(*command_words(options), str(tmp_path / "volume.npy"),
                           str(tmp_path / f"command-{name}"))
        assert done.returncode == 0, done.stderr
        quadmesh.write(volume, tmp_path / name, **options)
        assert (tmp_path / name).read_bytes() == (tmp_path / f"command-{name}").read_bytes()


def test_a_picture_is_no_exodus_file(tmp_path, shapes_rgb):
    write_bmp(tmp_path / "shapes.bmp", shapes_rgb)
    done = run_command("--pad", str(tmp_path / "shapes.bmp"), str(tmp_path / "command.exo"))
    assert done.returncode != 0
    with pytest.raises(ValueError) as raised:
        quadmesh.write(shapes_rgb, tmp_path / "mesh.exo")
    message = str(raised.value).replace("the array", str(tmp_path / "shapes.bmp"))
    assert f"quadmesh-export: {message}\n" in done.stderr
    assert not (tmp_path / "mesh.exo").exists()


def test_write_replaces_a_file_whole_or_leaves_it(tmp_path, shapes_rgb):
    target = tmp_path / "mesh.vtk"
    target.write_text("old")
    with pytest.raises(ValueError, match="applies to the vtu and msh formats|applies to"):
        quadmesh.write(shapes_rgb, target, compress="lz4")
    assert target.read_text() == "old"
    quadmesh.write(shapes_rgb, target)
    assert target.read_text().startswith("# vtk DataFile")
    with pytest.raises(OSError):
        quadmesh.write(shapes_rgb, tmp_path / "missing" / "mesh.vtk")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["mesh.vtk"]


def test_label_materials_in_a_file(tmp_path):
    import meshio

    picture = numpy.zeros((5, 7), numpy.uint16)
    picture[:, :3] = 40
    picture[2:, 4:] = 1000
    quadmesh.write(picture, tmp_path / "labels.msh", materials=True)
    mesh = meshio.read(tmp_path / "labels.msh")
    assert set(numpy.concatenate(mesh.cell_data["gmsh:physical"])) == {40, 1000}


def test_read_gives_what_the_mesher_sees(tmp_path, shapes_rgb):
    write_bmp(tmp_path / "shapes.bmp", shapes_rgb)
    picture = quadmesh.read(tmp_path / "shapes.bmp")
    numpy.testing.assert_array_equal(picture.array, shapes_rgb)
    assert picture.spacing == (1, 1) and picture.origin == (0, 0)
    volume = numpy.arange(24, dtype=numpy.uint16).reshape(2, 3, 4)
    numpy.save(tmp_path / "volume.npy", volume)
    read = quadmesh.read(tmp_path / "volume.npy")
    numpy.testing.assert_array_equal(read.array, volume)
    assert read.array.dtype == numpy.uint16
    assert read.spacing == (1, 1, 1) and read.origin == (0, 0, 0)
    with pytest.raises(ValueError):
        quadmesh.read(tmp_path / "missing.png")


def test_write_of_what_read_gives_is_the_command_s_file(tmp_path, shapes_rgb):
    write_bmp(tmp_path / "shapes.bmp", shapes_rgb)
    done = run_command("--pad", str(tmp_path / "shapes.bmp"), str(tmp_path / "command.vtk"))
    assert done.returncode == 0, done.stderr
    quadmesh.write(quadmesh.read(tmp_path / "shapes.bmp").array, tmp_path / "module.vtk")
    assert (tmp_path / "module.vtk").read_bytes() == (tmp_path / "command.vtk").read_bytes()
