#pragma once

namespace quadmesh {

// What --boundaries tells apart on the picture's own border.
enum class BorderNaming {
  kVoid,   // the border is void, as black pixels are
  kSides,  // left, right, top (the picture's first row) and bottom
};

}  // namespace quadmesh
