// The material table's parser on any bytes: a table comes from a file or from
// standard input, as the user wrote it. A table that parses is also turned into
// the colour snap and the materials the export makes of it, and the snap is
// asked for colours the input itself names, near and far from the rows.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "arguments/MaterialTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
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
