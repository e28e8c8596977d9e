#include "forms/PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "codecs/BmpReader.h"
#include "codecs/BmpWriter.h"
#include "forms/Errors.h"
#include "forms/FileSave.h"
#include "platform/FileContents.h"
#include "platform/MappedFile.h"

namespace forms {
namespace {

// The largest BMP file worth reading from a stream: the largest picture's pixels
// at 4 bytes each, with room for headers and a palette.
constexpr std::uint64_t kMaxStreamedBmpBytes = (std::uint64_t{1} << 34) + (std::uint64_t{1} << 20);
constexpr std::string_view kBmpSignature = "BM";

[[noreturn]] void CannotOpen(const std::string& path, int error) {
  throw EFormError("Cannot open file " + path, std::strerror(error));
}

TBitmap Decode(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner) {
  if (bytes.empty()) return TBitmap::EmptyPicture();
  BmpResult result = DecodeBmp(bytes, std::move(owner));
  switch (result.error) {
    case BmpError::kNone:
      return std::move(result.bitmap);
    case BmpError::kTooLarge:
      throw EOutOfResources(BmpErrorText(result.error));
    default:
      throw EFormError(BmpErrorText(result.error));
  }
}

TBitmap DecodeContents(const std::string& path, const quadmesh::FileContents::ReadResult& read) {
  if (!read.contents) CannotOpen(path, read.error);
  return Decode(read.contents->Bytes(), read.contents);
}

TBitmap LoadMapped(const std::string& path) {
  const quadmesh::MappedFile::OpenResult opened = quadmesh::MappedFile::Open(path);
  if (!opened.file) CannotOpen(path, opened.error);
  TBitmap picture = Decode(opened.file->Bytes(), opened.file);
  picture.SetSourceFile(opened.file);
  return picture;
}

TBitmap LoadStream(const std::string& path) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) CannotOpen(path, errno);
  const auto read = quadmesh::FileContents::ReadStream(fd, kMaxStreamedBmpBytes, kBmpSignature);
  if (!standard_input) ::close(fd);
  return DecodeContents(path, read);
}

bool IsStream(const std::string& path) {
  struct stat info {};
  if (path == "-") return true;
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace

TBitmap LoadBitmapFile(const std::string& path, PictureReading reading) {
  if (reading == PictureReading::kPrivateCopy)
    return DecodeContents(path, quadmesh::FileContents::ReadPlainFile(path));
  return IsStream(path) ? LoadStream(path) : LoadMapped(path);
}

void SaveBitmapFile(const TBitmap& picture, const std::string& path) {
  SaveFileAtomically(path, EncodeBmp24(picture));
}

}  // namespace forms
