#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/Materials.h"
#include "core/PixelSource.h"
#include "core/VoxelSource.h"

namespace quadmesh::python {

// An array whose value type the mesher cannot read (TypeError in Python).
class ArrayTypeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// How a NumPy array lies in memory, as its buffer describes it: the module
// hands this over without a copy, and the mesher reads the buffer where it is.
struct ArrayLayout {
  const void* data = nullptr;
  int dimensions = 0;  // 2 (H, W), 3 (H, W, 3) or (D, H, W), 4 (D, H, W, 3)
  std::array<std::int64_t, 4> shape{};
  std::array<std::ptrdiff_t, 4> strides{};  // in bytes, any sign
  char type = 'u';                          // NumPy's kind: 'u', 'i', 'b' (bool), 'f', ...
  int item_size = 1;                        // bytes a value
  bool native_order = true;
};

// What the mesher reads: a picture (labels or RGB) or a volume.
struct ArraySource {
  bool is_volume = false;
  bool is_rgb = false;
  PixelSource pixels;
  VoxelSource voxels;
};

// The array as a picture or volume view on its own buffer. Throws
// ArrayTypeError for a value type the mesher
// cannot read and std::domain_error (ValueError) for a shape it cannot take
// (an empty array, a size beyond 65536 along an axis, an RGB array whose
// channels are not side by side). A wide integer type (int32, int64, uint64)
// is read through its low bytes: CheckedLabels then proves every value fits.
ArraySource ViewOf(const ArrayLayout& layout);

// The distinct non-zero labels of a label picture, in ascending order, each
// checked to be one the mesher takes: 1 to 16777215 (and no negative value of
// a signed type). Throws std::domain_error naming the first pixel that is not.
// Touches every pixel once; the GIL need not be held.
std::vector<std::uint32_t> CheckedLabels(const ArrayLayout& layout);

// The same check for a volume read through the low bytes of a wider or signed
// type: every voxel 0 to 2^32 - 1 (the labels a volume takes). Does nothing
// for a type read as it is.
void CheckVolumeLabels(const ArrayLayout& layout);

// The materials of a label picture: each label its own material, numbered by
// itself and named by its decimal, so that a cell's material is its label.
std::vector<MaterialEntry> LabelMaterials(const std::vector<std::uint32_t>& labels);

}  // namespace quadmesh::python
