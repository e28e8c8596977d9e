"""The cases of tools/compare_builds.py: command lines over the corpus's pictures.

A case is a command line (a list of words; '{pictures}' stands for the pictures' folder and
'{tables}' for the tables'), what goes to its standard input, and whether its mesh output
must keep its bytes (the legacy .vtk file of the default options) or only what it holds.
"""
from dataclasses import dataclass, field

from compare_pictures import needs_pad


@dataclass
class Case:
    name: str
    args: list
    stdin: str = None  # a picture's name, fed to standard input
    strict: bool = False  # the mesh output must be the same bytes
    mesh_on_stdout: str = None  # the format of a mesh written to standard output
    # Files put in the working folder first: bytes, or the name of a corpus picture.
    setup: dict = field(default_factory=dict)


# Every output format and layout: (label, options, output name).
FORMATS = [
    ("vtk", [], "out.vtk"),
    ("vtu", [], "out.vtu"),
    ("vtu-appended", ["--appended"], "out.vtu"),
    ("vtu-lz4", ["--compress", "lz4"], "out.vtu"),
    ("vtu-none", ["--compress", "none"], "out.vtu"),
    ("vtu-appended-zlib", ["--appended", "--compress", "zlib"], "out.vtu"),
    ("vtu-appended-lz4", ["--appended", "--compress", "lz4"], "out.vtu"),
    ("vtu-appended-none", ["--format", "vtu", "--appended", "--compress", "none"], "out.vtu"),
    ("msh", [], "out.msh"),
    ("msh-binary", ["--binary"], "out.msh"),
    ("inp", [], "out.inp"),
    ("format-inp", ["--format", "inp"], "mesh.txt"),
]

# The formats each option is crossed with.
MAIN_FORMATS = ["vtk", "vtu", "vtu-appended-lz4", "msh", "msh-binary", "inp"]
VTK_FORMATS = ["vtk", "vtu", "vtu-appended"]

# Options that change the mesh or its arrays: (options, formats).
VARIANTS = [
    (["--cell-colors"], VTK_FORMATS),
    (["--cell-colours", "--materials"], VTK_FORMATS),
    (["--shared-points"], VTK_FORMATS),
    (["--shared-points", "--y-up", "--cell-colors"], VTK_FORMATS),
    (["--y-up"], MAIN_FORMATS),
    (["--pad", "--format", "vtk"], ["vtk", "msh"]),
    (["--max-cell", "2"], MAIN_FORMATS),
    (["--max-cell", "1", "--shared-points"], ["vtk", "vtu"]),
    (["--balance"], MAIN_FORMATS),
    (["--balance", "corner", "--max-cell", "4"], MAIN_FORMATS),
    (["--conforming", "tri"], MAIN_FORMATS),
    (["--conforming", "quad", "--y-up"], MAIN_FORMATS),
    (["--conforming", "mixed", "--materials"], MAIN_FORMATS),
    (["--conforming", "mixed", "--max-cell", "2", "--cell-colors", "--y-up"], VTK_FORMATS),
    (["--materials"], MAIN_FORMATS),
    (["--materials={tables}/all.txt"], MAIN_FORMATS),
    (["--boundaries"], MAIN_FORMATS),
    (["--boundaries=sides", "--y-up"], MAIN_FORMATS),
    (["--boundaries=void", "--conforming", "quad"], MAIN_FORMATS),
    (["--boundaries=sides", "--conforming", "mixed", "--materials={tables}/all.txt"], MAIN_FORMATS),
    (["--pixel-size", "0.1", "--origin", "-3,2.5"], MAIN_FORMATS),
    (["--pixel-size", "1", "--origin", "0,0"], ["vtk", "msh"]),
    (["--pixel-size", "1e-3", "--y-up", "--conforming", "tri", "--boundaries"], MAIN_FORMATS),
    (["--cell-colors", "--conforming", "mixed", "--boundaries=sides", "--pixel-size", "0.25",
      "--origin", "1,-1"], VTK_FORMATS),
]

