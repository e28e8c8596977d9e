"""Decodes the files of tools/compare_builds.py into comparable parts.

decode(path) gives {part name: value}, where a value is a numpy array (compared by dtype,
shape and every element), or a string, number or tuple. Two files whose decoded parts are all
equal hold the same mesh: the same points in the same order, the same cells of each kind, the
same cell arrays, physical groups, entities and sets. meshio reads every mesh format; what it
loses (the legacy file's field data, a .vtu file's array types and layout, MSH entities and
blocks, INP sets and sections) is read here directly.
"""
import os
import re
import struct

import numpy


def decode(path):
    kind = os.path.splitext(path)[1].lower().lstrip(".")
    decoder = {"vtk": decode_legacy_vtk, "vtu": decode_vtu, "msh": decode_msh, "inp": decode_inp,
               "bmp": decode_picture, "png": decode_picture}.get(kind)
    if decoder is None:
        return {"bytes": open(path, "rb").read()}
    return decoder(path)


def differences(old, new, limit=5):
    """Lines saying how two decoded files differ, at most `limit` of them."""
    found = []
    for name in sorted(set(old) | set(new)):
        if name not in old or name not in new:
            found.append(f"{name}: only in {'new' if name in new else 'old'}")
        else:
            detail = value_difference(old[name], new[name])
            if detail:
                found.append(f"{name}: {detail}")
    return found[:limit] + ([f"... and {len(found) - limit} more"] if len(found) > limit else [])


def value_difference(a, b):
    if isinstance(a, numpy.ndarray) or isinstance(b, numpy.ndarray):
        a, b = numpy.asarray(a), numpy.asarray(b)
        if a.dtype != b.dtype:
            return f"type {a.dtype} against {b.dtype}"
        if a.shape != b.shape:
            return f"shape {a.shape} against {b.shape}"
        unequal = numpy.argwhere(a != b)
        if len(unequal):
            where = tuple(unequal[0])
            return f"{len(unequal)} values differ, first at {where}: {a[where]!r} against {b[where]!r}"
        return None
    if a == b:
        return None
    if isinstance(a, tuple) and isinstance(b, tuple):
        at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        return (f"{len(a)} against {len(b)} items, first difference at {at}: "
                f"{short(a[at:at + 1])} against {short(b[at:at + 1])}")
    return f"{short(a)} against {short(b)}"


def short(value):
    text = repr(value)
    return text if len(text) < 120 else text[:117] + "..."


# --- meshio, for every mesh format ----------------------------------------------------------

# meshio's MSH and INP readers take the square of the number of groups in time and memory.
MESHIO_MOST_GROUPS = 2000


def meshio_parts(path, file_format, groups=0):
    if groups > MESHIO_MOST_GROUPS:
        return {"meshio/skipped": f"{groups} groups"}
    import meshio
    try:
        mesh = meshio.read(path, file_format=file_format)
    except Exception as error:  # both builds' files must fail alike
        return {"meshio/error": f"{type(error).__name__}: {error}"}
    parts = {"meshio/points": mesh.points}
    for i, block in enumerate(mesh.cells):
        parts[f"meshio/cells[{i}]/{block.type}"] = block.data
    for name, arrays in mesh.cell_data.items():
        for i, array in enumerate(arrays):
            parts[f"meshio/cell_data/{name}[{i}]"] = array
    for name, array in mesh.point_data.items():
        parts[f"meshio/point_data/{name}"] = array
    for name, value in mesh.field_data.items():
        parts[f"meshio/field_data/{name}"] = numpy.asarray(value)
    for name, value in mesh.point_sets.items():
        parts[f"meshio/point_sets/{name}"] = numpy.asarray(value)
    for name, arrays in mesh.cell_sets.items():
        for i, array in enumerate(arrays):
            parts[f"meshio/cell_sets/{name}[{i}]"] = numpy.asarray(array)
    return parts


# --- VTK legacy ------------------------------------------------------------------------------

def decode_legacy_vtk(path):
    """meshio's reading, and directly the header, every section's keyword line (array names
    and types) and the field data, which meshio's legacy reader skips."""
    parts = meshio_parts(path, "vtk")
    lines = open(path, "rb").read().decode("latin-1").split("\n")
    parts["vtk/header"] = tuple(lines[:4])
    parts["vtk/sections"] = tuple(line for line in lines if line[:1].isalpha() and
                                  not re.match(r"^[-\d.eE+ ]*$", line))
    parts.update(legacy_field_data(lines))
    return parts


