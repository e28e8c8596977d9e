#include "forms/PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "codecs/BmpWriter.h"
#include "codecs/PictureReader.h"
#include "forms/Errors.h"
#include "forms/FileSave.h"
#include "platform/FileContents.h"
#include "platform/MappedFile.h"

namespace forms {
namespace {

// The largest picture file worth reading from a stream: the largest picture's
// pixels at 4 bytes each, with room for headers and a palette.
constexpr std::uint64_t kMaxStreamedBytes = (std::uint64_t{1} << 34) + (std::uint64_t{1} << 20);

[[noreturn]] void CannotOpen(const std::string& path, int error) {
  throw EFormError("Cannot open file " + path, std::strerror(error));
}

// The file name's extension picks the reader; without a known one, the first bytes do.
TBitmap Decode(std::optional<PictureKind> named_kind, std::span<const std::uint8_t> bytes,
               std::shared_ptr<const void> owner, const DecodeLimits& limits) {
  if (bytes.empty()) return TBitmap::EmptyPicture();
  const PictureKind kind = named_kind ? *named_kind : KindFromSignature(bytes);
  DecodeResult result = DecodePicture(kind, bytes, std::move(owner), limits);
  switch (result.error) {
    case DecodeError::kNone:
      return std::move(result.bitmap);
    case DecodeError::kTooLarge:
      throw EOutOfResources(PictureErrorText(kind, result.error), "", result.detail);
    case DecodeError::kSizeRefused:
      throw ESizeRefused(PictureErrorText(kind, result.error));
    default:
      throw EFormError(PictureErrorText(kind, result.error), "", result.detail);
  }
}

TBitmap DecodeContents(const std::string& path, const quadmesh::FileContents::ReadResult& read,
                       const DecodeLimits& limits) {
  if (!read.contents) CannotOpen(path, read.error);
  return Decode(KindFromFileName(path), read.contents->Bytes(), read.contents, limits);
}

// Pictures decoded into memory of their own keep the file too: a change to it
// while it was decoded is noticed all the same.
TBitmap LoadMapped(const std::string& path, const DecodeLimits& limits) {
  const quadmesh::MappedFile::OpenResult opened = quadmesh::MappedFile::Open(path);
  if (!opened.file) CannotOpen(path, opened.error);
  TBitmap picture = Decode(KindFromFileName(path), opened.file->Bytes(), opened.file, limits);
  picture.SetSourceFile(opened.file);
  return picture;
}

TBitmap LoadStream(const std::string& path, const DecodeLimits& limits) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) CannotOpen(path, errno);
  const std::vector<std::string_view> signatures = Signatures(KindFromFileName(path));
  const auto read = quadmesh::FileContents::ReadStream(fd, kMaxStreamedBytes, signatures);
  if (!standard_input) ::close(fd);
  return DecodeContents(path, read, limits);
}

bool IsStream(const std::string& path) {
  struct stat info {};
  if (path == "-") return true;
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace

TBitmap LoadBitmapFile(const std::string& path, PictureReading reading,
                       const DecodeLimits& limits) {
  if (reading == PictureReading::kPrivateCopy)
    return DecodeContents(path, quadmesh::FileContents::ReadPlainFile(path), limits);
  return IsStream(path) ? LoadStream(path, limits) : LoadMapped(path, limits);
}

void SaveBitmapFile(const TBitmap& picture, const std::string& path) {
  SaveWholeFile(path, EncodeBmp24(picture));
}

}  // namespace forms
