#pragma once

#include <string>

#include "pictures/TBitmap.h"

namespace quadmesh::pictures {

// The picture as an 8-bit RGB PNG file. Throws std::bad_alloc when the file
// does not fit in memory.
std::string EncodePng(const TBitmap& picture);

}  // namespace quadmesh::pictures
