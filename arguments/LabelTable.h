#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/MaterialProperties.h"
#include "core/VolumeTable.h"

namespace quadmesh {

// One line of a label volume's material table (--materials=FILE):
//   LABEL [ID] NAME [KEY=VALUE ...]
// LABEL is a label of the volume (1 to 4294967295; 0 is void), ID the
// material's number (the label itself when left out, as a segmentation
// tool's `label name` list has it), NAME a word, and the properties those of
// a picture's table. Several labels may share a number if they share the
// name: they are one material, and their voxels merge. A name that is a
// number needs the ID before it. Blank lines and lines starting with '#' are
// skipped.
struct LabelRow {
  std::uint32_t label;
  std::uint32_t id;
  std::string name;
  MaterialProperties properties = {};
  int line = 0;  // where the table lists it, for messages
};

struct LabelTableRead {
  std::vector<LabelRow> rows;
  std::string error;  // "FILE line N: ..."; empty when the table is fine
};

// `source` is the table's name as messages show it.
LabelTableRead ParseLabelTable(std::string_view text, const std::string& source);
// Reads the file ("-": standard input), up to 4 MiB.
LabelTableRead ReadLabelTable(const std::string& path);

// What the mesher takes: each label's material number, and the materials
// (one a number, with the first row's name and the properties a row gives).
VolumeTable VolumeTableOfLabels(const std::vector<LabelRow>& rows, bool unmatched_void,
                                const std::string& source);

// The message for a voxel whose label the table does not list: the listed
// labels nearest to it below and above (their lines and names), beside
// --unmatched void.
std::string UnmatchedLabelMessage(const EUnmatchedLabel& error, const std::vector<LabelRow>& rows);

}  // namespace quadmesh