# Pictures every format and variant runs on; the others get the plain formats only.
MAIN_PICTURES = ["test.bmp", "shapes.bmp", "many.png", "wide.tif"]
OTHER_PICTURES = ["odd.ppm", "grey.pgm", "black.bmp", "near.png", "dot.pam", "twelve.bmp"]


def picture_args(picture):
    return (["--pad"] if needs_pad(picture) else []) + ["{pictures}/" + picture]


def format_cases():
    for picture in MAIN_PICTURES + OTHER_PICTURES:
        for label, options, output in FORMATS:
            yield Case(f"{picture} {label}", options + picture_args(picture) + [output],
                       strict=not options and output.endswith(".vtk"))


def variant_cases():
    formats = {label: (options, output) for label, options, output in FORMATS}
    for variant, labels in VARIANTS:
        for picture in MAIN_PICTURES + ["black.bmp"]:
            for label in labels:
                options, output = formats[label]
                yield Case(f"{picture} {' '.join(variant)} {label}",
                           variant + options + picture_args(picture) + [output])


def table_cases():
    """Material tables on near-equal colours: snapping, tolerances, unmatched pixels."""
    for label in MAIN_FORMATS:
        options, output = dict((l, (o, n)) for l, o, n in FORMATS)[label]
        for extra in (["--unmatched", "void"], ["--unmatched", "void", "--boundaries"],
                      ["--unmatched", "error"]):
            yield Case(f"near.png table {' '.join(extra)} {label}",
                       ["--materials={tables}/near.txt"] + extra + options +
                       ["{pictures}/near.png", output])
    for picture in ("many.png", "odd.ppm", "grey.pgm"):
        yield Case(f"{picture} table all", ["--materials={tables}/all.txt", "--boundaries"] +
                   picture_args(picture) + ["out.msh"])


def stream_cases():
    """Standard input and output, the default names, and other output paths."""
    sample = "{pictures}/test.bmp"
    yield Case("no arguments", [], setup={"test.bmp": "test.bmp"}, strict=True)
    yield Case("input only", [sample], strict=True)
    for fmt in ("vtu", "msh", "inp"):
        yield Case(f"input only --format {fmt}", ["--format", fmt, sample])
    for picture in ("test.bmp", "many.png", "odd.ppm", "wide.tif"):
        yield Case(f"stdin {picture}", ["-", "out.vtk"] if not needs_pad(picture) else
                   ["--pad", "-", "out.vtk"], stdin=picture, strict=True)
    yield Case("stdout vtk", [sample, "-"], mesh_on_stdout="vtk", strict=True)
    yield Case("stdin stdout vtk", ["-", "-"], stdin="shapes.bmp", mesh_on_stdout="vtk",
               strict=True)
    for fmt, extra in (("vtu", []), ("vtu", ["--appended"]), ("msh", []), ("msh", ["--binary"]),
                       ("inp", ["--boundaries"])):
        yield Case(f"stdout {fmt} {' '.join(extra)}", ["--format", fmt] + extra + [sample, "-"],
                   mesh_on_stdout=fmt)
    yield Case("/dev/stdout", ["--materials", "--format", "msh", sample, "/dev/stdout"],
               mesh_on_stdout="msh")
    yield Case("overwrite", [sample, "out.vtk"], setup={"out.vtk": b"an earlier file\n"},
               strict=True)
    yield Case("output in a folder", [sample, "sub/out.vtk"], setup={"sub/keep": b""},
               strict=True)


def preview_cases():
    for picture in ("test.bmp", "odd.ppm", "distinct.bmp"):
        yield Case(f"{picture} preview bmp", ["--preview", "p.bmp"] + picture_args(picture) +
                   ["out.vtk"], strict=True)
    for scale in ("1", "2", "6"):
        yield Case(f"shapes preview-scale {scale}", ["--preview", "p.png", "--preview-scale",
                   scale, "{pictures}/shapes.bmp", "out.vtu"])
    yield Case("wide preview png", ["--preview", "p.png"] + picture_args("wide.tif") + ["out.msh"])


