#include "arguments/SolverArguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/MeshRequest.h"
#include "writers/PlacedText.h"

namespace quadmesh {

namespace {

bool Named(const std::string& word, const std::string& name) {
  return word == name || word.rfind(name + "=", 0) == 0;
}

// "--name VALUE" or "--name=VALUE"; advances `i` past a separate value.
std::optional<std::string> ValueOf(const std::vector<std::string>& words, std::size_t& i,
                                   const std::string& name) {
  const std::string& word = words[i];
  if (word.size() > name.size()) return word.substr(name.size() + 1);
  if (i + 1 == words.size()) return std::nullopt;
  return words[++i];
}

// A whole finite decimal number, nothing before or after it.
std::optional<double> Number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string Shortest(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Numbers separated by commas, each whole and finite; none when any is not.
std::optional<std::vector<double>> Numbers(std::string_view text) {
  std::vector<double> numbers;
  for (;;) {
    const auto comma = text.find(',');
    const auto number = Number(text.substr(0, comma));
    if (!number) return std::nullopt;
    numbers.push_back(*number);
    if (comma == std::string_view::npos) return numbers;
    text.remove_prefix(comma + 1);
  }
}

// S for a picture or a volume, SX,SY,SZ for a volume's three axes.
std::string PixelSize(const std::string& text, ExportArguments& a) {
  const auto sizes = Numbers(text);
  const bool positive =
      sizes && std::all_of(sizes->begin(), sizes->end(), [](double s) { return s > 0; });
  if (!positive || (sizes->size() != 1 && sizes->size() != 3))
    return "the pixel size must be a positive number, not '" + text +
           "' (a volume's may be three, SX,SY,SZ)";
  a.pixel_size_given = *sizes;
  a.file.placement.pixel_size = sizes->front();
  return {};
}

// X,Y for a picture, X,Y,Z for a volume.
std::string Origin(const std::string& text, ExportArguments& a) {
  const auto origin = Numbers(text);
  if (!origin || (origin->size() != 2 && origin->size() != 3))
    return "the origin must be two numbers X,Y (three, X,Y,Z, for a volume), not '" + text + "'";
  a.origin_given = *origin;
  a.file.placement.origin_x = (*origin)[0];
  a.file.placement.origin_y = (*origin)[1];
  return {};
}

// --boundaries[=void|sides]; the value only after '=', since a separate word
// would be taken for the input. The segments are tagged by material.
std::string Boundaries(const std::string& word, ExportArguments& a) {
  const std::string value = word.size() > std::strlen("--boundaries")
                                ? word.substr(std::strlen("--boundaries="))
                                : std::string("void");
  if (value != "void" && value != "sides")
    return "option '--boundaries' takes 'void' or 'sides', not '" + value + "'";
  a.boundaries = value == "void" ? BorderNaming::kVoid : BorderNaming::kSides;
  a.materials = true;
  return {};
}

// --elements FAMILY: the element types of an inp file.
std::string Elements(const std::optional<std::string>& value, ExportArguments& a) {
  struct Named {
    const char* name;
    ElementFamily family;
  };
  static constexpr Named kFamilies[] = {{"plane-stress", ElementFamily::kPlaneStress},
                                        {"plane-strain", ElementFamily::kPlaneStrain},
                                        {"axisymmetric", ElementFamily::kAxisymmetric},
                                        {"heat", ElementFamily::kHeat}};
  for (const Named& family : kFamilies)
    if (value && *value == family.name) {
      a.file.element_family = family.family;
      a.elements_named = true;
      return {};
    }
  return "option '--elements' takes 'plane-stress', 'plane-strain', 'axisymmetric' or 'heat'" +
         (value ? ", not '" + *value + "'" : std::string());
}

}  // namespace

std::optional<std::string> TakeSolverOption(const std::vector<std::string>& words, std::size_t& i,
                                            ExportArguments& a) {
  const std::string& word = words[i];
  if (word == "--materials") {
    a.materials = true;
    return std::string();
  }
  // The table only as --materials=FILE: a separate word would be taken for the input.
  if (word.rfind("--materials=", 0) == 0) {
    a.materials = true;
    a.material_table = word.substr(std::strlen("--materials="));
    if (a.material_table->empty()) return std::string("option '--materials=' needs a file name");
    return std::string();
  }
  if (Named(word, "--unmatched")) {
    const auto value = ValueOf(words, i, "--unmatched");
    if (!value || (*value != "void" && *value != "error"))
      return "option '--unmatched' takes 'void' or 'error'";
    a.unmatched_void = *value == "void";
    return std::string();
  }
  if (Named(word, "--boundaries")) return Boundaries(word, a);
  if (Named(word, "--elements")) return Elements(ValueOf(words, i, "--elements"), a);
  if (word == "--binary") {
    a.file.binary = true;
    return std::string();
  }
  if (word == "--property-arrays") {
    a.file.property_arrays = true;
    return std::string();
  }
  if (Named(word, "--pixel-size")) {
    const auto value = ValueOf(words, i, "--pixel-size");
    if (!value) return "option '--pixel-size' needs a value (a positive number)";
    return PixelSize(*value, a);
  }
  if (Named(word, "--raw")) {
    const auto value = ValueOf(words, i, "--raw");
    if (!value) return "option '--raw' needs a layout (WxHxD:TYPE, e.g. 256x256x128:u8)";
    a.raw = *value;
    return std::string();
  }
  if (Named(word, "--origin")) {
    const auto value = ValueOf(words, i, "--origin");
    if (!value) return "option '--origin' needs a value (X,Y, or X,Y,Z for a volume)";
    return Origin(*value, a);
  }
  return std::nullopt;
}

std::string CheckSolverOptions(const ExportArguments& a) {
  if (a.unmatched_void && !a.material_table) return "'--unmatched' needs '--materials=FILE'";
  // The properties come from a table's rows: without one there are none.
  if (a.file.property_arrays && !a.material_table)
    return "'--property-arrays' needs '--materials=FILE'";
  return {};
}

std::string CheckPlacement(const ExportArguments& a, int side_exponent) {
  // What the file holds as the mesher settles it: cut pieces put corners on half pixels.
  MeshRequest request;
  request.refinement = a.refinement;
  request.boundaries = a.boundaries;
  request.file = a.file;
  const std::string problem =
      writers::PlacementProblemFor(request.Normalised().file, side_exponent);
  if (problem.empty()) return {};
  const Placement& p = a.file.placement;
  return "the placement --pixel-size " + Shortest(p.pixel_size) + " --origin " +
         Shortest(p.origin_x) + "," + Shortest(p.origin_y) + " cannot be written: " + problem;
}

std::string SolverOptionsHelp() {
  return "  --binary            write the msh file in Gmsh's binary variant\n"
         "  --boundaries[=void|sides]\n"
         "                      add the mesh's boundary segments as line cells, each\n"
         "                      tagged by the pair it separates: two materials ('1/2',\n"
         "                      the lower number first) or a material and the void\n"
         "                      ('1/void': black pixels, and the picture's border);\n"
         "                      'sides' names the border 'N/left', 'N/right', 'N/top'\n"
         "                      (the first row) and 'N/bottom'. Implies --materials\n"
         "                      (and --shared-points in vtk and vtu files)\n"
         "  --elements FAMILY   the element types of an inp file: 'plane-stress' (CPS4,\n"
         "                      CPS3: the default), 'plane-strain' (CPE4, CPE3),\n"
         "                      'axisymmetric' (CAX4, CAX3: x is the radius) or 'heat'\n"
         "                      (DC2D4, DC2D3, Abaqus's heat transfer elements; CalculiX\n"
         "                      runs heat steps on the plane-stress ones instead)\n"
         "  --materials         number the picture's distinct non-black colours 1..n in\n"
         "                      ascending 0x00BBGGRR order and give each cell the\n"
         "                      number of its colour as its material: a cell array\n"
         "                      'material' in vtk and vtu files, the physical groups\n"
         "                      (named #RRGGBB) of an msh file, the element sets and\n"
         "                      sections of an inp file (any number of colours)\n"
         "  --materials=FILE    the materials a table lists instead: lines of COLOUR\n"
         "                      (#RRGGBB or R,G,B) ID NAME [TOLERANCE] [KEY=VALUE ...];\n"
         "                      each pixel takes the nearest listed colour within its\n"
         "                      tolerance (an RGB distance, default 0) before blocks\n"
         "                      merge; '-' reads the table from standard input. The\n"
         "                      properties E, nu, k, rho, alpha and c go to the inp\n"
         "                      file's material cards, the field data of vtk and vtu\n"
         "                      files and element data views of msh files\n"
         "  --property-arrays   with --materials=FILE: the properties as cell arrays of\n"
         "                      the vtu file too, one value a cell\n"
         "  --unmatched WHAT    a pixel the table does not match: 'error' (the default)\n"
         "                      names it and writes nothing, 'void' leaves it empty\n"
         "  --raw WxHxD:TYPE    INPUT is raw voxels with no header: W x H x D of TYPE\n"
         "                      (u8, u16le, u16be, u32le, u32be, i16le, i16be), x\n"
         "                      fastest, then y, then z\n"
         "  --pixel-size S      a pixel is S long in the file's coordinates (default 1;\n"
         "                      a volume's voxel: S or SX,SY,SZ, default its header's)\n"
         "  --origin X,Y        the picture's corner (0, 0) lies at X,Y (default 0,0;\n"
         "                      a volume's corner: X,Y,Z, default from its header).\n"
         "                      A coordinate is the exact decimal X + S x (20 pixels of\n"
         "                      2e-6 are 4e-05), as a double in vtk and vtu files where\n"
         "                      a float cannot hold it; a placement whose coordinates\n"
         "                      would overflow, or run together for distinct corners,\n"
         "                      is refused\n";
}

}  // namespace quadmesh
