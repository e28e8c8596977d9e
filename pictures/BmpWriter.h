#pragma once

#include <string>

#include "pictures/TBitmap.h"

namespace quadmesh::pictures {

// The picture as a 24-bit uncompressed BMP file (40-byte info header, bottom-up rows).
std::string EncodeBmp24(const TBitmap& picture);

}  // namespace quadmesh::pictures
