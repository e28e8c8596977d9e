#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/ColourSnap.h"
#include "core/Materials.h"
#include "pictures/TColor.h"

namespace quadmesh {

// One line of a material table (--materials=FILE):
//   COLOUR ID NAME [TOLERANCE] [KEY=VALUE ...]
// COLOUR is #RRGGBB or R,G,B (0..255 each, no blanks), ID a number 1..65535,
// NAME a word, TOLERANCE the largest RGB distance at which a pixel still
// takes this material (default 0: the very colour), and each KEY=VALUE a
// property of the material (the keys of kPropertyKeys, each at most once; E
// and nu together). Blank lines and lines of comment (a '#' not followed by
// six hex digits, unless the line has a material's shape) are skipped.
// Several colours may share a number if they share the name; the material is
// written in the first one's colour, and a colour may leave its properties
// out but not give others. Names are printable ASCII without '"' or '\', and
// no two materials' names are one Abaqus label (which ignores case).
struct MaterialRow {
  pictures::TColor colour;
  int id;
  std::string name;
  double tolerance;
  MaterialProperties properties = {};
  int line = 0;  // where the table lists it, for messages
};

struct MaterialTableRead {
  std::vector<MaterialRow> rows;
  std::string error;  // "FILE line N: ..." ; empty when the table is fine
};

// `source` is the table's name as messages show it.
MaterialTableRead ParseMaterialTable(std::string_view text, const std::string& source);
// Reads the file ("-": standard input), up to a size no table needs to exceed.
MaterialTableRead ReadMaterialTable(const std::string& path);
// The table's name in messages: "standard input" for "-", else the path with
// any unprintable byte escaped.
std::string TableSourceName(const std::string& path);

// What the scan sees: each row's colour snaps to its material's (first) colour.
quadmesh::ColourSnap SnapOfTable(const std::vector<MaterialRow>& rows, bool unmatched_void,
                                 const std::string& source);
// The materials the snapped pixels are, one a number, in their first colour.
std::vector<MaterialEntry> MaterialsOfTable(const std::vector<MaterialRow>& rows);

// The message for a pixel the table's snap left out: the row nearest to it
// (its line, colour and name), how far, and the tolerance on that row that
// would take it in, beside --unmatched void.
std::string UnmatchedPixelMessage(const EUnmatchedPixel& error,
                                  const std::vector<MaterialRow>& rows);

}  // namespace quadmesh
