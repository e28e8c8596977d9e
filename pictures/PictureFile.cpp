#include "pictures/PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "pictures/BmpWriter.h"
#include "pictures/Errors.h"
#include "pictures/FileSave.h"
#include "pictures/PictureReader.h"
#include "platform/FileContents.h"
#include "platform/MappedFile.h"

namespace quadmesh::pictures {
namespace {

// The largest picture file worth reading from a stream that needs it whole
// (TIFF): the largest picture's pixels at 4 bytes each, with room for headers
// and a palette. Its memory grows with what arrives.
constexpr std::uint64_t kMaxStreamedBytes = (std::uint64_t{1} << 34) + (std::uint64_t{1} << 20);

[[noreturn]] void CannotOpen(const std::string& path, int error) {
  throw EFormError("Cannot open file " + path, std::strerror(error));
}

// The window reads by the name's extension first, as it always did; the
// command by the content's signature first, so a PNG named .jpg is read as PNG.
// Neither known: BMP, whose errors say what is wrong.
const PictureFormat& ChooseFormat(const std::string& path, PictureReading reading,
                                  const PictureFormat* by_content) {
  const PictureFormat* by_name = FormatFromFileName(path);
  const PictureFormat* first = reading == PictureReading::kPrivateCopy ? by_name : by_content;
  const PictureFormat* second = reading == PictureReading::kPrivateCopy ? by_content : by_name;
  return first != nullptr ? *first : second != nullptr ? *second : FallbackFormat();
}

std::string NotAPicture(const std::string& path) {
  return (path == "-" ? std::string("standard input") : path) +
         " is not a picture this program reads (" + ReadableFormatsList() + ")";
}

TBitmap Decode(const std::string& path, PictureReading reading, std::span<const std::uint8_t> bytes,
               std::shared_ptr<const void> owner, const DecodeLimits& limits) {
  if (bytes.empty()) return TBitmap::EmptyPicture();
  const PictureFormat* by_content = FormatFromSignature(bytes);
  const PictureFormat& format = ChooseFormat(path, reading, by_content);
  DecodeResult result = format.decode(bytes, std::move(owner), limits);
  // Content of no known kind: the reader's complaint would only puzzle.
  if (by_content == nullptr && reading == PictureReading::kMapOrStream)
    result.detail = NotAPicture(path);
  const char* text = PictureErrorText(format, result.error);
  switch (result.error) {
    case DecodeError::kNone:
      return std::move(result.bitmap);
    case DecodeError::kTooLarge:
      throw EOutOfResources(text, "", result.detail);
    case DecodeError::kSizeRefused:
      throw ESizeRefused(text);
    default:
      throw EFormError(text, "", result.detail);
  }
}

TBitmap DecodeContents(const std::string& path, PictureReading reading,
                       const quadmesh::FileContents::ReadResult& read, const DecodeLimits& limits) {
  if (!read.contents) CannotOpen(path, read.error);
  return Decode(path, reading, read.contents->Bytes(), read.contents, limits);
}

// Pictures decoded into memory of their own keep the file too: a change to it
// while it was decoded is noticed all the same.
TBitmap LoadMapped(const std::string& path, const DecodeLimits& limits) {
  const quadmesh::MappedFile::OpenResult opened = quadmesh::MappedFile::Open(path);
  if (!opened.file) CannotOpen(path, opened.error);
  TBitmap picture =
      Decode(path, PictureReading::kMapOrStream, opened.file->Bytes(), opened.file, limits);
  picture.SetSourceFile(opened.file);
  return picture;
}

// Read until the picture's own end, as its header tells it: what follows in
// the stream is not read at all.
TBitmap LoadStream(const std::string& path, const DecodeLimits& limits) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) CannotOpen(path, errno);
  const auto read = quadmesh::FileContents::ReadStream(fd, kMaxStreamedBytes, PictureStreamExtent);
  if (!standard_input) ::close(fd);
  return DecodeContents(path, PictureReading::kMapOrStream, read, limits);
}

// Streams: "-", FIFOs, devices, and plain files that say they are empty, which
// may still give bytes when read (/proc/self/status); a truly empty one gives
// none and is the empty picture all the same.
bool IsStream(const std::string& path) {
  struct stat info {};
  if (path == "-") return true;
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return !S_ISREG(info.st_mode) || info.st_size == 0;
}

}  // namespace

TBitmap LoadBitmapFile(const std::string& path, PictureReading reading,
                       const DecodeLimits& limits) {
  if (reading == PictureReading::kPrivateCopy)
    return DecodeContents(path, reading, quadmesh::FileContents::ReadPlainFile(path), limits);
  return IsStream(path) ? LoadStream(path, limits) : LoadMapped(path, limits);
}

void SaveBitmapFile(const TBitmap& picture, const std::string& path) {
  SaveWholeFile(path, EncodeBmp24(picture));
}

}  // namespace quadmesh::pictures
