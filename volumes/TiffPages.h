#pragma once

#include <cstdint>
#include <span>

namespace quadmesh::volumes {

// The pages of a TIFF file libtiff can walk (0 when it opens none), and
// whether they are all of the first page's width and height.
int TiffPageCount(std::span<const std::uint8_t> bytes, bool& same_size);

}  // namespace quadmesh::volumes
