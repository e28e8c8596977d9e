/*
 * Turns a path into a Volume by trying, in order, a raw layout given by the caller, a folder of
 * slices, a printf pattern of slices and a single file, whose format is found from its first bytes
 * before its name. Files are memory-mapped, and the chosen format's decoder gets the mapped bytes
 * together with an opener for data files named by the header. IsVolumeInput makes the same choices
 * on the same signals without decoding any voxels.
 */
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "platform/MappedFile.h"
#include "volumes/SliceStack.h"
#include "volumes/StoredVolume.h"
#include "volumes/TiffPages.h"
#include "volumes/Volume.h"
#include "volumes/VolumeError.h"
#include "volumes/VolumeFormats.h"

namespace quadmesh::volumes {
namespace {

// stat follows symbolic links, so a link to a folder counts as a folder; a failed stat counts as
// no folder.
bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// True for any kind of entry; LoadVolume uses it so a real file whose name happens to contain a
// printf number is read as a file, not as a pattern.
bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Only a regular file is looked into: opening a FIFO or a device to sniff it
// would block, or take bytes the picture reader then misses.
bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A failed open becomes a VolumeError naming the path and the system's reason; on success the
// bytes travel with the opened file and the path.
SourceBytes MapFile(const std::string& path) {
  const MappedFile::OpenResult opened = MappedFile::Open(path);
  if (!opened.file) throw VolumeError(path + ": " + std::strerror(opened.error));
  return {opened.file->Bytes(), opened.file, path, opened.file};
}

// A header's data file is named relative to the header's folder.
DataFileOpener BesideHeader(const std::string& header) {
  // The folder is captured by value, so the opener stays usable after `header` is gone. Header
  // "data/scan.nhdr" naming "scan.raw" maps "data/scan.raw"; an absolute name is used as given;
  // for a bare "scan.nhdr" the folder is empty and the name stays "scan.raw".
  const std::filesystem::path folder = std::filesystem::path(header).parent_path();
  return [folder](const std::string& name) {
    const std::filesystem::path path(name);
    return MapFile((path.is_absolute() ? path : folder / path).string());
  };
}

// With the current table this reads "raw with --raw, NumPy, NRRD, MetaImage, NIfTI-1, TIFF, a
// folder or a pattern of slices".
std::string FormatList() {
  std::string list = "raw with --raw";
  for (const VolumeFormat& format : VolumeFormats()) list += ", " + std::string(format.name);
  return list + ", a folder or a pattern of slices";
}

// Byte order is not named: the swapped kinds share the name of their value type.
std::string KindName(VoxelKind kind) {
  switch (kind) {
    case VoxelKind::kLabel8:
      return "uint8";
    case VoxelKind::kLabel16:
    case VoxelKind::kLabel16Swapped:
      return "uint16";
    case VoxelKind::kLabel32:
    case VoxelKind::kLabel32Swapped:
      return "uint32";
    case VoxelKind::kSignedLabel16:
    case VoxelKind::kSignedLabel16Swapped:
      return "int16";
    case VoxelKind::kRgb:
      return "RGB";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

Volume LoadRaw(const std::string& path, const RawLayout& raw, const VolumeOptions& options) {
  const SourceBytes file = MapFile(path);
  StoredLayout layout;
  layout.format = "raw";
  layout.size = raw.size;
  layout.kind = raw.kind;
  layout.type = KindName(raw.kind);
  const std::uint64_t needed = VoxelBytes(layout.size, layout.kind, path);
  // The size must match exactly, so a header or trailing byte is refused too: 256x256x128:u16le
  // needs 16777216 bytes, and a file of 16777217 fails.
  if (file.bytes.size() != needed)
    throw VolumeError(path + ": the file holds " + std::to_string(file.bytes.size()) + " bytes; " +
                      SizeText(layout.size) + " " + layout.type + " voxels take " +
                      std::to_string(needed) + " (check --raw)");
  return MakeVolume(layout, file, options);
}

Volume LoadFile(const std::string& path, const VolumeOptions& options) {
  const SourceBytes file = MapFile(path);
  // Content is tried before the name, so a file whose extension belongs to one format but whose
  // bytes belong to another is read by its bytes.
  const VolumeFormat* format = VolumeFormatFromSignature(file.bytes);
  if (format == nullptr) format = VolumeFormatFromName(path);
  if (format == nullptr)
    throw VolumeError(path + ": not a volume this program reads (" + FormatList() + ")");
  return format->decode(file, BesideHeader(path), options);
}

}  // namespace

// A Volume with no mapped file set, such as a decoded copy, never reports a change.
bool Volume::SourceChanged() const { return mapped_ && mapped_->Changed(); }

Volume LoadVolume(const std::string& path, const VolumeOptions& options) {
  // --raw wins over every other check, even when the path is a folder; a pattern is tried only
  // when no entry of that name exists.
  if (options.raw) return LoadRaw(path, *options.raw, options);
  if (IsFolder(path)) return LoadSlices(SliceFilesOfFolder(path), path, options);
  if (!Exists(path))
    if (const std::optional<SlicePattern> pattern = ParseSlicePattern(path))
      return LoadSlices(SliceFilesOfPattern(path, *pattern), path, options);
  return LoadFile(path, options);
}

bool IsVolumeInput(const std::string& path) {
  // The name "-" is never a volume.
  if (path == "-") return false;
  if (IsFolder(path)) return true;
  if (!Exists(path)) return ParseSlicePattern(path).has_value();
  if (!IsRegularFile(path)) return false;
  const MappedFile::OpenResult opened = MappedFile::Open(path);
  // A file that cannot be opened is no volume, leaving the picture reader to report why.
  if (!opened.file) return false;
  const std::span<const std::uint8_t> bytes = opened.file->Bytes();
  const VolumeFormat* format = VolumeFormatFromSignature(bytes);
  if (format == nullptr) format = VolumeFormatFromName(path);
  if (format == nullptr) return false;
  // The decoder's function pointer identifies the TIFF row; every other format counts as a volume
  // on recognition alone.
  if (format->decode != DecodeTiffStack) return true;  // one page of TIFF is a picture
  bool same_size = true;
  // TiffPageCount clears same_size when the pages differ in size; a stack needs at least two
  // pages, all of one size.
  return TiffPageCount(bytes, same_size) > 1 && same_size;
}

}  // namespace quadmesh::volumes