def legacy_field_data(lines):
    """{'vtk/field/NAME': values} of every FIELD section's arrays."""
    parts = {}
    i = 0
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if len(words) == 3 and words[0] == "FIELD":
            for _ in range(int(words[2])):
                name, components, tuples, kind = lines[i].split()
                i += 1
                values = []
                while len(values) < int(components) * int(tuples):
                    values += lines[i].split()
                    i += 1
                parts[f"vtk/field/{name}"] = (kind, tuple(float(v) for v in values))
    return parts


# --- VTK XML (.vtu) --------------------------------------------------------------------------

def decode_vtu(path):
    """meshio's reading (VTK's own reader for LZ4, which meshio lacks), and directly every
    XML element with its attributes but the appended data's offsets (the arrays' types,
    names, compressor and layout)."""
    data = open(path, "rb").read()
    head = data.split(b"<AppendedData", 1)[0].decode("latin-1")
    parts = {"vtu/elements": tuple(xml_elements(head))}
    if 'compressor="vtkLZ4DataCompressor"' in head:
        parts.update(vtk_reader_parts(path))
    else:
        parts.update(meshio_parts(path, "vtu"))
    return parts


def xml_elements(text):
    """(name, attributes) of each start tag, with ASCII arrays' text; binary payloads are
    left out (their decoded values are compared), and so are offsets into appended data."""
    for match in re.finditer(r"<([A-Za-z]\w*)([^>]*)>([^<]*)", text):
        name, attributes, body = match.groups()
        pairs = tuple((k, v) for k, v in re.findall(r'(\w+)="([^"]*)"', attributes) if k != "offset")
        ascii_body = body.split() if 'format="ascii"' in attributes else ()
        yield (name, pairs, tuple(ascii_body))


def vtk_reader_parts(path):
    import vtk
    from vtk.util.numpy_support import vtk_to_numpy
    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    grid = reader.GetOutput()
    parts = {"vtk/points": vtk_to_numpy(grid.GetPoints().GetData()) if grid.GetPoints() else None,
             "vtk/connectivity": vtk_to_numpy(grid.GetCells().GetConnectivityArray()),
             "vtk/offsets": vtk_to_numpy(grid.GetCells().GetOffsetsArray()),
             "vtk/types": vtk_to_numpy(grid.GetCellTypesArray())}
    for label, data in (("cell_data", grid.GetCellData()), ("field_data", grid.GetFieldData())):
        for i in range(data.GetNumberOfArrays()):
            parts[f"vtk/{label}/{data.GetArrayName(i)}"] = vtk_to_numpy(data.GetAbstractArray(i))
    return parts


# --- Gmsh MSH 4.1, ASCII and binary ----------------------------------------------------------

class MshCursor:
    """Reads a section's numbers as text words or as the binary variant's fields."""

    def __init__(self, data, position, binary):
        self.data, self.position, self.binary = data, position, binary

    def word(self):
        while self.data[self.position:self.position + 1].isspace():
            self.position += 1
        end = self.position
        while end < len(self.data) and not self.data[end:end + 1].isspace():
            end += 1
        word, self.position = self.data[self.position:end], end
        return word

    def number(self, binary_format, convert):
        if not self.binary:
            return convert(self.word())
        size = struct.calcsize(binary_format)
        (value,) = struct.unpack_from(binary_format, self.data, self.position)
        self.position += size
        return value

    def int(self):
        return self.number("<i", int)

    def size(self):
        return self.number("<Q", int)

    def double(self):
        return self.number("<d", float)

    def array(self, count, binary_format, convert):
        if not self.binary:
            return numpy.array([convert(self.word()) for _ in range(count)])
        values = numpy.frombuffer(self.data, binary_format, count, self.position)
        self.position += values.nbytes
        return values.astype(numpy.float64 if binary_format == "<f8" else numpy.int64)


NODES_PER_ELEMENT = {1: 2, 2: 3, 3: 4, 15: 1}


def decode_msh(path):
    """meshio's reading, and directly every section: the format line, the physical names,
    the entities with their boxes and groups, the node and element blocks."""
    data = open(path, "rb").read()
    parts = meshio_parts(path, "gmsh", data.count(b'"'))
    sections = re.findall(rb"^\$(\w+)\r?\n", data, re.M)
    parts["msh/sections"] = tuple(s.decode() for s in sections if not s.startswith(b"End"))
    fmt = re.search(rb"\$MeshFormat\r?\n([^\n]*)\n", data).group(1).decode().split()
    parts["msh/format"] = tuple(fmt)
    binary = fmt[1] == "1"
    readers = {b"PhysicalNames": msh_physical_names, b"Entities": msh_entities,
               b"Nodes": msh_nodes, b"Elements": msh_elements}
    for name, reader in readers.items():
        start = re.search(rb"^\$" + name + rb"\r?\n", data, re.M)
        if start:
            parts.update(reader(MshCursor(data, start.end(), binary and name != b"PhysicalNames")))
    return parts


