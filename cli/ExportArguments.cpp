#include "cli/ExportArguments.h"

#include <algorithm>
#include <cctype>

namespace quadmesh {

const char* const kExportUsage =
    "Usage: quadmesh-export [options] [INPUT [OUTPUT]]\n"
    "Decomposes the picture INPUT (default test.bmp; square, side 2 to 65536, a power of\n"
    "two; BMP, PNG, TIFF, PBM/PGM/PPM/PAM or JPEG, by the extension or else the content)\n"
    "into a region quadtree and writes its blocks of one non-black colour as the\n"
    "quadrilateral cells of a VTK legacy ASCII file OUTPUT (default paratest.vtk).\n"
    "\n"
    "Options:\n"
    "  --preview FILE   also write the preview drawing as a 24-bit BMP picture (.bmp)\n"
    "  --cell-colors    add the picture's colours to the file as cell data\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Prints the number of pixels visited. Exit status: 0 the file was written, 1 the\n"
    "picture was refused (not square or not a power of two), 2 the input could not be\n"
    "read, the output could not be written, or the command line is wrong.\n";

namespace {

bool EndsWithBmp(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ending = path.substr(path.size() - 4);
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ending == ".bmp";
}

}  // namespace

ParsedArguments ParseExportArguments(const std::vector<std::string>& words) {
  ParsedArguments parsed;
  ExportArguments& a = parsed.arguments;
  std::vector<std::string> positional;
  bool options_ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_ended || word.empty() || word[0] != '-' || word == "-") {
      positional.push_back(word);
    } else if (word == "--") {
      options_ended = true;
    } else if (word == "-h" || word == "--help") {
      a.help = true;
    } else if (word == "--version") {
      a.version = true;
    } else if (word == "--cell-colors") {
      a.cell_colours = true;
    } else if (word == "--preview" || word.rfind("--preview=", 0) == 0) {
      if (word == "--preview" && i + 1 == words.size()) {
        parsed.error = "option '--preview' needs a file name";
        return parsed;
      }
      a.preview = word == "--preview" ? words[++i] : word.substr(10);
      if (!EndsWithBmp(*a.preview)) {
        parsed.error = "the preview is written as BMP: its name must end in .bmp";
        return parsed;
      }
    } else {
      parsed.error = "unknown option '" + word + "'";
      return parsed;
    }
  }
  if (positional.size() > 2) {
    parsed.error = "too many arguments";
    return parsed;
  }
  if (positional.size() >= 1) a.input = positional[0];
  if (positional.size() == 2) a.output = positional[1];
  return parsed;
}

}  // namespace quadmesh
