/*
 * Parses the export command's words into ExportArguments, returning the first complaint as text
 * instead of throwing. ParseExportArguments sorts each word as positional, as the "--" end of
 * options, or as an option that TakeOption reads, advancing the shared index past any separate
 * value. Only after the whole line is read does it check the options that depend on the format and
 * fill in the input and output names.
 */
#include "cli/ExportArguments.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace quadmesh {

const char* const kExportUsage =
    "Usage: quadmesh-export [options] [INPUT [OUTPUT]]\n"
    "Decomposes the picture INPUT (default test.bmp; square, side 2 to 65536, a power of\n"
    "two; BMP, PNG, TIFF, PBM/PGM/PPM/PAM or JPEG, by the extension or else the content)\n"
    "into a region quadtree and writes its blocks of one non-black colour as the\n"
    "quadrilateral cells of a VTK legacy ASCII file OUTPUT (default paratest.vtk).\n"
    "\n"
    "Options:\n"
    "  --preview FILE    also write the preview drawing as a 24-bit BMP picture (.bmp)\n"
    "  --cell-colors     add the picture's colours to the file as cell data: rgb (three\n"
    "                    unsigned chars 0-255, the active scalars) and colour (an int,\n"
    "                    0x00BBGGRR)\n"
    "  --format FORMAT   vtk: VTK legacy ASCII (the default); vtu: VTK XML UnstructuredGrid\n"
    "                    with appended binary data (default OUTPUT paratest.vtu), which\n"
    "                    VTK and ParaView load many times faster\n"
    "  --compress KIND   how a vtu file's arrays are compressed: zlib (the default), lz4\n"
    "                    (faster, larger) or none\n"
    "  --appended        write a vtu file's arrays as raw appended data: smaller and\n"
    "                    faster to load, but VTK before 9.3.1 may fail to read it\n"
    "  --shared-points   write every distinct corner once and let the cells share it (a\n"
    "                    connected mesh); without it each cell has four points of its own\n"
    "  --y-up            y grows upward (y = side - row), so viewers show the picture\n"
    "                    upright; corners stay counter-clockwise seen from +z\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Prints the number of pixels visited. Exit status: 0 the file was written, 1 the\n"
    "picture was refused (not square or not a power of two), 2 the input could not be\n"
    "read, the output could not be written, or the command line is wrong.\n";

