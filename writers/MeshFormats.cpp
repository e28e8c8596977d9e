/*
 * Maps each mesh format to one row of a table holding its command-line name, its file name ending,
 * its default output, its help line, what it can hold and the function that opens its writer.
 * OpenMeshFile checks the placement and then calls the opener of the options' row, so a writer is
 * only ever reached through its table row. The lookups by name, by path ending and by enumerator
 * each scan the five rows in order and take the first match. The Exodus row's opener always
 * throws, because that format holds volumes only.
 */
#include "writers/MeshFormats.h"

#include <cctype>
#include <stdexcept>
#include <string>
#include <utility>

#include "writers/InpStream.h"
#include "writers/LegacyStream.h"
#include "writers/MshStream.h"
#include "writers/PlacedText.h"
#include "writers/VtuStream.h"

namespace quadmesh::writers {
namespace {

// Only `text` is lowered, so `ending` must already be lowercase, as every extension in the table
// is: "MODEL.VTK" matches ".vtk", but an ending written ".VTK" would never match anything.
bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  text.remove_prefix(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != ending[i]) return false;
  return true;
}

// A format that holds volumes only: the command refuses pictures for it
// before it opens a file (MeshFormatHolds::pictures).
std::unique_ptr<MeshFileSink> OpenVolumesOnly(ByteSink&, const SpoolPlace&, std::int64_t, int,
                                              const MeshFileOptions& options) {
  // Reached only if the command's own check on MeshFormatHolds::pictures was bypassed; it throws
  // before any byte of the file is written.
  throw std::invalid_argument("the " + std::string(RowOf(options.format).name) +
                              " format holds volume meshes only");
}

// Name endings a format is known by besides its row's.
constexpr std::pair<std::string_view, MeshFormat> kOtherExtensions[] = {
    {".e", MeshFormat::kExodus}};

// Wraps a writer's constructor in a function with the OpenWriter signature, so each row can store
// a plain function pointer instead of a virtual factory.
template <class Writer>
std::unique_ptr<MeshFileSink> Open(ByteSink& out, const SpoolPlace& spools, std::int64_t cells,
                                   int side_exponent, const MeshFileOptions& options) {
  return std::make_unique<Writer>(out, spools, cells, side_exponent, options);
}

}  // namespace

// The solvers' formats group the cells by material: they have no cell data for colours.
const std::array<MeshFormatRow, 5> kMeshFormats = {{
    {MeshFormat::kLegacy,
     "vtk",
     ".vtk",
     "paratest.vtk",
     "VTK legacy ASCII, the window's file, also for other names and '-'",
     {.triangles = true,
      .pieces = true,
      .cell_colours = true,
      .materials = true,
      .boundaries = true},
     Open<LegacyStream>},
    {MeshFormat::kVtu,
     "vtu",
     ".vtu",
     "paratest.vtu",
     "VTK XML UnstructuredGrid with binary arrays, which VTK and ParaView load many times "
     "faster",
     {.triangles = true,
      .pieces = true,
      .cell_colours = true,
      .materials = true,
      .boundaries = true,
      .compression = true,
      .appended = true,
      .property_arrays = true},
     Open<VtuStream>},
    {MeshFormat::kMsh,
     "msh",
     ".msh",
     "paratest.msh",
     "Gmsh MSH 4.1 (ASCII; binary with --binary), for Gmsh, deal.II, dolfinx, MFEM and "
     "MOOSE: shared nodes, a physical group a material",
     {.triangles = true, .pieces = true, .materials = true, .boundaries = true, .binary = true},
     Open<MshStream>},
    {MeshFormat::kInp,
     "inp",
     ".inp",
     "paratest.inp",
     "Abaqus input, for Abaqus, CalculiX and MOOSE: shared nodes, CPS4 elements (or those of "
     "--elements), an element set and a section a material",
     {.triangles = true,
      .pieces = true,
      .materials = true,
      .boundaries = true,
      .element_families = true},
     Open<InpStream>},
    {MeshFormat::kExodus,
     "exo",
     ".exo",
     "paratest.exo",
     "Exodus II (also .e), for ParaView, MOOSE, Cubit and the Sierra tools: volumes only; "
     "an element block a material and cell kind, a side set and a node set a boundary tag",
     // Cut pieces and triangles: a conforming volume's tetrahedra and pyramids.
     {.triangles = true, .pieces = true, .materials = true, .boundaries = true, .pictures = false},
     OpenVolumesOnly},
}};

// The placement is checked before any writer is constructed, so a placement that cannot be written
// leaves the output untouched.
std::unique_ptr<MeshFileSink> OpenMeshFile(ByteSink& out, const SpoolPlace& spools,
                                           std::int64_t cells, int side_exponent,
                                           const MeshFileOptions& options) {
  // Coordinates that overflow or run together would make a broken mesh.
  if (const std::string problem = PlacementProblemFor(options, side_exponent); !problem.empty())
    throw std::invalid_argument("the placement cannot be written: " + problem);
  // RowOf throws logic_error for a format that has no row; otherwise the row's opener builds the
  // writer.
  return RowOf(options.format).open(out, spools, cells, side_exponent, options);
}

// The match is exact and case-sensitive, unlike the path lookup: "VTK" gives nullptr.
const MeshFormatRow* MeshFormatNamed(std::string_view name) {
  for (const MeshFormatRow& row : kMeshFormats)
    if (row.name == name) return &row;
  return nullptr;
}

// The rows' own extensions are tried first, in table order, and only then the extra endings:
// "mesh.E" reaches kExodus through ".e".
const MeshFormatRow* MeshFormatOfPath(std::string_view path) {
  for (const MeshFormatRow& row : kMeshFormats)
    if (EndsWithIgnoringCase(path, row.extension)) return &row;
  for (const auto& [extension, format] : kOtherExtensions)
    if (EndsWithIgnoringCase(path, extension)) return &RowOf(format);
  return nullptr;
}

// A linear scan is enough for five rows; this is called on every open and on every error message
// that needs a format's name.
const MeshFormatRow& RowOf(MeshFormat format) {
  for (const MeshFormatRow& row : kMeshFormats)
    if (row.format == format) return row;
  // Every enumerator has its row: a format without one is a programming error,
  // never a file silently written in another format.
  throw std::logic_error("no row for a mesh format");
}

std::string MeshFormatNames() {
  std::string names;
  for (std::size_t i = 0; i < kMeshFormats.size(); ++i) {
    // Only the last gap gets " or ": the five rows give "vtk, vtu, msh, inp or exo".
    if (i > 0) names += i + 1 == kMeshFormats.size() ? " or " : ", ";
    names += kMeshFormats[i].name;
  }
  return names;
}

}  // namespace quadmesh::writers
