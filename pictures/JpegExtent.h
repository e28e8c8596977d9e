#pragma once

#include <cstdint>
#include <span>

#include "platform/StreamExtent.h"

namespace quadmesh::pictures {

// Where a JPEG picture ends in a stream: after its EOI marker, found by
// walking the marker segments and skipping entropy-coded data. A stream that
// runs on past what a picture of its frame's size may take (4 bytes a sample,
// and 1 MiB) is cut there: no JPEG of that size is so long.
quadmesh::StreamExtent JpegStreamExtent(std::span<const std::uint8_t> held);

}  // namespace quadmesh::pictures