namespace {

bool EndsWithBmp(const std::string& path) {
  // The match ignores case, so "OUT.BMP" passes, while "a.bmpx" does not.
  if (path.size() < 4) return false;
  std::string ending = path.substr(path.size() - 4);
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ending == ".bmp";
}

// The value of an option that takes one: "--name VALUE" or "--name=VALUE";
// nothing when it is missing. Advances `i` past a separate value.
std::optional<std::string> TakeValue(const std::vector<std::string>& words, std::size_t& i,
                                     const std::string& name) {
  const std::string& word = words[i];
  // IsOption has already matched, so a word longer than the name can only be "--name=VALUE", and
  // the value starts after the '='. For example, "--format=vtu" with the 8-character name
  // "--format" gives substr(9) = "vtu", while "--format=" gives an empty value.
  if (word.size() > name.size()) return word.substr(name.size() + 1);
  // The option is the last word, so its value is missing.
  if (i + 1 == words.size()) return std::nullopt;
  // Takes the next word whatever it is, even one starting with '-', and moves i onto it so the
  // caller's loop skips it.
  return words[++i];
}

bool IsOption(const std::string& word, const std::string& name) {
  // Accepts the bare name or the name followed by '=', so "--formatx" is not taken for "--format".
  return word == name || word.rfind(name + "=", 0) == 0;
}

std::optional<MeshFormat> FormatNamed(const std::string& name) {
  if (name == "vtk") return MeshFormat::kLegacy;
  if (name == "vtu") return MeshFormat::kVtu;
  return std::nullopt;
}

std::optional<Compression> CompressionNamed(const std::string& name) {
  if (name == "zlib") return Compression::kZlib;
  if (name == "lz4") return Compression::kLz4;
  if (name == "none") return Compression::kNone;
  return std::nullopt;
}

// Reads one option word (and its value); returns the complaint, empty when fine.
std::string TakeOption(const std::vector<std::string>& words, std::size_t& i, ExportArguments& a,
                       bool& compression_given) {
  const std::string& word = words[i];
  // Repeated flags are harmless, and a repeated value option keeps the last value given.
  if (word == "-h" || word == "--help") {
    a.help = true;
  } else if (word == "--version") {
    a.version = true;
  } else if (word == "--cell-colors") {
    a.file.cell_colours = true;
  } else if (word == "--appended") {
    a.file.appended_data = true;
  } else if (word == "--shared-points") {
    a.file.shared_points = true;
  } else if (word == "--y-up") {
    a.file.y_up = true;
  } else if (IsOption(word, "--preview")) {
    const auto value = TakeValue(words, i, "--preview");
    if (!value) return "option '--preview' needs a file name";
    // The check comes before the assignment, so a refused name leaves a.preview unset.
    if (!EndsWithBmp(*value)) return "the preview is written as BMP: its name must end in .bmp";
    a.preview = *value;
  } else if (IsOption(word, "--format")) {
    const auto value = TakeValue(words, i, "--format");
    if (!value) return "option '--format' needs a value (vtk or vtu)";
    const auto format = FormatNamed(*value);
    if (!format) return "unknown format '" + *value + "' for '--format' (vtk or vtu)";
    a.file.format = *format;
  } else if (IsOption(word, "--compress")) {
    const auto value = TakeValue(words, i, "--compress");
    if (!value) return "option '--compress' needs a value (zlib, lz4 or none)";
    const auto compression = CompressionNamed(*value);
    if (!compression)
      return "unknown compression '" + *value + "' for '--compress' (zlib, lz4 or none)";
    a.file.compression = *compression;
    // Recorded separately because a.file.compression alone cannot show whether the option appeared
    // on the line.
    compression_given = true;
  } else {
    return "unknown option '" + word + "'";
  }
  return {};
}

}  // namespace

ParsedArguments ParseExportArguments(const std::vector<std::string>& words) {
  ParsedArguments parsed;
  ExportArguments& a = parsed.arguments;
  std::vector<std::string> positional;
  bool options_ended = false;
  bool compression_given = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A word is positional after "--", when it is empty, when it does not start with '-', or when
    // it is the lone "-", which stands for standard input or output.
    if (options_ended || word.empty() || word[0] != '-' || word == "-") {
      positional.push_back(word);
    } else if (word == "--") {
      options_ended = true;
    } else {
      parsed.error = TakeOption(words, i, a, compression_given);
      // Stops at the first bad option; the arguments read so far are returned alongside the error.
      if (!parsed.error.empty()) return parsed;
    }
  }
  if (positional.size() > 2) {
    parsed.error = "too many arguments";
    return parsed;
  }
  // The legacy text is never compressed: asking for it is a mistake worth a word.
  if (compression_given && a.file.format != MeshFormat::kVtu) {
    parsed.error = "'--compress' applies to '--format vtu' only";
    return parsed;
  }
  // Both format checks run after the loop, so "--compress lz4 --format vtu" is accepted in that
  // order as well.
  if (a.file.appended_data && a.file.format != MeshFormat::kVtu) {
    parsed.error = "'--appended' applies to '--format vtu' only";
    return parsed;
  }
  // The vtu default is set before the positional names are applied, so an OUTPUT given on the line
  // still wins.
  if (a.file.format == MeshFormat::kVtu) a.output = "paratest.vtu";
  // With no positional words, input and output keep their defaults.
  if (positional.size() >= 1) a.input = positional[0];
  if (positional.size() == 2) a.output = positional[1];
  return parsed;
}

}  // namespace quadmesh