def msh_physical_names(cursor):
    count = int(cursor.word())
    names = []
    for _ in range(count):
        dimension, tag = int(cursor.word()), int(cursor.word())
        end = cursor.data.index(b"\n", cursor.position)
        names.append((dimension, tag, cursor.data[cursor.position:end].strip().decode("latin-1")))
        cursor.position = end
    return {"msh/physical_names": tuple(names)}


def msh_entities(cursor):
    counts = [cursor.size() for _ in range(4)]
    entities = []
    for dimension, count in enumerate(counts):
        for _ in range(count):
            tag = cursor.int()
            box = tuple(cursor.double() for _ in range(3 if dimension == 0 else 6))
            groups = tuple(cursor.int() for _ in range(cursor.size()))
            bounding = tuple(cursor.int() for _ in range(cursor.size())) if dimension else ()
            entities.append((dimension, tag, box, groups, bounding))
    return {"msh/entities": tuple(entities)}


def msh_nodes(cursor):
    blocks, count, lowest, highest = (cursor.size() for _ in range(4))
    entities, tags, xyz = [], [], []
    for _ in range(blocks):
        dimension, tag, parametric, n = cursor.int(), cursor.int(), cursor.int(), cursor.size()
        entities.append((dimension, tag, parametric, n))
        tags.append(cursor.array(n, "<u8", int))
        xyz.append(cursor.array(3 * n, "<f8", float))
    return {"msh/nodes/header": (blocks, count, lowest, highest),
            "msh/nodes/blocks": tuple(entities), "msh/nodes/tags": joined(tags, numpy.int64),
            "msh/nodes/xyz": joined(xyz, numpy.float64)}


def msh_elements(cursor):
    blocks, count, lowest, highest = (cursor.size() for _ in range(4))
    entities, numbers = [], []
    for _ in range(blocks):
        dimension, tag, kind, n = cursor.int(), cursor.int(), cursor.int(), cursor.size()
        entities.append((dimension, tag, kind, n))
        numbers.append(cursor.array(n * (1 + NODES_PER_ELEMENT.get(kind, 0)), "<u8", int))
    return {"msh/elements/header": (blocks, count, lowest, highest),
            "msh/elements/blocks": tuple(entities),
            "msh/elements/tags_and_nodes": joined(numbers, numpy.int64)}


def joined(arrays, dtype):
    return numpy.concatenate(arrays).astype(dtype) if arrays else numpy.zeros(0, dtype)


# --- Abaqus INP ------------------------------------------------------------------------------

def decode_inp(path):
    """meshio's reading, and directly every keyword with its parameters and its data lines
    as numbers (the nodes, elements, element and node sets, surfaces, materials, sections),
    with GENERATE ranges spelled out."""
    text = open(path, encoding="latin-1").read()
    parts = meshio_parts(path, "abaqus", text.count("*ELSET"))
    blocks = []
    for line in text.splitlines():
        if line.startswith("**"):
            blocks.append(("comment", line[2:].strip(), []))
        elif line.startswith("*"):
            keyword, *parameters = [p.strip().upper() for p in line[1:].split(",")]
            blocks.append((keyword, tuple(parameters), []))
        elif line.strip() and blocks:
            blocks[-1][2].append(tuple(inp_value(v) for v in line.split(",") if v.strip()))
    by_keyword = {}  # one part a keyword, in order: few parts even for 65536 materials
    for i, (keyword, parameters, rows) in enumerate(blocks):
        if "GENERATE" in parameters:
            rows = [tuple(range(a, b + 1, step)) for a, b, step in rows]
        by_keyword.setdefault(f"inp/{keyword}", []).append((i, parameters, tuple(rows)))
    parts.update((name, tuple(found)) for name, found in by_keyword.items())
    return parts


def inp_value(text):
    text = text.strip()
    for convert in (int, float):
        try:
            return convert(text)
        except ValueError:
            pass
    return text


# --- Preview pictures ------------------------------------------------------------------------

def decode_picture(path):
    """The picture's size and pixels, through VTK's readers."""
    import vtk
    from vtk.util.numpy_support import vtk_to_numpy
    reader = vtk.vtkPNGReader() if path.lower().endswith(".png") else vtk.vtkBMPReader()
    reader.SetFileName(path)
    reader.Update()
    image = reader.GetOutput()
    scalars = image.GetPointData().GetScalars()
    return {"picture/size": image.GetDimensions(),
            "picture/pixels": vtk_to_numpy(scalars) if scalars else None}
