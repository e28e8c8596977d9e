/*
 * Checks the parsed options against the input's kind and returns the first complaint in the order
 * tested, or an empty string when they fit.
 */
#include "arguments/InputRefusals.h"

namespace quadmesh {

std::string PictureRefusal(const ExportArguments& a, const std::string& shown) {
  // Three numbers in either list are a volume's, so a picture refuses them; one size number or two
  // origin numbers pass.
  if (a.pixel_size_given.size() == 3 || a.origin_given.size() == 3)
    return shown + " is a picture: its pixel size is one number S and its origin two, X,Y";
  return {};
}

std::string VolumeRefusal(const ExportArguments& a) {
  if (a.input == "-") return "a volume cannot be read from standard input";
  if (a.preview) return "'--preview' draws pictures, not volumes";
  if (a.refinement.conforming != ConformingKind::kNone)
    return "'--conforming' is made for pictures only so far, not for volumes";
  if (a.file.cell_colours)
    return "'--cell-colors' is for pictures: a volume's cells carry their material";
  if (a.material_table)
    return "'--materials=FILE' is made for pictures only so far, not for volumes";
  if (a.elements_named)
    return "'--elements' chooses 2-D elements: a volume's inp file has C3D8 ones";
  // Two origin numbers place a picture; a volume needs three.
  if (a.origin_given.size() == 2) return "a volume's origin is three numbers X,Y,Z";
  return {};
}

}  // namespace quadmesh
