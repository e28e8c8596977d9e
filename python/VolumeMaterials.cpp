/*
 * Reads a volume's material table, either from its file or from text given to the module, as label
 * rows or as colour rows depending on `rgb`. It then builds the VolumeTable that the volume mesher
 * takes. A failed parse leaves the reader as std::domain_error carrying the reader's own message.
 * The rows stay in VolumeMaterials so that UnmatchedMessage can quote them when a voxel matches no
 * row.
 */
#include "python/VolumeMaterials.h"

#include <stdexcept>
#include <utility>

namespace quadmesh::python {
namespace {

template <class Read>
Read Checked(Read read) {
  // A read counts as failed when its error string is non-empty; otherwise it is passed on
  // unchanged.
  if (!read.error.empty()) throw std::domain_error(read.error);
  return read;
}

// A colour table's materials as the volume mesher takes them: each colour's
// number, and the numbered materials with their names and properties.
VolumeTable ColourTable(const std::vector<MaterialRow>& rows, bool unmatched_void,
                        const std::string& source) {
  std::vector<std::pair<Colour, std::uint32_t>> ids;
  std::vector<ListedMaterial> materials;
  // Each table entry feeds both lists, so the colour-to-id pairs and the listed materials come out
  // in the same order with the same ids.
  for (const MaterialEntry& entry : MaterialsOfTable(rows)) {
    ids.emplace_back(entry.colour, static_cast<std::uint32_t>(entry.id));
    materials.push_back({static_cast<std::uint32_t>(entry.id), entry.name, entry.properties});
  }
  return VolumeTable::OfColours(SnapOfTable(rows, unmatched_void, source), ids,
                                std::move(materials));
}

}  // namespace

std::string VolumeMaterials::UnmatchedMessage(const EUnmatchedLabel& error) const {
  return UnmatchedLabelMessage(error, labels);
}

std::string VolumeMaterials::UnmatchedMessage(const EUnmatchedPixel& error) const {
  return UnmatchedPixelMessage(error, colours);
}

std::optional<VolumeMaterials> ReadVolumeMaterials(const std::optional<std::string>& path,
                                                   const std::optional<std::string>& text, bool rgb,
                                                   bool unmatched_void) {
  // The path is the switch. Without it nothing is read, even when text is set. With text, the text
  // is parsed and the file at the path is not opened.
  if (!path) return std::nullopt;
  // A table given as text is named as the picture's is in messages.
  const std::string source = text ? std::string("the material table") : TableSourceName(*path);
  VolumeMaterials read;
  // A label volume keeps label rows; an RGB volume keeps colour rows. Only one of the two row
  // lists is filled.
  if (!rgb) {
    read.labels = Checked(text ? ParseLabelTable(*text, source) : ReadLabelTable(*path)).rows;
    read.table.emplace(VolumeTableOfLabels(read.labels, unmatched_void, source));
  } else {
    read.colours =
        Checked(text ? ParseMaterialTable(*text, source) : ReadMaterialTable(*path)).rows;
    read.table.emplace(ColourTable(read.colours, unmatched_void, source));
  }
  return read;
}

}  // namespace quadmesh::python
