#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quadmesh {

// How one voxel of a VoxelSource is stored. Labels are unsigned integers (0 is
// void, every other value its own material); the swapped kinds hold them in
// the other byte order than the machine's, so a big-endian file is read where
// it lies. RGB voxels are read as picture pixels are: black is void.
enum class VoxelKind : std::uint8_t {
  kLabel8,
  kLabel16,
  kLabel16Swapped,
  kLabel32,
  kLabel32Swapped,
  kSignedLabel16,  // int16: a negative value is unreadable (-1)
  kSignedLabel16Swapped,
  kRgb,  // three bytes: red, green, blue
};

// A volume already in memory (mapped or decoded), read where it lies:
// width x height x depth voxels; voxel (x, y, z) at
// first + z * slice_stride + y * row_stride + x * voxel_stride bytes (any
// stride may be negative). Column x of row y of slice z: a C array
// [depth][height][width] is Packed(), a Fortran-ordered one is a view with
// the strides swapped. The caller keeps the memory alive while it is read.
class VoxelSource {
 public:
  using Value = std::int64_t;  // a label, or an RGB colour r | g << 8 | b << 16
  using Size = std::array<std::int64_t, 3>;
  using Strides = std::array<std::ptrdiff_t, 3>;  // voxel, row, slice

  VoxelSource() = default;
  VoxelSource(const void* first, Strides strides, Size size, VoxelKind kind)
      : first_(static_cast<const std::uint8_t*>(first)),
        strides_(strides),
        size_(size),
        kind_(kind) {}

  // x fastest, then y, then z, with no gaps.
  static VoxelSource Packed(const void* voxels, Size size, VoxelKind kind) {
    const std::ptrdiff_t bytes = BytesOf(kind);
    return VoxelSource(voxels, {bytes, bytes * size[0], bytes * size[0] * size[1]}, size, kind);
  }

  // The same voxels with one axis running the other way: voxel i along it is
  // the one that was at size - 1 - i.
  VoxelSource Flipped(int axis) const {
    VoxelSource flipped = *this;
    flipped.first_ += (size_[axis] - 1) * strides_[axis];
    flipped.strides_[axis] = -strides_[axis];
    return flipped;
  }

  const Size& Extent() const { return size_; }
  VoxelKind Kind() const { return kind_; }
  bool IsRgb() const { return kind_ == VoxelKind::kRgb; }

  // The value at (x, y, z); -1 outside the volume or for a value no label can
  // be (a negative signed one).
  Value At(std::int64_t x, std::int64_t y, std::int64_t z) const {
    if (static_cast<std::uint64_t>(x) >= static_cast<std::uint64_t>(size_[0]) ||
        static_cast<std::uint64_t>(y) >= static_cast<std::uint64_t>(size_[1]) ||
        static_cast<std::uint64_t>(z) >= static_cast<std::uint64_t>(size_[2]))
      return -1;
    const std::uint8_t* p = first_ + z * strides_[2] + y * strides_[1] + x * strides_[0];
    switch (kind_) {
      case VoxelKind::kLabel8:
        return Decode<VoxelKind::kLabel8>(p);
      case VoxelKind::kLabel16:
        return Decode<VoxelKind::kLabel16>(p);
      case VoxelKind::kLabel16Swapped:
        return Decode<VoxelKind::kLabel16Swapped>(p);
      case VoxelKind::kLabel32:
        return Decode<VoxelKind::kLabel32>(p);
      case VoxelKind::kLabel32Swapped:
        return Decode<VoxelKind::kLabel32Swapped>(p);
      case VoxelKind::kSignedLabel16:
        return Decode<VoxelKind::kSignedLabel16>(p);
      case VoxelKind::kSignedLabel16Swapped:
        return Decode<VoxelKind::kSignedLabel16Swapped>(p);
      case VoxelKind::kRgb:
        return Decode<VoxelKind::kRgb>(p);
    }
    return -1;
  }

  // Where voxel (0, 0, 0) lies and the steps to the next voxel, row and
  // slice: for a reader that decodes one kind in a loop of its own
  // (Decode<kind>) instead of At's switch a voxel.
  const std::uint8_t* FirstVoxel() const { return first_; }
  const Strides& StridesInBytes() const { return strides_; }

  // The value of the voxel of kind K stored at p, as At gives it.
  template <VoxelKind K>
  static Value Decode(const std::uint8_t* p) {
    if constexpr (K == VoxelKind::kLabel8) return p[0];
    if constexpr (K == VoxelKind::kLabel16) return Load<std::uint16_t>(p);
    if constexpr (K == VoxelKind::kLabel16Swapped) return __builtin_bswap16(Load<std::uint16_t>(p));
    if constexpr (K == VoxelKind::kLabel32) return Load<std::uint32_t>(p);
    if constexpr (K == VoxelKind::kLabel32Swapped) return __builtin_bswap32(Load<std::uint32_t>(p));
    if constexpr (K == VoxelKind::kSignedLabel16 || K == VoxelKind::kSignedLabel16Swapped) {
      std::uint16_t bits = Load<std::uint16_t>(p);
      if constexpr (K == VoxelKind::kSignedLabel16Swapped) bits = __builtin_bswap16(bits);
      const auto v = static_cast<std::int16_t>(bits);
      return v < 0 ? -1 : v;
    }
    if constexpr (K == VoxelKind::kRgb) return static_cast<Value>(p[0] | p[1] << 8 | p[2] << 16);
  }

  static std::ptrdiff_t BytesOf(VoxelKind kind) {
    switch (kind) {
      case VoxelKind::kLabel8:
        return 1;
      case VoxelKind::kLabel16:
      case VoxelKind::kLabel16Swapped:
      case VoxelKind::kSignedLabel16:
      case VoxelKind::kSignedLabel16Swapped:
        return 2;
      case VoxelKind::kLabel32:
      case VoxelKind::kLabel32Swapped:
        return 4;
      case VoxelKind::kRgb:
        return 3;
    }
    return 1;
  }

 private:
  template <class T>
  static T Load(const std::uint8_t* p) {
    T value;
    __builtin_memcpy(&value, p, sizeof value);
    return value;
  }

  const std::uint8_t* first_ = nullptr;
  Strides strides_{};
  Size size_{};
  VoxelKind kind_ = VoxelKind::kLabel8;
};

}  // namespace quadmesh
