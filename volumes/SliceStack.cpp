/*
 * Turns a stack of picture files into one RGB volume. A folder is listed by the last number in
 * each picture's name and must run without gaps. A printf-style pattern is counted up until a name
 * is missing, and any later numbered file then means a lost slice; both listings stop at
 * kMaxSlices. LoadSlices takes width and height from the first picture and copies each slice into
 * one buffer from AllocateVoxels.
 */
#include "volumes/SliceStack.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

#include "pictures/Errors.h"
#include "pictures/PictureFile.h"
#include "pictures/PictureReader.h"
#include "volumes/StoredVolume.h"
#include "volumes/VolumeError.h"

namespace quadmesh::volumes {
namespace {

// Enough for any real stack; a pattern or folder past it is refused rather
// than walked for ever.
constexpr std::int64_t kMaxSlices = std::int64_t{1} << 20;

// A plain file (or a link to one): a FIFO a pattern happens to name would
// make the picture reader wait for a writer.
bool IsFile(const std::string& path) {
  struct stat info;
  // stat follows links, so a link to a plain file passes; a failed stat counts as no file.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The last run of digits in the file's stem, or none.
std::optional<std::int64_t> NumberIn(const std::string& stem) {
  const std::size_t last = stem.find_last_of("0123456789");
  if (last == std::string::npos) return std::nullopt;
  std::size_t first = last;
  // Widening stops at 18 digits, whose largest value fits in int64_t, so stoll cannot go out of
  // range; a longer run keeps only its last 18 digits. "slice_0012b" gives "0012", so 12.
  while (first > 0 && std::isdigit(static_cast<unsigned char>(stem[first - 1])) &&
         last - first < 17)
    --first;
  return std::stoll(stem.substr(first, last - first + 1));
}

std::string PicturesOf(const std::string& folder) {
  return folder + " is a folder, read as a volume's slices, but it holds no picture files (" +
         pictures::ReadableFormatsList() + ")";
}

// One slice as RGB bytes, row by row.
void CopySlice(const pictures::TBitmap& picture, std::uint8_t* slice) {
  // The colour's low byte is written first, then bits 8 to 15, then 16 to 23. Rows follow one
  // another unpadded, so a slice takes width x height x 3 bytes, the size LoadSlices steps by.
  for (std::int32_t y = 0; y < picture.Height(); ++y)
    for (std::int32_t x = 0; x < picture.Width(); ++x) {
      const pictures::TColor colour = picture.Pixel(x, y);
      *slice++ = static_cast<std::uint8_t>(colour & 0xFF);
      *slice++ = static_cast<std::uint8_t>(colour >> 8 & 0xFF);
      *slice++ = static_cast<std::uint8_t>(colour >> 16 & 0xFF);
    }
}

pictures::TBitmap ReadSlice(const std::string& file) {
  try {
    return pictures::LoadBitmapFile(file, pictures::PictureReading::kMapOrStream);
  } catch (const pictures::EFormError& error) {
    const std::string why = !error.Reason().empty()   ? error.Reason()
                            : !error.Detail().empty() ? error.Detail()
                                                      : "";
    throw VolumeError(file + ": " + error.what() + (why.empty() ? "" : " (" + why + ")"));
  }
}

// A file the pattern names with a number above `missing`, if any.
std::optional<std::string> LaterSlice(const SlicePattern& pattern, std::int64_t missing) {
  const std::size_t slash = pattern.before.rfind('/');
  // The folder keeps its trailing slash; with no slash the pattern names the working folder.
  const std::string folder = slash == std::string::npos ? "." : pattern.before.substr(0, slash + 1);
  const std::string prefix =
      slash == std::string::npos ? pattern.before : pattern.before.substr(slash + 1);
  std::error_code error;
  // With the error_code form, a folder that cannot be opened yields no entries, so the answer is
  // then none.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() + pattern.after.size() || !name.starts_with(prefix) ||
        !name.ends_with(pattern.after))
      continue;
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - pattern.after.size());
    // Only plain digits, at most 17 of them, count, so stoll stays in range; space-padded numbers
    // are not matched.
    if (digits.size() > 17 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    // The first such entry in directory order is returned, not the smallest.
    if (std::stoll(digits) > missing) return entry.path().string();
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> SliceFilesOfFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) throw VolumeError(folder + ": " + error.message());
  std::map<std::int64_t, std::string> by_number;
  for (const auto& entry : entries) {
    const std::string path = entry.path().string();
    // Entries whose type cannot be read, and files no picture reader claims by extension, are
    // skipped rather than refused.
    if (!entry.is_regular_file(error) || pictures::FormatFromFileName(path) == nullptr) continue;
    const std::optional<std::int64_t> number = NumberIn(entry.path().stem().string());
    if (!number) throw VolumeError(path + ": a slice's name must hold its number (slice_0001.png)");
    // The map keeps the slices sorted by number and turns a repeated number into an error.
    const auto [place, added] = by_number.emplace(*number, path);
    if (!added)
      throw VolumeError(path + " and " + place->second + " hold the same slice number " +
                        std::to_string(*number));
    if (std::ssize(by_number) > kMaxSlices)
      throw VolumeError(folder + " holds more than " + std::to_string(kMaxSlices) + " slices");
  }
  if (by_number.empty()) throw VolumeError(PicturesOf(folder));
  // Numbers that skip one are a slice lost on the way, not a volume with a
  // gap: the slices would close up and the volume lie.
  std::vector<std::string> files;
  std::int64_t expected = by_number.begin()->first;
  // With numbers 1, 2 and 4, expected runs 1, 2, then 3 meets 4: "slice 3 is missing (the slices'
  // numbers run from 1 to 4)". The first number may be any value.
  for (auto& [number, path] : by_number) {
    if (number != expected)
      throw VolumeError(folder + ": slice " + std::to_string(expected) + " is missing (the " +
                        "slices' numbers run from " + std::to_string(by_number.begin()->first) +
                        " to " + std::to_string(by_number.rbegin()->first) + ")");
    files.push_back(std::move(path));
    ++expected;
  }
  return files;
}

std::string SlicePattern::Name(std::int64_t number) const {
  std::string digits = std::to_string(number);
  // With width 4, 12 becomes "0012" zero-padded or "  12" space-padded; numbers as wide as the
  // width or wider are left alone.
  if (std::ssize(digits) < width)
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), zero_padded ? '0' : ' ');
  return before + digits + after;
}

