#include "tests/support/Volumes.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace test_support {

using quadmesh::VoxelKind;
using quadmesh::VoxelSource;

namespace {

// The value's bytes as the kind stores them, lowest address first.
void Store(std::int64_t value, VoxelKind kind, std::uint8_t* out) {
  const auto bits = static_cast<std::uint64_t>(value);
  const auto byte = [bits](int i) { return static_cast<std::uint8_t>(bits >> (8 * i)); };
  const std::ptrdiff_t bytes = VoxelSource::BytesOf(kind);
  const bool swapped = kind == VoxelKind::kLabel16Swapped || kind == VoxelKind::kLabel32Swapped ||
                       kind == VoxelKind::kSignedLabel16Swapped;
  // The machine's own order is little-endian (x86-64, the build's target).
  for (std::ptrdiff_t i = 0; i < bytes; ++i)
    out[i] = byte(static_cast<int>(swapped ? bytes - 1 - i : i));
}

VoxelSource::Strides StridesOf(const VoxelSource::Size& size, std::ptrdiff_t bytes,
                               VoxelLayout layout) {
  if (layout == VoxelLayout::kPacked) return {bytes, bytes * size[0], bytes * size[0] * size[1]};
  return {bytes * size[2] * size[1], bytes * size[2], bytes};
}

}  // namespace

PaintedVolume::PaintedVolume(VoxelSource::Size size, VoxelKind kind, const ValueAt& value_at,
                             VoxelLayout layout) {
  const std::ptrdiff_t bytes = VoxelSource::BytesOf(kind);
  bytes_.resize(static_cast<std::size_t>(size[0] * size[1] * size[2] * bytes));
  const VoxelSource::Strides strides = StridesOf(size, bytes, layout);
  for (std::int64_t z = 0; z < size[2]; ++z)
    for (std::int64_t y = 0; y < size[1]; ++y)
      for (std::int64_t x = 0; x < size[0]; ++x)
        Store(value_at(x, y, z), kind,
              bytes_.data() + x * strides[0] + y * strides[1] + z * strides[2]);
  voxels_ = VoxelSource(bytes_.data(), strides, size, kind);
}

void RecordingVolumeSink::Begin(const quadmesh::VolumeHeader& h) {
  EXPECT_FALSE(begun) << "Begin twice";
  begun = true;
  header = h;
}

void RecordingVolumeSink::AddPoint(const HalfVoxels& point) {
  EXPECT_TRUE(begun && !ended) << "a point outside Begin ... End";
  points.push_back(point);
}

void RecordingVolumeSink::AddCell(quadmesh::CellShape shape, const PointIndex* indices,
                                  int material) {
  EXPECT_TRUE(begun && !ended) << "a cell outside Begin ... End";
  ExpectPoints(indices, quadmesh::PointsOf(shape));
  cells.push_back({shape, {indices, indices + quadmesh::PointsOf(shape)}, material});
}

void RecordingVolumeSink::AddFace(quadmesh::CellShape shape, const PointIndex* indices, int tag,
                                  std::int64_t cell, int cell_face) {
  EXPECT_TRUE(begun && !ended) << "a face outside Begin ... End";
  ExpectPoints(indices, quadmesh::PointsOf(shape));
  EXPECT_LT(cell, std::ssize(cells)) << "a face before its cell";
  faces.push_back({shape, {indices, indices + quadmesh::PointsOf(shape)}, tag, cell, cell_face});
}

void RecordingVolumeSink::End() {
  EXPECT_TRUE(begun && !ended) << "End without Begin, or twice";
  ended = true;
}

void RecordingVolumeSink::ExpectPoints(const PointIndex* indices, int count) const {
  for (int i = 0; i < count; ++i)
    EXPECT_TRUE(indices[i] >= 0 && indices[i] < std::ssize(points))
        << "point " << indices[i] << " named before it was sent";
}

}  // namespace test_support
