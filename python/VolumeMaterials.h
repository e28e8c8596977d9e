#pragma once

#include <optional>
#include <string>
#include <vector>

#include "arguments/LabelTable.h"
#include "arguments/MaterialTable.h"
#include "core/VolumeTable.h"

namespace quadmesh::python {

// The material table of a volume, read from its file or from the text the
// module was given: a label volume's lists labels, an RGB volume's colours.
// The rows stay for the message about a voxel the table does not take.
struct VolumeMaterials {
  std::vector<LabelRow> labels;
  std::vector<MaterialRow> colours;
  std::optional<VolumeTable> table;

  // The message for a voxel the table leaves out, with the table's rows.
  std::string UnmatchedMessage(const EUnmatchedLabel& error) const;
  std::string UnmatchedMessage(const EUnmatchedPixel& error) const;
};

// None when no table was asked; throws std::domain_error with the table's
// complaint when it does not read.
std::optional<VolumeMaterials> ReadVolumeMaterials(const std::optional<std::string>& path,
                                                   const std::optional<std::string>& text, bool rgb,
                                                   bool unmatched_void);

}  // namespace quadmesh::python
