/*
 * Turns the command-line words into ExportArguments and builds the --help text.
 * ParseExportArguments walks the words once: plain words and '-' become INPUT and OUTPUT, and each
 * option word goes through TakeOption. TakeOption sets fields, consumes a separate value by
 * advancing the shared index, and hands words it does not know to the refinement, solver and phase
 * parsers in that order. Only after all words are read does SettleFormat fix the output format and
 * name and ask each checker for a complaint, so options may come in any order. Given records
 * whether --format and --compress were named, since their defaults cannot otherwise be told from a
 * choice. Each step reports its first complaint as a string, and parsing stops there.
 */
#include "arguments/ExportArguments.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

#include "arguments/EscapedText.h"
#include "arguments/FormatHolds.h"
#include "arguments/PhaseArguments.h"
#include "arguments/SolverArguments.h"
#include "pictures/PictureReader.h"
#include "writers/MeshFormats.h"

namespace quadmesh {

namespace {

// The help text is split around the --format lines, which FormatHelp builds from the format table,
// and around the refinement, solver and phase sections that ExportUsage splices in between.
constexpr const char* kUsageBeforeFormats =
    "Usage: quadmesh-export [options] [INPUT [OUTPUT]]\n"
    "Decomposes the picture INPUT into a region quadtree (square blocks split into\n"
    "quadrants down to single pixels; four quadrants of one and the same non-black\n"
    "colour merge) and writes its blocks of one non-black colour as the\n"
    "quadrilateral cells of an unstructured grid into OUTPUT. Black is empty.\n"
    "\n"
    "INPUT (default test.bmp) is a picture in one of the formats below, told by its\n"
    "content (by its name's extension only where the content says nothing); it must\n"
    "be square with a side of 2, 4, 8, ... 65536 pixels unless --pad is given.\n"
    "OUTPUT (default paratest.vtk, or paratest.vtu, .msh, .inp with --format) is\n"
    "written in the format its name ends in: .vtu a VTK XML UnstructuredGrid, .msh\n"
    "Gmsh MSH 4.1, .inp Abaqus input, .vtk (and any other name) the VTK legacy\n"
    "ASCII file. '-' as INPUT reads standard input, as OUTPUT writes standard\n"
    "output.\n"
    "\n"
    "INPUT may also be a volume, meshed into an octree of hexahedra (eight octants\n"
    "of one non-zero label or colour merge): a multi-page TIFF, a folder of slices\n"
    "or a printf pattern of them ('slices/%04d.png'), NRRD (.nrrd, .nhdr),\n"
    "MetaImage (.mha, .mhd), NIfTI-1 (.nii, .nii.gz), NumPy (.npy), or raw voxels\n"
    "(--raw). An integer volume's labels are its materials (0 is void); its header\n"
    "places it, unless --pixel-size and --origin say otherwise. Its --materials=FILE\n"
    "table lists LABEL [ID] NAME [KEY=VALUE ...] (ID the material's number, the\n"
    "label when left out); an RGB volume's lists colours as a picture's does.\n"
    "\n"
    "Options:\n"
    "  --pad               take a picture of any size up to 65536 x 65536: it is\n"
    "                      placed at the top-left of the smallest square of side 2^k\n"
    "                      that holds it, the rest black (empty), so the mesh is that\n"
    "                      of the picture's own pixels, in the same coordinates\n";

// Ends the help: ExportUsage puts it after the phase section and before the list of readable
// picture formats.
constexpr const char* kUsageAfterFormats =
    "  --compress KIND     how a vtu file's arrays are compressed: zlib (the\n"
    "                      default), lz4 (faster, larger) or none\n"
    "  --appended          write a vtu file's arrays as raw appended data: smaller\n"
    "                      and faster to load, but VTK before 9.3.1 may fail to\n"
    "                      read it (default: inline, base64 in each array)\n"
    "  --cell-colors       add the picture's colours to the file as cell data: rgb\n"
    "  (--cell-colours)    (three unsigned chars 0-255, the active scalars) and\n"
    "                      colour (an int, 0x00BBGGRR)\n"
    "  --shared-points     write every distinct corner once and let the cells share\n"
    "                      it (a connected mesh); without it each cell has four\n"
    "                      points of its own\n"
    "  --y-up              y grows upward (y = height - row), so viewers show the\n"
    "                      picture upright; corners stay counter-clockwise from +z\n"
    "  --preview FILE      also write the preview drawing, as PNG for a name ending\n"
    "                      in .png, else as a 24-bit BMP (.bmp); by default the\n"
    "                      window's drawing: 834 x 812 pixels, the picture six times\n"
    "                      enlarged and cut at that size\n"
    "  --preview-scale N   draw the whole picture instead, at N preview pixels a\n"
    "                      pixel (1 to 6; at most 16384 x 16384 preview pixels)\n"
    "  --quality [FILE.csv] print the cells' quality on standard error after the\n"
    "                      summary, by material and cell kind: the count, the\n"
    "                      scaled Jacobian (quads, hexahedra), the angles (triangle\n"
    "                      corners, tetrahedron dihedrals) and the aspect ratio;\n"
    "                      with a .csv name (or --quality=FILE) also as CSV\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Prints the number of pixels visited (the padded square's area with --pad) on\n"
    "standard output, or on standard error when the mesh goes to standard output,\n"
    "once the file is written; a summary of the cells, points and bytes written\n"
    "goes to standard error. Exit status: 0 the file was written, 1 the picture was\n"
    "refused (not square or not a power of two), 2 the input could not be read,\n"
    "the output could not be written, or the command line is wrong.\n";

// Upper bound for --preview-scale; PreviewScale compares one character against '0' plus this, so
// it can be no more than a single digit.
constexpr int kLargestPreviewScale = 6;

// A name ending in .csv, in any case.
bool IsCsvName(const std::string& name) {
  // A name shorter than four characters cannot end in .csv, and this also keeps substr from
  // starting before the string.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  // The cast to unsigned char keeps tolower defined for bytes above 0x7F; 'OUT.CSV' becomes '.csv'
  // and matches.
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".csv";
}

// The preview's name says how it is written: .bmp or .png, in any case.
bool IsPreviewName(const std::string& path) {
  // Only the last four characters are lowered and compared, so 'A.PNG' passes and 'png' alone does
  // not.
  if (path.size() < 4) return false;
  std::string ending = path.substr(path.size() - 4);
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ending == ".bmp" || ending == ".png";
}

std::optional<int> PreviewScale(const std::string& text) {
  // Exactly one character from '1' to the largest scale is accepted: '10', '0', '+3' and an empty
  // value all give nothing.
  if (text.size() != 1 || text[0] < '1' || text[0] > '0' + kLargestPreviewScale)
    return std::nullopt;
  // The digit's distance from '0' is its value, e.g. '4' gives 4.
  return text[0] - '0';
}

// The value of an option that takes one: "--name VALUE" or "--name=VALUE";
// nothing when it is missing. Advances `i` past a separate value.
std::optional<std::string> TakeValue(const std::vector<std::string>& words, std::size_t& i,
                                     const std::string& name) {
  const std::string& word = words[i];
  // Callers test IsOption first, so a word longer than the name is name=VALUE and the value starts
  // one past the '='; '--format=vtu' gives 'vtu', and '--format=' gives an empty value rather than
  // nothing.
  if (word.size() > name.size()) return word.substr(name.size() + 1);
  // With no word left after a bare option the value is missing, and the index is left where it is.
  if (i + 1 == words.size()) return std::nullopt;
  // Otherwise the next word is the value whatever it looks like, even one starting with '-', and i
  // moves onto it so the caller's loop goes on after it.
  return words[++i];
}

bool IsOption(const std::string& word, const std::string& name) {
  // Matches the bare name, or the name followed by '=' at the start, so '--preview-scale' is not
  // taken for '--preview', nor '--formats' for '--format'.
  return word == name || word.rfind(name + "=", 0) == 0;
}

// Only these three lower-case spellings are known; 'ZLIB' is refused.
std::optional<Compression> CompressionNamed(const std::string& name) {
  if (name == "zlib") return Compression::kZlib;
  if (name == "lz4") return Compression::kLz4;
  if (name == "none") return Compression::kNone;
  return std::nullopt;
}

// Reads one option word (and its value); returns the complaint, empty when fine.
// What the command line said beyond the arguments themselves.
struct Given {
  // Set when --compress was named, even as zlib, so CheckFormatHolds can refuse it for a format
  // that holds no compression.
  bool compression = false;
  // Set when --format was named; SettleFormat then checks OUTPUT's extension against it instead of
  // taking the format from the extension.
  bool format = false;
};

// Handles the option at words[i] and returns its complaint, empty when fine; for a separate value
// it advances i so the caller continues after the value.
std::string TakeOption(const std::vector<std::string>& words, std::size_t& i, ExportArguments& a,
                       Given& given) {
  const std::string& word = words[i];
  if (word == "-h" || word == "--help") {
    a.help = true;
  } else if (word == "--version") {
    a.version = true;
  } else if (word == "--cell-colors" || word == "--cell-colours") {
    a.file.cell_colours = true;
  } else if (word == "--appended") {
    a.file.appended_data = true;
  } else if (word == "--shared-points") {
    a.file.shared_points = true;
  } else if (word == "--y-up") {
    a.file.y_up = true;
  } else if (word == "--pad") {
    a.pad = true;
  } else if (IsOption(word, "--preview")) {
    const auto value = TakeValue(words, i, "--preview");
    if (!value) return "option '--preview' needs a file name";
    // An empty '--preview=' value fails here too, being shorter than four characters.
    if (!IsPreviewName(*value))
      return "the preview is written as BMP or PNG: its name must end in .bmp or .png";
    a.preview = *value;
  } else if (IsOption(word, "--quality")) {
    a.quality = true;
    // The file is optional: a following word is taken as it only when it
    // names a .csv file, so that "--quality in.png out.vtk" still reads.
    if (word.size() > std::string_view("--quality").size()) {
      // '--quality=FILE' takes any name, not only a .csv one; the length of '--quality=' skips the
      // '='.
      a.quality_csv = word.substr(std::string_view("--quality=").size());
      // '--quality=' with nothing after it is refused rather than read as no file.
      if (a.quality_csv->empty()) return "option '--quality=' needs a file name";
    } else if (i + 1 < words.size() && IsCsvName(words[i + 1])) {
      a.quality_csv = words[++i];
    }
  } else if (IsOption(word, "--preview-scale")) {
    const auto value = TakeValue(words, i, "--preview-scale");
    if (!value) return "option '--preview-scale' needs a value (1 to 6)";
    // The optional is stored first and tested after: '7' leaves preview_scale empty and gives the
    // complaint.
    a.preview_scale = PreviewScale(*value);
    if (!a.preview_scale) return "the preview scale must be 1 to 6, not '" + *value + "'";
  } else if (IsOption(word, "--format")) {
    const auto value = TakeValue(words, i, "--format");
    if (!value) return "option '--format' needs a value (" + writers::MeshFormatNames() + ")";
    // A null row means the name is in no row of the format table; the complaint lists the known
    // names from that same table.
    const writers::MeshFormatRow* format = writers::MeshFormatNamed(*value);
    if (format == nullptr)
      return "unknown format '" + *value + "' for '--format' (" + writers::MeshFormatNames() + ")";
    a.file.format = format->format;
    given.format = true;
  } else if (IsOption(word, "--compress")) {
    const auto value = TakeValue(words, i, "--compress");
    if (!value) return "option '--compress' needs a value (zlib, lz4 or none)";
    const auto compression = CompressionNamed(*value);
    if (!compression)
      return "unknown compression '" + *value + "' for '--compress' (zlib, lz4 or none)";
    a.file.compression = *compression;
    given.compression = true;
  } else if (auto refinement = TakeRefinementOption(words, i, a.refinement, a.volume_balance,
                                                    a.volume_conforming)) {
    return *refinement;
  } else if (auto complaint = TakeSolverOption(words, i, a)) {
    return *complaint;
  } else if (auto phase = TakePhaseOption(words, i, a)) {
    return *phase;
  } else {
    // A word that no branch or parser claims is refused, so a misspelt option does not pass
    // silently.
    return "unknown option '" + word + "'";
  }
  return {};
}

// The output's format: --format, else the output name's extension, else the
// legacy text; a --format that contradicts a known extension is a mistake.
std::string SettleFormat(bool output_named, const Given& given, ExportArguments& a) {
  // Without a named OUTPUT the default name says nothing, so no extension is looked at.
  const writers::MeshFormatRow* named =
      output_named ? writers::MeshFormatOfPath(a.output) : nullptr;
  // Example: '--format msh out.vtu' fails, while '--format msh out.dat' passes, since an extension
  // with no row cannot contradict.
  if (given.format && named != nullptr && named->format != a.file.format)
    return "'--format " + std::string(writers::RowOf(a.file.format).name) +
           "' contradicts the output name '" + a.output + "' (a ." + std::string(named->name) +
           " file)";
  // Without --format a known extension chooses the format; an unknown one leaves the format as it
  // is.
  if (!given.format && named != nullptr) a.file.format = named->format;
  // With no OUTPUT the name comes from the settled format's row, so '--format vtu' alone writes
  // that format's default name.
  if (!output_named) a.output = writers::RowOf(a.file.format).default_output;
  // An option the format cannot hold (the legacy text is never compressed) is
  // a mistake worth a word.
  if (std::string refusal = CheckFormatHolds(a, given.compression); !refusal.empty())
    return refusal;
  // The scale only changes the preview drawing, so without --preview FILE it would have no effect.
  if (a.preview_scale && !a.preview) return "'--preview-scale' needs '--preview FILE'";
  if (std::string refusal = CheckPhaseOptions(a); !refusal.empty()) return refusal;
  return CheckSolverOptions(a);
}

// `text` folded into lines of at most kHelpWidth characters, each after
// `indent` blanks; the first line goes on from `column`, already written.
std::string Folded(std::string_view text, std::size_t indent, std::size_t column) {
  // Example: with indent 24 and a head ending at column 33, a 10-letter word fits (33 + 1 + 10 =
  // 44), while at column 75 it wraps and is written from column 24.
  constexpr std::size_t kHelpWidth = 80;
  std::string folded;
  while (!text.empty()) {
    // The word runs to the next blank or the end: find gives npos when no blank is left, which min
    // clips to the size.
    const std::size_t word_end = std::min(text.find(' '), text.size());
    // A word that would pass column 80 with its separating blank starts a new indented line; at
    // the indent itself there is no wrap, so a word longer than the line still goes out whole.
    if (column > indent && column + 1 + word_end > kHelpWidth) {
      folded += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > indent) {
      folded += ' ';
      ++column;
    }
    folded += text.substr(0, word_end);
    column += word_end;
    // Drops the word and its blank; the min keeps the last word, which has no blank after it, from
    // removing past the end.
    text.remove_prefix(std::min(word_end + 1, text.size()));
  }
  return folded + "\n";
}

// The --format lines, one a row of the format table.
std::string FormatHelp() {
  // Each row's head starts at column 22, where the other options' descriptions start, and its
  // wrapped lines are indented two more, at 24.
  constexpr std::size_t kDescriptionColumn = 22;
  std::string help = "  --format FORMAT     the output's format (default: from OUTPUT's name):\n";
  // One head and folded description for each row of the format table, in its order, so a format
  // added there appears in the help.
  for (const writers::MeshFormatRow& row : writers::kMeshFormats) {
    const std::string head = std::string(kDescriptionColumn, ' ') + std::string(row.name) + " (" +
                             std::string(row.extension) + "):";
    help += head + Folded(std::string(row.description) + "; default OUTPUT " +
                              std::string(row.default_output),
                          kDescriptionColumn + 2, head.size());
  }
  return help;
}

// The option a word gives, whatever its spelling: a second one repeats or
// contradicts the first, which is a mistake (--materials=T --materials).
std::string OptionKey(const std::string& word) {
  // The key is the word up to its '='; both spellings of cell colours, and -h with --help, share
  // one key, so '--cell-colors --cell-colours' counts as given twice.
  const std::string name = word.substr(0, word.find('='));
  if (name == "--cell-colours") return "--cell-colors";
  if (name == "-h") return "--help";
  return name;
}

// Standard input holds one file: the picture or the table.
std::string CheckStandardInput(const ExportArguments& a) {
  // Standard input can be read only once, so only one of the two may be '-'.
  if (a.input == "-" && a.material_table == "-")
    return "the picture and the material table cannot both be read from standard input";
  return {};
}

// "--materials phases.txt in.png out.msh" gives three names: when the word
// after --materials is a file, the table was meant, and '=' joins it.
std::string TableGivenApart(const std::optional<std::string>& word) {
  std::error_code error;
  // No word after a bare --materials, or one that is no regular file, gives no hint; the
  // error_code overload reports a failure as false instead of throwing.
  if (!word || !std::filesystem::is_regular_file(*word, error)) return {};
  // The name is escaped because the message echoes what was typed.
  return ": did you mean '--materials=" + Escaped(*word) +
         "'? (a table is given with '='; a separate word is taken for the picture)";
}

}  // namespace

std::string ExportUsage() {
  // Sections in the help's order: general text, --format lines, refinement, solver and phase
  // options, the remaining options, then the readable picture formats.
  return kUsageBeforeFormats + FormatHelp() + kRefinementUsage + SolverOptionsHelp() + kPhaseUsage +
         kUsageAfterFormats + "\nPicture formats read: " + pictures::ReadableFormatsList() + ".\n";
}

ParsedArguments ParseExportArguments(const std::vector<std::string>& words) {
  ParsedArguments parsed;
  ExportArguments& a = parsed.arguments;
  std::vector<std::string> positional;
  std::optional<std::string> after_plain_materials;  // "--materials FILE", FILE taken as INPUT
  bool options_ended = false;
  Given given;
  // Keys, by OptionKey, of the options already seen, to refuse any given twice.
  std::set<std::string> options_given;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A word is positional after '--', or when it is empty, does not start with '-', or is '-'
    // alone, which names standard input or output.
    if (options_ended || word.empty() || word[0] != '-' || word == "-") {
      // A bare --materials leaves the following word positional; it is remembered for the hint
      // when there are too many words.
      if (i > 0 && words[i - 1] == "--materials" && !options_ended) after_plain_materials = word;
      positional.push_back(word);
    } else if (word == "--") {
      // Everything after '--' is positional, so a file whose name starts with '-' can be given.
      options_ended = true;
    } else if (const std::string key = OptionKey(word); !options_given.insert(key).second) {
      parsed.error = "option '" + key + "' is given twice";
      return parsed;
    } else {
      // TakeOption may advance i past a separate value, so this loop never sees the value word.
      parsed.error = TakeOption(words, i, a, given);
      if (!parsed.error.empty()) return parsed;
    }
  }
  // More than INPUT and OUTPUT is refused; '--materials phases.txt in.png out.msh' gives three
  // words, and the hint suggests '=' when phases.txt exists.
  if (positional.size() > 2) {
    parsed.error = "too many arguments" + TableGivenApart(after_plain_materials);
    return parsed;
  }
  // Missing words leave the defaults of ExportArguments in place.
  if (positional.size() >= 1) a.input = positional[0];
  if (positional.size() == 2) a.output = positional[1];
  parsed.error = CheckStandardInput(a);
  if (!parsed.error.empty()) return parsed;
  // Only a second word names OUTPUT, so only then may its extension choose the format.
  parsed.error = SettleFormat(positional.size() == 2, given, a);
  return parsed;
}

}  // namespace quadmesh
