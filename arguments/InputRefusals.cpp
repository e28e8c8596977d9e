#include "arguments/InputRefusals.h"

#include "arguments/FormatHolds.h"
#include "writers/MeshFormats.h"

namespace quadmesh {

std::string PictureRefusal(const ExportArguments& a, const std::string& shown) {
  if (!writers::RowOf(a.file.format).holds.pictures)
    return shown + " is a picture: " + PicturesGoElsewhere(a.file.format);
  if (a.pixel_size_given.size() == 3 || a.origin_given.size() == 3)
    return shown + " is a picture: its pixel size is one number S and its origin two, X,Y";
  if (a.volume_conforming == VolumeConforming::kTetrahedra ||
      a.volume_conforming == VolumeConforming::kHexahedra)
    return "'--conforming tet' and 'hex' are for volumes: a picture takes tri, quad or mixed";
  return {};
}

std::string VolumeRefusal(const ExportArguments& a, VolumeTables tables) {
  if (a.input == "-") return "a volume cannot be read from standard input";
  if (a.preview) return "'--preview' draws pictures, not volumes";
  if (a.refinement.conforming == ConformingKind::kTriangles ||
      a.refinement.conforming == ConformingKind::kQuads)
    return "'--conforming tri' and 'quad' are for pictures: a volume takes tet, mixed or hex";
  if (a.file.cell_colours)
    return "'--cell-colors' is for pictures: a volume's cells carry their material";
  if (a.material_table && tables == VolumeTables::kRefused)
    return "'--materials=FILE' is made for pictures only so far, not for volumes";
  if (a.elements_named)
    return "'--elements' chooses 2-D elements: a volume's inp file has C3D8 ones";
  if (a.origin_given.size() == 2) return "a volume's origin is three numbers X,Y,Z";
  return {};
}

}  // namespace quadmesh