def large_cases():
    """65536 colours: every one a material (and a physical group), too many for tags."""
    sample = "{pictures}/distinct.bmp"
    yield Case("distinct materials vtu", ["--materials", sample, "out.vtu"])
    yield Case("distinct materials inp", ["--materials", sample, "out.inp"])
    yield Case("distinct plain vtk", [sample, "out.vtk"], strict=True)
    yield Case("distinct boundaries", ["--boundaries", sample, "out.vtk"])


# Command lines that must fail alike: wrong options and values, refused and unreadable
# pictures, bad tables.
FAILURES = [
    ["--help"], ["-h"], ["--version"], ["--frobnicate"], ["--format"], ["--format", "xyz"],
    ["--max-cell", "3"], ["--max-cell", "0"], ["--max-cell", "131072"], ["--max-cell", "x"],
    ["--balance", "edge"], ["--conforming"], ["--conforming", "hex"],
    ["--compress", "lz4", "{pictures}/test.bmp", "out.msh"], ["--compress", "gzip"],
    ["--appended", "{pictures}/test.bmp", "out.vtk"], ["--binary", "{pictures}/test.bmp"],
    ["--binary", "{pictures}/test.bmp", "out.inp"],
    ["--cell-colors", "{pictures}/test.bmp", "out.msh"],
    ["--format", "vtu", "{pictures}/test.bmp", "out.msh"],
    ["--format", "msh", "{pictures}/test.bmp", "out.vtk"],
    ["--pixel-size", "0"], ["--pixel-size", "-1"], ["--pixel-size", "nan"], ["--pixel-size", "1e400"],
    ["--origin", "1"], ["--origin", "1,y"], ["--origin", "inf,0"],
    ["--preview-scale", "7", "--preview", "p.png"], ["--preview-scale", "0"],
    ["--preview-scale", "2", "{pictures}/test.bmp"],
    ["--unmatched", "void", "{pictures}/test.bmp"], ["--unmatched", "maybe"],
    ["--materials=", "{pictures}/test.bmp"], ["--boundaries=edges"],
    ["--materials={tables}/missing.txt", "{pictures}/test.bmp"],
    ["--materials={tables}/bad.txt", "{pictures}/test.bmp"],
    ["--materials={tables}/black.txt", "{pictures}/test.bmp"],
    ["--materials={tables}/clash.txt", "{pictures}/test.bmp"],
    ["--materials={tables}/all.txt", "--materials", "{pictures}/test.bmp"],
    ["{pictures}/missing.bmp"], ["{pictures}/truncated.bmp"], ["--pad", "{pictures}/truncated.bmp"],
    ["{pictures}/wide.tif"], ["{pictures}/odd.ppm", "out.vtu"], ["{pictures}/twelve.bmp"],
    ["{pictures}/dot.pam"], ["{pictures}/test.bmp", "out.vtk", "extra"],
    ["{pictures}/test.bmp", "no/such/folder/out.vtk"], ["{pictures}/test.bmp", "."],
    ["--balance", "{pictures}/test.bmp", "out.vtk"],
    ["--boundaries", "{pictures}/distinct.bmp", "out.msh"],
    ["--max-cell"], ["--origin"], ["--pixel-size"], ["--preview"], ["--compress"], ["--unmatched"],
]


def failure_cases():
    for args in FAILURES:
        yield Case("command line: " + " ".join(args).replace("{pictures}/", "").replace("{tables}/", ""), args)
    # Outputs that name the input: a copy in the working folder, in case one build writes it.
    yield Case("command line: output is the input", ["in.bmp", "in.bmp"], setup={"in.bmp": "test.bmp"})
    yield Case("command line: preview is the input", ["--preview", "in.bmp", "out.vtk"],
               setup={"in.bmp": "test.bmp"})


def all_cases():
    cases = []
    for source in (format_cases, variant_cases, table_cases, stream_cases, preview_cases,
                   large_cases, failure_cases):
        cases += list(source())
    return cases
