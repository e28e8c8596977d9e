#include "python/ArraySource.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace quadmesh::python {
namespace {

constexpr std::int64_t kLargestSide = 65536;
constexpr std::int64_t kLargestPictureLabel = 16777215;
constexpr std::int64_t kLargestVolumeLabel = 4294967295;

std::string TypeName(const ArrayLayout& a) {
  if (a.type == 'b') return "bool";
  const std::string bits = std::to_string(8 * a.item_size);
  switch (a.type) {
    case 'u':
      return "uint" + bits;
    case 'i':
      return "int" + bits;
    case 'f':
      return "float" + bits;
    case 'c':
      return "complex" + bits;
    default:
      return "a value type of kind '" + std::string(1, a.type) + "' and " +
             std::to_string(a.item_size) + " bytes";
  }
}

[[noreturn]] void RefuseType(const ArrayLayout& a) {
  throw ArrayTypeError(
      "quadmesh meshes integer labels (uint8, uint16, uint32, int8, int16, int32, int64, "
      "uint64, bool) or uint8 RGB, not " +
      TypeName(a));
}

bool IsInteger(const ArrayLayout& a) {
  return (a.type == 'u' || a.type == 'i' || a.type == 'b') &&
         (a.item_size == 1 || a.item_size == 2 || a.item_size == 4 || a.item_size == 8);
}

// Whether the values are read through their low bytes, or are signed: their
// range is then proved by a pass of their own.
bool NeedsRangeCheck(const ArrayLayout& a) { return a.type == 'i' || a.item_size == 8; }

std::string ShapeText(const ArrayLayout& a) {
  // The layout keeps four axes: an array of more is shown by those and "...".
  const int shown = std::min(a.dimensions, static_cast<int>(a.shape.size()));
  std::string text = "(";
  for (int i = 0; i < shown; ++i)
    text += (i ? ", " : "") + std::to_string(a.shape[static_cast<std::size_t>(i)]);
  if (a.dimensions > shown) text += ", ...";
  return text + (a.dimensions == 1 ? ",)" : ")");
}

void CheckExtent(const ArrayLayout& a, int axes) {
  for (int i = 0; i < axes; ++i) {
    const std::int64_t n = a.shape[static_cast<std::size_t>(i)];
    if (n == 0) throw std::domain_error("the array of shape " + ShapeText(a) + " is empty");
    if (n > kLargestSide)
      throw std::domain_error("the array of shape " + ShapeText(a) +
                              " is larger than 65536 along an axis, the largest the mesher takes");
  }
}

PixelKind PictureLabelKind(const ArrayLayout& a) {
  switch (a.item_size) {
    case 1:
      return PixelKind::kLabel8;
    case 2:
      return PixelKind::kLabel16;
    default:
      return PixelKind::kLabel32;  // an 8-byte value is read through its low 4 bytes
  }
}

VoxelKind VolumeLabelKind(const ArrayLayout& a) {
  switch (a.item_size) {
    case 1:
      return VoxelKind::kLabel8;
    case 2:
      return a.type == 'i' ? VoxelKind::kSignedLabel16 : VoxelKind::kLabel16;
    default:
      return VoxelKind::kLabel32;
  }
}

bool IsRgbShape(const ArrayLayout& a) {
  return a.shape[static_cast<std::size_t>(a.dimensions - 1)] == 3 && a.type == 'u' &&
         a.item_size == 1;
}

void CheckChannelsTogether(const ArrayLayout& a) {
  if (a.strides[static_cast<std::size_t>(a.dimensions - 1)] != 1)
    throw std::domain_error(
        "the RGB array's three channels must lie side by side (a channel stride of 1 byte); "
        "numpy.ascontiguousarray gives such a copy");
}

template <class T>
T Load(const std::uint8_t* p) {
  T value;
  __builtin_memcpy(&value, p, sizeof value);
  return value;
}

template <class T>
std::int64_t ValueAt(const std::uint8_t* p) {
  if constexpr (sizeof(T) == 8 && std::is_unsigned_v<T>) {
    const T v = Load<T>(p);  // beyond int64: as large as any refused value
    return v > static_cast<T>(kLargestVolumeLabel) ? kLargestVolumeLabel + 1
                                                   : static_cast<std::int64_t>(v);
  } else {
    return static_cast<std::int64_t>(Load<T>(p));
  }
}

// Calls on_value(x, y, value) for every value of a (rows, columns) view; stops
// at the first call that returns false.
template <class T, class OnValue>
void ForEachValue(const std::uint8_t* first, std::ptrdiff_t row_stride,
                  std::ptrdiff_t column_stride, std::int64_t rows, std::int64_t columns,
                  OnValue&& on_value) {
  for (std::int64_t y = 0; y < rows; ++y) {
    const std::uint8_t* row = first + y * row_stride;
    for (std::int64_t x = 0; x < columns; ++x)
      if (!on_value(x, y, ValueAt<T>(row + x * column_stride))) return;
  }
}

template <class OnType>
auto WithType(const ArrayLayout& a, OnType&& on_type) {
  const bool is_signed = a.type == 'i';
  switch (a.item_size) {
    case 1:
      return is_signed ? on_type(std::int8_t{}) : on_type(std::uint8_t{});
    case 2:
      return is_signed ? on_type(std::int16_t{}) : on_type(std::uint16_t{});
    case 4:
      return is_signed ? on_type(std::int32_t{}) : on_type(std::uint32_t{});
    default:
      return is_signed ? on_type(std::int64_t{}) : on_type(std::uint64_t{});
  }
}

std::string Place(std::int64_t x, std::int64_t y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

}  // namespace

ArraySource ViewOf(const ArrayLayout& a) {
  if (!a.native_order)
    throw ArrayTypeError(
        "the array's values are in the other byte order than the "
        "machine's; array.astype(array.dtype.newbyteorder('=')) gives a "
        "copy quadmesh reads");
  if (a.dimensions < 2 || a.dimensions > 4)
    throw std::domain_error("the array of shape " + ShapeText(a) +
                            " is neither a picture (H, W) or (H, W, 3) nor a volume (D, H, W) "
                            "or (D, H, W, 3)");
  const bool rgb = a.dimensions >= 3 && IsRgbShape(a);
  if (a.dimensions == 4 && !rgb)
    throw std::domain_error("the array of shape " + ShapeText(a) +
                            " has four axes: only an RGB volume (D, H, W, 3) of uint8 does");
  if (!rgb && !IsInteger(a)) RefuseType(a);
  if (a.item_size == 8 && std::endian::native != std::endian::little)
    throw ArrayTypeError("64-bit labels are read on little-endian machines only");
  const auto* first = static_cast<const std::uint8_t*>(a.data);
  ArraySource source;
  source.is_rgb = rgb;
  source.is_volume = a.dimensions == 4 || (a.dimensions == 3 && !rgb);
  CheckExtent(a, rgb ? a.dimensions - 1 : a.dimensions);
  if (rgb) CheckChannelsTogether(a);
  if (!source.is_volume) {
    source.pixels = PixelSource(
        first, a.strides[0], a.strides[1], static_cast<std::int32_t>(a.shape[1]),
        static_cast<std::int32_t>(a.shape[0]), rgb ? PixelKind::kRgb : PictureLabelKind(a));
    return source;
  }
  source.voxels =
      VoxelSource(first, {a.strides[2], a.strides[1], a.strides[0]},
                  {a.shape[2], a.shape[1], a.shape[0]}, rgb ? VoxelKind::kRgb : VolumeLabelKind(a));
  return source;
}

std::vector<std::uint32_t> CheckedLabels(const ArrayLayout& a) {
  // One bit a possible label: 32 bytes for uint8, 2 MB for the widest.
  const int bits = a.item_size == 1 ? 8 : a.item_size == 2 ? 16 : 24;
  std::vector<std::uint64_t> seen((std::size_t{1} << bits) / 64);
  std::string problem;
  WithType(a, [&](auto type) {
    ForEachValue<decltype(type)>(
        static_cast<const std::uint8_t*>(a.data), a.strides[0], a.strides[1], a.shape[0],
        a.shape[1], [&](std::int64_t x, std::int64_t y, std::int64_t v) {
          if (v < 0 || v > kLargestPictureLabel) {
            problem = v < 0 ? "The label at " + Place(x, y) + " is negative (" + std::to_string(v) +
                                  "): 0 is void, labels are 1 to 16777215"
                            : "The label at " + Place(x, y) +
                                  " is above 16777215, the largest label the mesher takes";
            return false;
          }
          seen[static_cast<std::size_t>(v) >> 6] |= std::uint64_t{1} << (v & 63);
          return true;
        });
    return 0;
  });
  if (!problem.empty()) throw std::domain_error(problem);
  std::vector<std::uint32_t> labels;
  for (std::size_t word = 0; word < seen.size(); ++word)
    for (std::uint64_t bits_left = seen[word]; bits_left != 0; bits_left &= bits_left - 1) {
      const auto label = static_cast<std::uint32_t>(64 * word + std::countr_zero(bits_left));
      if (label != 0) labels.push_back(label);
    }
  return labels;
}

void CheckVolumeLabels(const ArrayLayout& a) {
  if (!NeedsRangeCheck(a) || (a.type == 'i' && a.item_size == 2)) return;  // int16: the core's
  std::string problem;
  WithType(a, [&](auto type) {
    for (std::int64_t z = 0; z < a.shape[0] && problem.empty(); ++z)
      ForEachValue<decltype(type)>(
          static_cast<const std::uint8_t*>(a.data) + z * a.strides[0], a.strides[1], a.strides[2],
          a.shape[1], a.shape[2], [&](std::int64_t x, std::int64_t y, std::int64_t v) {
            if (v >= 0 && v <= kLargestVolumeLabel) return true;
            problem = "The label at (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                      std::to_string(z) + ") is " +
                      (v < 0 ? "negative (" + std::to_string(v) + ")" : "above 4294967295") +
                      ": 0 is void, a volume's labels are 1 to 4294967295";
            return false;
          });
    return 0;
  });
  if (!problem.empty()) throw std::domain_error(problem);
}

std::vector<MaterialEntry> LabelMaterials(const std::vector<std::uint32_t>& labels) {
  std::vector<MaterialEntry> table;
  table.reserve(labels.size());
  for (const std::uint32_t label : labels)
    table.push_back({static_cast<Colour>(label), static_cast<int>(label), std::to_string(label)});
  return table;
}

}  // namespace quadmesh::python