std::optional<SlicePattern> ParseSlicePattern(const std::string& path) {
  // A "%%" is skipped by searching on two characters later. The first other '%' decides the
  // answer: anything but a %d or %i conversion there gives none.
  for (std::size_t at = path.find('%'); at != std::string::npos; at = path.find('%', at + 2)) {
    if (at + 1 < path.size() && path[at + 1] == '%') continue;
    SlicePattern pattern;
    std::size_t end = at + 1;
    if (end < path.size() && path[end] == '0') pattern.zero_padded = true, ++end;
    const std::size_t digits = end;
    // At most two width digits are taken, so width stays below 100.
    while (end < path.size() && std::isdigit(static_cast<unsigned char>(path[end])) &&
           end - digits < 2)
      ++end;
    if (end >= path.size() || (path[end] != 'd' && path[end] != 'i')) return std::nullopt;
    // For "slices/%04d.png": the '0' sets zero padding, "4" gives width 4, before is "slices/" and
    // after is ".png".
    pattern.width = end > digits ? std::stoi(path.substr(digits, end - digits)) : 0;
    pattern.before = path.substr(0, at);
    pattern.after = path.substr(end + 1);
    if (pattern.after.find('%') != std::string::npos) return std::nullopt;
    return pattern;
  }
  return std::nullopt;
}

std::vector<std::string> SliceFilesOfPattern(const std::string& path, const SlicePattern& pattern) {
  std::int64_t number = IsFile(pattern.Name(0)) ? 0 : 1;
  if (!IsFile(pattern.Name(number)))
    throw VolumeError(path + ": no slice matches the pattern (neither " + pattern.Name(0) +
                      " nor " + pattern.Name(1) + " exists)");
  std::vector<std::string> files;
  // The loop ends at the first number with no file. number is then that missing number, which
  // LaterSlice takes as its bound.
  for (; IsFile(pattern.Name(number)); ++number) {
    if (std::ssize(files) == kMaxSlices)
      throw VolumeError(path + " names more than " + std::to_string(kMaxSlices) + " slices");
    files.push_back(pattern.Name(number));
  }
  // A gap would silently cut the stack short: a later slice means one is missing.
  if (const std::optional<std::string> later = LaterSlice(pattern, number))
    throw VolumeError(path + ": slice " + pattern.Name(number) + " is missing, but " + *later +
                      " exists");
  return files;
}

Volume LoadSlices(const std::vector<std::string>& files, const std::string& shown_name,
                  const VolumeOptions& options) {
  // The list must hold at least one file: its first picture sets width and height.
  const pictures::TBitmap first = ReadSlice(files.front());
  StoredLayout layout;
  layout.format = "slices";
  layout.size = {first.Width(), first.Height(), std::ssize(files)};
  layout.kind = VoxelKind::kRgb;
  layout.type = "RGB";
  const std::uint64_t needed = VoxelBytes(layout.size, layout.kind, files.front());
  std::shared_ptr<std::uint8_t[]> voxels = AllocateVoxels(needed, options, shown_name);
  // needed is width x height x count x 3, so the division is exact: one slice's bytes.
  const std::uint64_t slice_bytes = needed / files.size();
  CopySlice(first, voxels.get());
  for (std::size_t z = 1; z < files.size(); ++z) {
    const pictures::TBitmap slice = ReadSlice(files[z]);
    // The size check comes before the copy, so no slice writes beyond its own slice_bytes.
    if (slice.Width() != first.Width() || slice.Height() != first.Height())
      throw VolumeError(files[z] + " is " + std::to_string(slice.Width()) + " x " +
                        std::to_string(slice.Height()) + " pixels, " + files.front() + " is " +
                        std::to_string(first.Width()) + " x " + std::to_string(first.Height()) +
                        ": every slice must be of one size");
    CopySlice(slice, voxels.get() + z * slice_bytes);
  }
  // Taken before voxels is moved into the call, whose argument order is unspecified.
  const std::uint8_t* first_voxel = voxels.get();
  return PackedVolume(std::move(voxels), first_voxel, layout,
                      std::to_string(files.size()) + " pictures");
}

}  // namespace quadmesh::volumes
