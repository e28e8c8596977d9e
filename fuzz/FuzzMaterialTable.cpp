// The material table's parser on any bytes: a table comes from a file or from
// standard input, as the user wrote it. A table that parses is also turned into
// the colour snap and the materials the export makes of it, and the snap is
// asked for colours the input itself names, near and far from the rows. The
// same bytes are read as a label volume's table too (label, number, name), and
// a table that parses maps the labels the input names, listed or not.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "arguments/LabelTable.h"
#include "arguments/MaterialTable.h"

namespace {

void LabelTableOf(const std::uint8_t* data, std::size_t size, std::string_view text) {
  const quadmesh::LabelTableRead read = quadmesh::ParseLabelTable(text, "fuzz");
  if (!read.error.empty()) return;
  const quadmesh::VolumeTable table = quadmesh::VolumeTableOfLabels(read.rows, true, "fuzz");
  for (std::size_t i = 0; i + 4 <= size && i < 128; i += 4) {
    const std::int64_t label = data[i] | data[i + 1] << 8 | data[i + 2] << 16 |
                               static_cast<std::int64_t>(data[i + 3]) << 24;
    (void)table.Map(label, {0, 0, 0});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  LabelTableOf(data, size, text);
  const quadmesh::MaterialTableRead read = quadmesh::ParseMaterialTable(text, "fuzz");
  if (!read.error.empty()) return 0;
  (void)quadmesh::MaterialsOfTable(read.rows);
  const quadmesh::ColourSnap snap = quadmesh::SnapOfTable(read.rows, true, "fuzz");
  for (std::size_t i = 0; i + 3 <= size && i < 96; i += 3) {
    const quadmesh::Colour colour = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    (void)snap.Map(colour, 0, 0);
  }
  return 0;
}
